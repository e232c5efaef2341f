/*
 * Follows balls from the factory's pool through boards and launchers and back into the pool. Spawn
 * builds a level by hand, shots are asked for directly, and Frames moves time on, so the tests can
 * say on which frame something must happen. Raising LevelCompleted starts a wait and a shrink that
 * end in recycling, and several tests raise it twice or cut it short to see who still owns a ball.
 * A launcher has to be initialised before it hears that event, and again after Dispose.
 */
#include <algorithm>
#include <string>

#include "level/ball_factory.h"
#include "level_test.h"
#include "platform/physics/physics.h"
#include "platform/core/tween.h"

using engine::GameObject;
using engine::LogLevel;
using engine::Ref;

namespace {

constexpr int kOneSecond = 60;
// Counted from the raise of LevelCompleted, so it includes the wait: 60 frames at full size, then
// 45 frames of shrinking.
constexpr int kShrinkEnd = 105;  // 1.75 s at 60 frames per second


// The tolerance bounds the length of the difference, not each component: an error of 0.8e-5 in
// both x and y has length 1.13e-5 and fails.
void ExpectNear(const glm::vec3& actual, const glm::vec3& expected, float tolerance = 1e-5f) {
  EXPECT_NEAR(glm::length(actual - expected), 0.0f, tolerance) << "actual (" << actual.x << ", " << actual.y << ", "
                                                               << actual.z << ")";
}

// Launchers inside a level object that is spawned but not initialised; ball templates pooled.
class LauncherTest : public LevelTest {
 protected:
  LauncherTest() : LevelTest(true) {}

  // Only the launchers are initialised, so a test that drops balls into cups must initialise the
  // cup controller itself.
  LevelParts Spawn(int launchers = 1) {
    LevelParts parts = PartsOf(SpawnLevel(MakeLevelTemplate({.cups = 5, .launchers = launchers, .name = "level"})));
    for (auto& launcher : parts.launchers) launcher->Initialize();
    return parts;
  }
  // All three signs are needed: a ball that DisableBall has switched off is inactive too, yet it
  // is still handed out and has not moved under the pool.
  bool InPool(const GameObject& ball) {
    return !ball.ActiveSelf() && ball.GetTransform().Parent() == &pool().GetTransform() && !pool().IsHandedOut(ball);
  }
};

TEST_F(LauncherTest, BallOperationsFreezeSwitchOffAndShootAlongTheBallsOwnForward) {
  BallBehaviour& ball = *content.ballFactory->GetBall(BallColor::Red);
  ball.GetTransform().SetRotation(glm::angleAxis(0.6f, glm::vec3(0, 1, 0)));
  // The upward 2 has to survive the shot, which shows that Shoot adds to the velocity instead of
  // replacing it.
  BodyOf(ball).SetVelocity({0.0f, 2.0f, 0.0f});
  ball.Shoot(4.0f);
  ExpectNear(BodyOf(ball).Velocity(), glm::vec3(0.0f, 2.0f, 0.0f) + 4.0f * ball.GetTransform().Forward());

  ball.SetKinematic();
  EXPECT_TRUE(BodyOf(ball).IsKinematic());

  ball.DisableBall();
  EXPECT_FALSE(ColliderOf(ball).Enabled());
  EXPECT_FALSE(ball.GetGameObject().ActiveSelf());
  EXPECT_TRUE(pool().IsHandedOut(ball.GetGameObject())) << "switched off, not recycled";
}

TEST_F(LauncherTest, ABoardSeatsBallKInSlotKFrozenAndDisposingRecyclesThemAll) {
  GameObject& parent = Make("parent");
  BallBoardBehaviour& board = *content.boardFactory->GetBoard(BallCountType::Triple, &parent.GetTransform());
  auto balls = content.ballFactory->GetBalls({BallColor::Red, BallColor::Green, BallColor::Blue});
  const auto raw = Balls(balls);
  // Taken before Initialize, which reparents the ball and could change its rotation.
  const glm::quat cameWith = raw[1]->GetTransform().Rotation();
  board.Initialize(balls);

  const auto& slots = engine::GetField<std::vector<Ref<engine::Transform>>>(board, "_ballPositions");
  for (std::size_t k = 0; k < raw.size(); ++k) {
    SCOPED_TRACE("ball " + std::to_string(k));
    EXPECT_EQ(raw[k]->GetTransform().Parent(), slots[k].Get());
    EXPECT_EQ(raw[k]->GetTransform().LocalPosition(), glm::vec3(0.0f));
    EXPECT_EQ(raw[k]->GetTransform().LocalScale(), glm::vec3(1.0f));
    EXPECT_TRUE(BodyOf(*raw[k]).IsKinematic());
  }
  // A quaternion and its negative are the same rotation, so the absolute dot product is compared
  // with 1 instead of the components with each other.
  EXPECT_NEAR(glm::abs(glm::dot(raw[1]->GetTransform().Rotation(), cameWith)), 1.0f, 1e-5f)
      << "the rotation is left as it came from the pool";

  board.Dispose();
  for (BallBehaviour* ball : raw) EXPECT_TRUE(InPool(ball->GetGameObject()));
  // Dispose gives back the balls but not the board, which stays active under its parent.
  EXPECT_TRUE(board.GetGameObject().ActiveInHierarchy());
  EXPECT_EQ(board.GetTransform().Parent(), &parent.GetTransform());
  EXPECT_EQ(board.Balls().size(), 3u) << "the list is not emptied";
}

TEST_F(LauncherTest, ABoardGivenMoreBallsThanSlotsSeatsOnlyThoseThatFit) {
  GameObject& parent = Make("parent");
  BallBoardBehaviour& board = *content.boardFactory->GetBoard(BallCountType::Single, &parent.GetTransform());
  const auto raw = Balls(content.ballFactory->GetBalls({BallColor::Red, BallColor::Green}));
  board.Initialize({raw[0], raw[1]});
  EXPECT_TRUE(log->Contains(LogLevel::Error, "Ball board 'board x1' has 1 slots for 2 balls; the rest are not placed."));
  EXPECT_EQ(raw[0]->GetTransform().Parent()->GetGameObject().Name(), "slot 0");
  // The ball that did not fit keeps no parent but stays in the board's list, which is how Dispose
  // below can still recycle it.
  EXPECT_EQ(raw[1]->GetTransform().Parent(), nullptr);
  board.Dispose();
  EXPECT_TRUE(InPool(raw[1]->GetGameObject())) << "still the board's to return";
}

TEST_F(LauncherTest, ALauncherShootsOnlyWhenTold) {
  LevelParts level = Spawn();
  Frames(10 * kOneSecond);
  EXPECT_TRUE(level.launchers[0]->LaunchedBalls().empty());
  // Shot balls become children of the launcher, so a single child is a second sign, apart from the
  // list, that nothing was shot in 600 frames.
  EXPECT_EQ(level.launchers[0]->GetTransform().Children().size(), 1u) << "only its spawn point";
}

struct ShotCase {
  const char* name;
  glm::vec3 earlierVelocity;
};

class LauncherShotTest : public LauncherTest, public ::testing::WithParamInterface<ShotCase> {};

TEST_P(LauncherShotTest, AShotLeavesTheSpawnPointAlongItsForwardAtFive) {
  // Purple balls come with a velocity of their own.
  const glm::vec3 earlier = GetParam().earlierVelocity;
  auto base = MakeBallTemplate(BallColor::Purple, "drifting");
  // Wraps the ordinary purple builder so that the ball is already moving when the launcher
  // receives it. The captures are by value because the builder runs when a ball is made, not here.
  content.ballFactory->BallColorPairs.Set(
      BallColor::Purple, engine::Template<BallBehaviour>(engine::MakeTemplate("drifting", [base, earlier](engine::Scene& s) -> GameObject& {
        GameObject& root = base.Source()->Build(s);
        root.GetComponent<engine::RigidBody>()->SetVelocity(earlier);
        return root;
      })));
  // The second of two launchers is used, so a launcher that took the first one's spawn point would
  // be noticed.
  LevelParts level = Spawn(2);
  BallLauncherBehaviour& launcher = *level.launchers[1];
  const engine::Transform& spawn = *level.spawnPoints[1];
  // If both pointed the same way, the checks below could not tell a shot along the spawn point's
  // forward from one along the launcher's.
  ASSERT_GT(glm::length(launcher.GetTransform().Forward() - spawn.Forward()), 0.1f)
      << "the fixture turns launchers away from their spawn points";

  launcher.ShootBall(BallColor::Purple);
  ASSERT_EQ(launcher.LaunchedBalls().size(), 1u);
  BallBehaviour& ball = *launcher.LaunchedBalls()[0];
  EXPECT_EQ(ball.GetTransform().Parent(), &launcher.GetTransform());
  ExpectNear(ball.GetTransform().Position(), spawn.Position());
  ExpectNear(ball.GetTransform().Forward(), spawn.Forward());
  // For AlreadyMoving this is (1, -2, 0.5) plus five times the spawn point's forward; for AtRest
  // the speed is exactly 5.
  ExpectNear(BodyOf(ball).Velocity(), earlier + 5.0f * spawn.Forward());
}

INSTANTIATE_TEST_SUITE_P(ShotVelocities, LauncherShotTest,
                         ::testing::Values(ShotCase{"AtRest", glm::vec3(0.0f)},
                                           ShotCase{"AlreadyMoving", {1.0f, -2.0f, 0.5f}}),
                         [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

TEST_F(LauncherTest, LaunchedBallsAreKeptInShootingOrderRandomOnesIncluded) {
  LevelParts level = Spawn();
  BallLauncherBehaviour& launcher = *level.launchers[0];
  launcher.ShootBall(BallColor::Green);
  launcher.ShootRandomBall();
  launcher.ShootBall(BallColor::Red);
  const auto launched = Balls(launcher.LaunchedBalls());
  ASSERT_EQ(launched.size(), 3u);
  EXPECT_EQ(launched[0]->BallColor, BallColor::Green);
  // The draw is random, so the test can ask for no particular colour, just a real one; the fixed
  // colours on either side show the order.
  EXPECT_NE(launched[1]->BallColor, BallColor::None);
  EXPECT_EQ(launched[2]->BallColor, BallColor::Red);
}

TEST_F(LauncherTest, AColourWithoutABallShootsNothing) {
  LevelParts level = Spawn();
  content.ballFactory->BallColorPairs.Clear();
  level.launchers[0]->ShootBall(BallColor::Red);
  level.launchers[0]->ShootRandomBall();
  EXPECT_TRUE(level.launchers[0]->LaunchedBalls().empty());
  // Two shots were asked for, yet the message is expected once for both together.
  EXPECT_EQ(log->Count(LogLevel::Error, "Cannot find ball at BALL FACTORY DICTIONARY"), 1);
}

// The parameter is the result passed to LevelCompleted: a won and a lost level must treat their
// balls alike.
class LaunchedBallShrinkTest : public LauncherTest, public ::testing::WithParamInterface<bool> {};

TEST_P(LaunchedBallShrinkTest, EveryLaunchedBallShrinksAfterASecondAndIsRecycledAtOneAndThreeQuarters) {
  LevelParts level = Spawn(2);
  level.launchers[0]->ShootBall(BallColor::Red);
  level.launchers[1]->ShootBall(BallColor::Blue);
  level.launchers[0]->ShootBall(BallColor::Green);
  // The list becomes red, green, blue: launcher 0's two balls in shooting order, then launcher
  // 1's. Index 2 below is therefore the blue ball.
  std::vector<BallBehaviour*> launched = Balls(level.launchers[0]->LaunchedBalls());
  launched.push_back(level.launchers[1]->LaunchedBalls()[0].Get());
  launched[2]->DisableBall();  // switched off by a cup: shrunk and recycled all the same
  Frames(1);

  LevelBehaviour::LevelCompleted.Raise(GetParam());
  // The steps add up from the raise: 59 frames, still full size; 61, shrinking; 61 + 43 = 104,
  // still handed out; 105, recycled. Changing one step shifts the later checks.
  Frames(kOneSecond - 1);
  for (BallBehaviour* ball : launched) EXPECT_EQ(ball->GetTransform().LocalScale(), glm::vec3(1.0f));
  Frames(2);
  // The absolute difference accepts a ball that first grows a little, so the check does not depend
  // on the shape of the easing.
  for (BallBehaviour* ball : launched) EXPECT_GT(glm::abs(ball->GetTransform().LocalScale().x - 1.0f), 1e-4f);
  Frames(kShrinkEnd - kOneSecond - 2);
  for (BallBehaviour* ball : launched) EXPECT_TRUE(pool().IsHandedOut(ball->GetGameObject()));
  Frames(1);
  for (BallBehaviour* ball : launched) {
    EXPECT_TRUE(InPool(ball->GetGameObject()));
    // The ball waits in the pool at scale zero; its size is restored when it is handed out again,
    // not when it is recycled.
    EXPECT_EQ(ball->GetTransform().LocalScale(), glm::vec3(0.0f));
  }
  EXPECT_EQ(level.launchers[0]->LaunchedBalls().size(), 2u) << "entries stay until Dispose";
}

INSTANTIATE_TEST_SUITE_P(ShrinkOutcomes, LaunchedBallShrinkTest, ::testing::Values(true, false),
                         [](const auto& paramInfo) { return std::string(paramInfo.param ? "Won" : "Lost"); });

TEST_F(LauncherTest, ALauncherThatShotNothingDoesNothingAtTheEnd) {
  Spawn();
  LevelBehaviour::LevelCompleted.Raise(true);
  // With no balls there must not even be a tween for the one second wait.
  EXPECT_EQ(world->Tweens().ActiveCount(), 0u);
}

// The second result's shrink finds the ball back in the pool already and leaves it waiting there.
TEST_F(LauncherTest, EachResultStartsAShrinkAndTheSecondLeavesTheWaitingBallInThePool) {
  LevelParts level = Spawn();
  level.launchers[0]->ShootBall(BallColor::Orange);
  Ref<GameObject> ball(level.launchers[0]->LaunchedBalls()[0]->GetGameObject());
  LevelBehaviour::LevelCompleted.Raise(true);
  LevelBehaviour::LevelCompleted.Raise(false);
  // Both results were raised in the same frame, so both shrinks are due at frame 105. The extra
  // frame lets anything left by the second one run.
  Frames(kShrinkEnd);
  Frames(1);
  ASSERT_TRUE(ball.IsAlive());
  EXPECT_TRUE(InPool(*ball.Get()));
  EXPECT_EQ(&content.ballFactory->GetBall(BallColor::Orange)->GetGameObject(), ball.Get()) << "handed out again";
}

TEST_F(LauncherTest, AfterDisposeTheResultNoLongerReachesTheLauncherAndANewPlayStartsEmpty) {
  LevelParts level = Spawn();
  BallLauncherBehaviour& launcher = *level.launchers[0];
  launcher.ShootBall(BallColor::Red);
  // Fetched before Dispose, which empties the list but leaves the ball itself under the launcher.
  BallBehaviour* earlier = launcher.LaunchedBalls()[0].Get();
  launcher.Dispose();
  EXPECT_TRUE(launcher.LaunchedBalls().empty());
  EXPECT_EQ(earlier->GetTransform().Parent(), &launcher.GetTransform()) << "not recycled by Dispose";

  LevelBehaviour::LevelCompleted.Raise(true);
  EXPECT_EQ(world->Tweens().ActiveCount(), 0u);

  // Initialize makes the launcher listen again. Its list now holds the blue ball alone, so the red
  // one must stay at full size past frame 105.
  launcher.Initialize();
  launcher.ShootBall(BallColor::Blue);
  LevelBehaviour::LevelCompleted.Raise(true);
  Frames(kShrinkEnd);
  EXPECT_TRUE(pool().IsHandedOut(earlier->GetGameObject())) << "a ball of the earlier play is not shrunk again";
  EXPECT_EQ(earlier->GetTransform().LocalScale(), glm::vec3(1.0f));
}

TEST_F(LauncherTest, ABallDestroyedWithItsLevelBeforeItsShrinkEndsLeavesNothingBehind) {
  LevelParts level = Spawn();
  level.launchers[0]->ShootBall(BallColor::Red);
  Ref<GameObject> ball(level.launchers[0]->LaunchedBalls()[0]->GetGameObject());
  LevelBehaviour::LevelCompleted.Raise(true);
  // Frame 70 lies between the start of the shrink at 60 and its end at 105, so the ball is
  // destroyed while a tween is working on it.
  Frames(kOneSecond + 10);  // shrinking
  engine::Destroy(level.level->GetGameObject());
  Frames(1);
  EXPECT_FALSE(ball.IsAlive());
  // This reaches frame 131, past 105, when the shrink would have recycled the destroyed ball.
  Frames(kOneSecond);
  EXPECT_EQ(world->Tweens().ActiveCount(), 0u);
  EXPECT_EQ(pool().WaitingCount(*content.balls[BallColor::Red].Get()), 0);
  EXPECT_TRUE(log->Messages(LogLevel::Error).empty());
  // The pool has forgotten it too: the next ball is a live one.
  BallBehaviour* next = content.ballFactory->GetBall(BallColor::Red);
  EXPECT_TRUE(next->GetGameObject().ActiveInHierarchy());
}

TEST_F(LauncherTest, ABallHandedOutAgainIsLeftAloneByItsEarlierLevel) {
  LevelParts level = Spawn();
  level.cupController->Initialize(AllCups());
  level.launchers[0]->ShootBall(BallColor::Yellow);
  GameObject* instance = &level.launchers[0]->LaunchedBalls()[0]->GetGameObject();
  // The cup now holds the yellow ball and would switch it off when the next ball arrives, a hold
  // that must not outlast the recycling.
  DropIntoCup(*level.cups[0], *level.launchers[0]->LaunchedBalls()[0]);

  LevelBehaviour::LevelCompleted.Raise(true);
  Frames(30);
  LevelBehaviour::LevelCompleted.Raise(true);  // a second shrink, due half a second after the first
  // At frame 105 the first shrink ends and recycles the ball; the second, raised at frame 30, is
  // due at 135.
  Frames(kShrinkEnd - 30);
  ASSERT_TRUE(InPool(*instance));

  BallBehaviour* reused = content.ballFactory->GetBall(BallColor::Yellow);
  // The rest proves something only if the pool hands out this very object again.
  ASSERT_EQ(&reused->GetGameObject(), instance);
  Ref<BallBehaviour> holder(reused);
  // Ends at frame 165, so the second shrink's end at 135 falls while the ball has a new holder.
  Frames(kOneSecond);  // past the second shrink's end
  ASSERT_TRUE(holder.IsAlive());
  EXPECT_TRUE(pool().IsHandedOut(*instance));
  EXPECT_TRUE(instance->ActiveSelf());
  EXPECT_EQ(reused->GetTransform().LocalScale(), glm::vec3(1.0f));

  // Nor does the cup that held it earlier switch it off.
  level.launchers[0]->ShootBall(BallColor::Blue);
  DropIntoCup(*level.cups[0], *level.launchers[0]->LaunchedBalls().back());
  EXPECT_TRUE(instance->ActiveSelf());
  EXPECT_TRUE(ColliderOf(*reused).Enabled());
}

TEST_F(LauncherTest, ABallHandedOutAgainIsBackInItsTemplatesState) {
  LevelParts level = Spawn();
  BallBehaviour& ball = *content.ballFactory->GetBall(BallColor::Green);
  GameObject* instance = &ball.GetGameObject();
  // Everything an earlier level does to a ball.
  ball.SetKinematic();
  BodyOf(ball).SetVelocity({3.0f, 1.0f, 0.0f});
  BodyOf(ball).SetAngularVelocity({0.0f, 4.0f, 0.0f});
  ball.GetTransform().SetLocalScale(glm::vec3(0.0f));
  ball.DisableBall();
  // Returns the ball to the pool, so the next green shot below receives the same object with these
  // leftovers to clear.
  ball.Dispose();

  level.launchers[0]->ShootBall(BallColor::Green);
  BallBehaviour& again = *level.launchers[0]->LaunchedBalls()[0];
  ASSERT_EQ(&again.GetGameObject(), instance);
  EXPECT_EQ(&BodyOf(again), instance->GetComponent<engine::RigidBody>()) << "the references follow the new identity";
  EXPECT_EQ(&ColliderOf(again), instance->GetComponent<engine::Collider>());
  EXPECT_FALSE(BodyOf(again).IsKinematic());
  EXPECT_TRUE(ColliderOf(again).Enabled());
  EXPECT_TRUE(instance->ActiveInHierarchy());
  EXPECT_EQ(again.GetTransform().LocalScale(), glm::vec3(1.0f));
  // A shot adds to the velocity the ball has, so the leftover (3, 1, 0) would show here if handing
  // out had not cleared it.
  ExpectNear(BodyOf(again).Velocity(), 5.0f * level.spawnPoints[0]->Forward());
  EXPECT_EQ(BodyOf(again).AngularVelocity(), glm::vec3(0.0f));
  // The physics world's own list is searched because an enabled collider could still be absent
  // from it.
  const auto& colliders = world->Physics().Colliders();
  EXPECT_TRUE(std::any_of(colliders.begin(), colliders.end(),
                          [&](const Ref<engine::Collider>& c) { return c.Get() == &ColliderOf(again); }))
      << "the collider takes part in physics again";
}

}  // namespace
