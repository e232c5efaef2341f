// A level fills the ball pools when it starts, and its shots never build a ball: not when as many
// balls as it can have out at once are out, not when its cups keep taking balls for many shots,
// not when its balls keep leaving play.
#include <gtest/gtest.h>

#include "level/ball_behaviour.h"
#include "level/level_behaviour.h"
#include "level_test.h"

namespace {

enum class Shots { AllOutAtOnce, EachIntoACup, EachOutOfPlay };

class BallPoolTest : public LevelTest, public ::testing::WithParamInterface<Shots> {
 protected:
  BallPoolTest() : LevelTest(true) {}
};

TEST_P(BallPoolTest, ALevelsShotsAllComeFromThePoolsItFilledAtItsStart) {
  LevelParts level =
      Play(MakeRecord(BallCountType::Triple, {BallColor::Red, BallColor::Green, BallColor::Blue}, {true, true, true, false, false}));
  level.cupController->Initialize(AllCups());
  const std::size_t made = BallBehaviour::All().size();
  const int mostOut = level.level->MostBallsOfAColourOut();
  ASSERT_GT(mostOut, static_cast<int>(level.cups.size())) << "room for the cups' balls and one in flight";
  // Every shot the same colour, the worst a random draw can do; no frame passes, so these are
  // the level's only shots.
  const int shots = GetParam() == Shots::AllOutAtOnce ? mostOut : 60;
  for (int i = 0; i < shots; ++i) {
    SCOPED_TRACE(i);
    BallLauncherBehaviour& launcher = *level.launchers[static_cast<std::size_t>(i) % level.launchers.size()];
    launcher.ShootBall(BallColor::Red);
    BallBehaviour* ball = launcher.LaunchedBalls().back().Get();
    ASSERT_NE(ball, nullptr);
    if (GetParam() == Shots::EachIntoACup) DropIntoCup(*level.cups[static_cast<std::size_t>(i) % level.cups.size()], *ball);
    if (GetParam() == Shots::EachOutOfPlay) {
      EXPECT_TRUE(launcher.TakeBack(*ball));
    }
    ASSERT_EQ(BallBehaviour::All().size(), made) << "a shot built a ball";
  }
}

INSTANTIATE_TEST_SUITE_P(Shots, BallPoolTest,
                         ::testing::Values(Shots::AllOutAtOnce, Shots::EachIntoACup, Shots::EachOutOfPlay),
                         [](const auto& paramInfo) {
                           switch (paramInfo.param) {
                             case Shots::AllOutAtOnce: return std::string("AllOutAtOnce");
                             case Shots::EachIntoACup: return std::string("EachIntoACup");
                             case Shots::EachOutOfPlay: return std::string("EachOutOfPlay");
                           }
                           return std::string();
                         });

// The bound comes from the level: a taller play volume keeps a ball in play longer, so more
// shots overlap; each cup holds one more ball.
class BallPoolBoundTest : public LevelTest {};

TEST_F(BallPoolBoundTest, TheMostBallsOutGrowWithThePlayVolumesHeightAndTheCups) {
  const struct {
    const char* name;
    float halfHeight;
    int cups;
    int expected;
  } cases[] = {
      // In play at most 2 sqrt(2 h / g): 1.8 s for h = 4, 3.6 s for 16, 5.1 s for 32, 8.1 s for 80;
      // shots every 3 s.
      {"low volume, five cups", 2.0f, 5, 1 + 5},
      {"tall volume, five cups", 8.0f, 5, 2 + 5},
      {"taller volume, two cups", 16.0f, 2, 2 + 2},
      {"taller still, two cups", 40.0f, 2, 3 + 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LevelParts level = Play(MakeRecord(BallCountType::Single, {BallColor::Red}, AllCups()),
                                    LevelShape{.cups = c.cups, .name = c.name});
    auto* volume = level.level->GetGameObject().AddComponent<engine::PlayVolume>();
    volume->SetBox({{8.0f, c.halfHeight, 6.0f}, {0.0f, c.halfHeight, 0.0f}});
    EXPECT_EQ(level.level->MostBallsOfAColourOut(), c.expected);
  }
}

}  // namespace
