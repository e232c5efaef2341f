// Balls that leave the level's play volume go back to the pool through the launcher that shot
// them; a cup's ball and the board's balls stay where they are.
#include <algorithm>

#include "level_test.h"
#include "platform/physics/physics.h"

using engine::GameObject;

namespace {

class OutOfPlayTest : public LevelTest {
 protected:
  OutOfPlayTest() : LevelTest(true) {
    parts = Play(MakeRecord(BallCountType::Quintuple,
                            {BallColor::Red, BallColor::Blue, BallColor::Green, BallColor::Yellow, BallColor::Orange},
                            AllCups()));
    auto* volume = parts.level->GetGameObject().AddComponent<engine::PlayVolume>();
    volume->SetBox(engine::BoxShape{{30.0f, 30.0f, 30.0f}});
    Frames(35);  // the first shot leaves at 0.5 s
  }

  // The constructor has to run past the first shot, because at(0) throws on an empty list.
  BallBehaviour& FirstShot() { return *parts.launchers[0]->LaunchedBalls().at(0).Get(); }
  bool Launched(const BallBehaviour& ball) {
    const auto& balls = parts.launchers[0]->LaunchedBalls();
    return std::any_of(balls.begin(), balls.end(), [&](const engine::Ref<BallBehaviour>& b) { return b.Get() == &ball; });
  }
  // Being switched off is not enough: the ball must also hang under the pool's transform and no
  // longer count as handed out.
  bool InPool(const GameObject& ball) {
    return !ball.ActiveSelf() && ball.GetTransform().Parent() == &pool().GetTransform() && !pool().IsHandedOut(ball);
  }
  static void SendAway(BallBehaviour& ball) { ball.GetTransform().SetPosition({0.0f, -100.0f, 0.0f}); }

  LevelParts parts;
};

TEST_F(OutOfPlayTest, AShotThatLeavesGoesBackToThePoolAtOnce) {
  BallBehaviour& ball = FirstShot();
  SendAway(ball);
  Frames(1);
  EXPECT_TRUE(InPool(ball.GetGameObject()));
  EXPECT_FALSE(Launched(ball)) << "the level's end does not shrink it again";
  RecordResults();
  // Ending the level after the return checks that the ball is left alone; the 120 frames give the
  // level's end time to act on whatever the launcher still lists.
  parts.level->CompleteLevel(true);
  Frames(120);
  EXPECT_TRUE(InPool(ball.GetGameObject()));
}

TEST_F(OutOfPlayTest, ACupsBallAndTheBoardsBallsStay) {
  BallBehaviour& ball = FirstShot();
  // The ball enters the cup before it is moved away, so it is already a cup's ball when it leaves
  // the volume. It stays in the launcher's list too, so being listed does not by itself send a
  // ball back.
  DropIntoCup(*parts.cups[2], ball);
  SendAway(ball);
  BallBoardBehaviour* board = BoardOf(*parts.level);
  ASSERT_NE(board, nullptr);
  board->GetTransform().SetPosition({0.0f, -100.0f, 0.0f});
  Frames(3);
  EXPECT_TRUE(ball.GetGameObject().ActiveSelf());
  EXPECT_TRUE(Launched(ball));
  for (const auto& onBoard : board->Balls()) EXPECT_TRUE(onBoard->GetGameObject().ActiveSelf());
}

TEST_F(OutOfPlayTest, ADisposedLevelTakesNothingBack) {
  BallBehaviour& ball = FirstShot();
  // Disposal comes first, so the ball leaves the volume of a level that is already disposed; the
  // test asks only that no error is logged.
  parts.level->Dispose();
  SendAway(ball);
  Frames(1);
  EXPECT_TRUE(log->Messages(engine::LogLevel::Error).empty());
}

}  // namespace
