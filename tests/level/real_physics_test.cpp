// The game on real physics: the level built for Bullet, played through the engine's frame loop on
// the stepped clock. Nothing delivers trigger entries by hand here; cups, character and hands
// react to what the simulation finds.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "flow/minigame_scene_controller.h"
#include "flow/standalone_scene_controller.h"
#include "platform/core/authoring.h"
#include "platform/physics/bullet/bullet_physics.h"
#include "platform/engine/engine.h"
#include "support/physical_level_fixture.h"
#include "support/physics_fixture.h"
#include "util/coroutine_controller.h"

namespace {

namespace geo = physical_level;
using engine::LogLevel;
using engine::Ref;
using engine::Transform;

// Durations below are written as seconds times this, which holds while the stepped clock runs 60
// frames to the second.
constexpr int kFramesPerSecond = 60;

// Marks every cup and asks for five different colours, so the board is full and a win would take
// five particular balls.
LevelDataPtr FiveCupRecord() {
  return MakeRecord(BallCountType::Quintuple,
                    {BallColor::Blue, BallColor::Green, BallColor::Orange, BallColor::Purple, BallColor::Red},
                    {true, true, true, true, true});
}

// The direction of a velocity seen from above, in degrees from the -z axis the shots come down.
float HeadingDegrees(const glm::vec3& v) { return glm::degrees(std::atan2(v.x, -v.z)); }

// Runs levels in a world simulated by Bullet. Spawn gives a level at rest for tests that shoot by
// hand, while Play also starts the schedule, so balls come at 0.5 s and every 3 s after.
class RealPhysicsTest : public PhysicsFixture {
 protected:
  // Subscribes before any level is spawned, so deaths holds each death of the test, from the first
  // frame on.
  RealPhysicsTest() {
    content = InstallPhysicalLevelContent();
    PlayerBehaviour::PlayerDied.Subscribe([this] { deaths.push_back(Now()); });
  }

  // Spawned only: nothing initialised, no launch schedule.
  PhysicalLevelParts Spawn() { return PhysicalPartsOf(SpawnLevel(MakePhysicalLevelTemplate())); }
  // Spawned and initialised as the scene controllers do: the first shot leaves after 0.5 s.
  PhysicalLevelParts Play(LevelDataPtr record) {
    LevelBehaviour& level = SpawnLevel(MakePhysicalLevelTemplate());
    level.Initialize(std::move(record));
    return PhysicalPartsOf(level);
  }

  void Tap() {
    world->Input().QueuePress({540.0f, 960.0f});
    world->Input().QueueRelease();
  }

  // Null until the launcher has fired, so it can be polled every frame. The front is the oldest
  // ball, so later shots do not change the answer.
  static BallBehaviour* FirstShotOf(const BallLauncherBehaviour& launcher) {
    return launcher.LaunchedBalls().empty() ? nullptr : launcher.LaunchedBalls().front().Get();
  }
  // Measured at the torso, so standing, swinging and falling can be compared by one number.
  static float Height(const PhysicalLevelParts& level) { return level.torso->GetTransform().Position().y; }

  LevelContent content;
  std::vector<double> deaths;  // game time of every PlayerDied
};

// ---- cups ----

TEST_F(RealPhysicsTest, ABallThatFallsIntoACupEntersItOnceAndRecoloursIt) {
  struct Case {
    const char* name;
    int cup;
    BallColor color;
    glm::vec3 start;  // from the cup's base
    glm::vec3 velocity;
  };
  // Each case has a cup of its own, so three balls share one simulation without changing each
  // other's result. The tossed ball starts 0.8 to the side and moves at 2 units per second, so it
  // is over the middle of its cup after about 0.4 s.
  const Case cases[] = {
      {"dropped just above the rim", 0, BallColor::Red, {0.0f, geo::kCupHeight + 0.3f, 0.0f}, {}},
      {"dropped from high up", 1, BallColor::Yellow, {0.0f, geo::kCupHeight + 2.5f, 0.0f}, {}},
      {"tossed in from the side", 4, BallColor::Purple, {-0.8f, geo::kCupHeight + 0.6f, 0.0f}, {2.0f, 1.0f, 0.0f}},
  };
  // Marks just the cups the cases use, 0, 1 and 4, since unmarked cups are hidden. The colours
  // dropped differ from the ones wanted here, so the level is not won along the way.
  const PhysicalLevelParts level =
      Play(MakeRecord(BallCountType::Triple, {BallColor::Blue, BallColor::Green, BallColor::Orange}, {true, true, false, false, true}));
  std::vector<std::vector<BallColor>> changes;
  CupController::CupColorsChanged.Subscribe([&](const std::vector<BallColor>& colors) { changes.push_back(colors); });
  std::vector<TriggerCounter*> counters;
  std::vector<BallBehaviour*> balls;
  for (const Case& c : cases) {
    CupBehaviour& cup = *level.cups[static_cast<std::size_t>(c.cup)];
    // Sits on the cup's own object, so it hears the same trigger entries as the cup.
    counters.push_back(cup.GetGameObject().AddComponent<TriggerCounter>());
    BallBehaviour& ball = *content.ballFactory->GetBall(c.color);
    ball.GetTransform().SetPosition(cup.GetTransform().Position() + c.start);
    ::BodyOf(ball).SetVelocity(c.velocity);
    balls.push_back(&ball);
  }

  // Long enough to land, settle and fall asleep in the cup.
  Frames(5 * kFramesPerSecond);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    CupBehaviour& cup = *level.cups[static_cast<std::size_t>(c.cup)];
    // Bouncing and settling inside the cup must not count as leaving and entering again.
    EXPECT_EQ(counters[i]->entries, 1);
    EXPECT_EQ(RendererOf(cup).GetMaterial(), content.materials[c.color]);
    EXPECT_EQ(GlowOf(cup).PlayCount(), 1);
    // It rests inside, still on: a second entry would have switched it off.
    const glm::vec3 local = balls[i]->GetTransform().Position() - cup.GetTransform().Position();
    EXPECT_LT(std::abs(local.x), geo::kCupHalfWidth);
    EXPECT_LT(std::abs(local.z), geo::kCupHalfWidth);
    EXPECT_LT(local.y, geo::kCupHeight);
    EXPECT_TRUE(balls[i]->GetGameObject().ActiveSelf());
    // Once asleep, the ball has gone through Bullet's deactivation as well, and the single entry
    // counted above covers that too.
    EXPECT_TRUE(bullet->IsSleeping(::BodyOf(*balls[i])));
  }
  ASSERT_EQ(changes.size(), std::size(cases)) << "one change per ball, none while they lie there";
  // Only the final list is compared, so the order in which the three balls land does not matter.
  EXPECT_EQ(changes.back(), (std::vector<BallColor>{BallColor::Red, BallColor::Yellow, BallColor::None, BallColor::None,
                                                     BallColor::Purple}));
}

// ---- launchers and board ----

TEST_F(RealPhysicsTest, AShotLeavesAlongItsSpawnPointAtFiveUnitsPerSecondOnTopOfItsVelocity) {
  struct Case {
    float mass;
    glm::vec3 earlier;  // the velocity the new ball already has
  };
  // The masses differ by a factor of 400 but the expected speed is the same, so the launch has to
  // be a change of velocity. As an impulse of 5 it would give the lightest ball 5 / 0.05 = 100
  // units per second. The last two cases show that a velocity the ball already has is kept.
  const Case cases[] = {{0.05f, {}}, {0.5f, {}}, {20.0f, {}}, {0.5f, {1.0f, 2.0f, -0.5f}}, {20.0f, {-2.0f, 0.0f, 1.0f}}};
  // Only spawned, so no scheduled shot can cross the one being measured.
  const PhysicalLevelParts level = Spawn();
  const glm::vec3 gravity = world->Physics().Gravity();
  constexpr int kMeasured = 3;
  // Three frames are 0.05 s: long enough for gravity to show in the velocity.
  const float t = static_cast<float>(kMeasured) / kFramesPerSecond;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(testing::Message() << "mass " << c.mass << ", earlier velocity (" << c.earlier.x << ", " << c.earlier.y
                                    << ", " << c.earlier.z << ")");
    // Takes the two launchers in turn, so both spawn points are measured.
    const std::size_t side = i % 2;
    BallLauncherBehaviour& launcher = *level.launchers[side];
    const Transform& spawn = *level.spawnPoints[side];
    // Puts the case's mass and earlier velocity into the Purple ball, which the next line then
    // shoots.
    content.ballFactory->BallColorPairs.Set(BallColor::Purple,
                                            MakePhysicalBallTemplate(BallColor::Purple, "shot ball", c.mass, c.earlier));
    launcher.ShootBall(BallColor::Purple);
    BallBehaviour& ball = *launcher.LaunchedBalls().back();
    const glm::vec3 start = spawn.Position();
    const glm::vec3 launch = c.earlier + geo::kShotSpeed * spawn.Forward();
    EXPECT_EQ(ball.GetTransform().Position(), start);

    Frames(kMeasured);
    const glm::vec3 v = ::BodyOf(ball).Velocity();
    // Under constant acceleration the speed gained is the same however the time is cut into steps,
    // so this limit can be tighter than the one for the position.
    EXPECT_LT(glm::length(v - (launch + gravity * t)), 1e-3f) << v.x << " " << v.y << " " << v.z;
    // Integrated in substeps: within a few millimetres of the parabola.
    const glm::vec3 p = ball.GetTransform().Position();
    EXPECT_LT(glm::length(p - (start + launch * t + 0.5f * gravity * t * t)), 5e-3f);
    // Takes the ball away, with a frame for that to take effect, before the next case shoots.
    ball.Dispose();
    Frames(1);
  }
}

TEST_F(RealPhysicsTest, BoardBallsStayInTheirSlotsAndOutOfEveryTrigger) {
  const PhysicalLevelParts level = Play(FiveCupRecord());
  // The counters are added before the first frame, so an overlap that exists from the start is
  // counted too.
  std::vector<TriggerCounter*> counters{level.player->GetGameObject().AddComponent<TriggerCounter>()};
  for (const auto& cup : level.cups) counters.push_back(cup->GetGameObject().AddComponent<TriggerCounter>());
  BallBoardBehaviour& board = *BoardOf(*level.level);
  // Pairs each ball with the slot it hangs under, so that its place can be compared with that slot
  // later. Children of a slot that are not balls are passed over.
  std::vector<std::pair<BallBehaviour*, Transform*>> seated;
  for (const auto& slot : engine::GetField<std::vector<Ref<Transform>>>(board, "_ballPositions"))
    for (Transform* child : slot->Children())
      if (auto* ball = child->GetGameObject().GetComponent<BallBehaviour>()) seated.emplace_back(ball, slot.Get());
  ASSERT_EQ(seated.size(), 5u);

  // One frame lets the bodies enter the world. A body that was never simulated would also stay in
  // its slot, and the check after three seconds would then prove nothing.
  Frames(1);
  for (const auto& [ball, slot] : seated) EXPECT_TRUE(bullet->IsSimulated(::BodyOf(*ball))) << "in the world, under gravity";
  Frames(3 * kFramesPerSecond);
  for (const auto& [ball, slot] : seated) {
    EXPECT_TRUE(::BodyOf(*ball).IsKinematic());
    // Compared exactly, because a kinematic ball must not drift at all.
    EXPECT_EQ(ball->GetTransform().Position(), slot->Position());
  }
  // The counters need not be empty: the level is playing, and its shots may enter the character or
  // a cup. Only the board's own balls are ruled out.
  for (const TriggerCounter* counter : counters)
    for (const auto& other : counter->others)
      for (const auto& [ball, slot] : seated) EXPECT_NE(other.Get(), &ColliderOf(*ball)) << "a board ball entered a trigger";
}

// ---- character and hands ----

TEST_F(RealPhysicsTest, TheRopesHoldTheCharacterUpUntilABallKnocksItDown) {
  // Starts the character alone and not the level, so the only ball in the world is the one shot by
  // hand further down.
  PhysicalLevelParts level = Spawn();
  level.player->Initialize();
  level.player->StartLevel();
  const float standing = Height(level);
  // Both extremes are followed frame by frame, because a swing or bounce that has died down would
  // not show at the end.
  float lowest = standing, highest = standing;
  for (int frame = 0; frame < 3 * kFramesPerSecond; ++frame) {
    Frames(1);
    lowest = std::min(lowest, Height(level));
    highest = std::max(highest, Height(level));
  }
  EXPECT_GT(lowest, standing * 0.97f);
  EXPECT_LT(highest, standing * 1.03f);
  // The height could also hold while the rope slowly pays out, so its length is checked as well.
  EXPECT_FLOAT_EQ(level.rightRope->ReeledLength(), geo::StandingRopeLength());

  level.launchers[0]->ShootBall(BallColor::Red);
  // Stops at the first death, so the height read below is that of the hit and not of a later point
  // in the fall.
  for (int frame = 0; frame < kFramesPerSecond && deaths.empty(); ++frame) Frames(1);
  ASSERT_EQ(deaths.size(), 1u) << "the shot reached the character within a second";
  EXPECT_EQ(log->Count(LogLevel::Info, "Player hit by ball"), 1);
  EXPECT_TRUE(level.ragdoll->IsRagdoll());
  EXPECT_FALSE(level.rightRopeHandle->Enabled());
  EXPECT_FALSE(level.leftRopeHandle->Enabled());
  const float hit = Height(level);
  // The limbs are checked one frame after the hit, when the switch to physics has reached them.
  Frames(1);
  for (const auto& limb : level.limbs) EXPECT_FALSE(limb->IsKinematic()) << "the limbs are handed to physics";

  Frames(kFramesPerSecond);
  EXPECT_LT(Height(level), hit - 0.8f) << "it falls once both ropes let go";
  Frames(kFramesPerSecond);
  EXPECT_EQ(log->Count(LogLevel::Info, "Player hit by ball"), 1) << "the ball entered once; the falling body is no ball";
  EXPECT_EQ(deaths.size(), 1u);
}

// The level's first shot comes down the right lane at the standing character. With `tap`, the
// player taps once the ball is about to pass the resting hands.
struct FirstShot {
  std::vector<double> deaths;
  float headingBefore = 0.0f;  // degrees, seen from above
  float headingAfter = 0.0f;
};

class FirstShotTest : public RealPhysicsTest {
 protected:
  // Runs 204 frames, 6 short of the second shot at 3.5 s, so whatever happens to the character
  // comes from the first ball alone.
  FirstShot Shoot(bool tap) {
    const PhysicalLevelParts level = RealPhysicsTest::Play(FiveCupRecord());
    FirstShot shot;
    BallBehaviour* ball = nullptr;
    // The ball flies toward -z, so once it has passed the point for tapping the test below stays
    // true. The flag keeps it to one tap.
    bool tapped = false;
    // Until just before the second shot, from the other launcher.
    for (int frame = 0; frame < static_cast<int>(3.4 * kFramesPerSecond); ++frame) {
      Frames(1);
      if (ball == nullptr && (ball = FirstShotOf(*level.launchers[0])) != nullptr)
        shot.headingBefore = HeadingDegrees(::BodyOf(*ball).Velocity());
      // The hand needs a few frames to reach the lane.
      if (tap && !tapped && ball != nullptr && ball->GetTransform().Position().z < geo::kHandRest.z + 0.35f) {
        Tap();
        tapped = true;
      }
    }
    // Read at the end of the run, after any contact with the hands. Gravity changes only the
    // height, so a ball that was not touched keeps its first heading.
    if (ball != nullptr) shot.headingAfter = HeadingDegrees(::BodyOf(*ball).Velocity());
    shot.deaths = deaths;
    return shot;
  }
};

TEST_F(FirstShotTest, WithoutATapItHitsTheCharacter) {
  const FirstShot shot = Shoot(false);
  ASSERT_EQ(shot.deaths.size(), 1u);
  EXPECT_LT(shot.deaths[0], 1.2) << "shot at 0.5 s, about half a second in the air";
  // Zero is straight along -z, so the shot comes down its lane with no drift to either side.
  EXPECT_NEAR(shot.headingBefore, 0.0f, 1e-3f);
}

TEST_F(FirstShotTest, ATapInTimeBatsItAwayFromTheCharacter) {
  const FirstShot shot = Shoot(true);
  EXPECT_TRUE(shot.deaths.empty());
  EXPECT_NEAR(shot.headingBefore, 0.0f, 1e-3f);
  // Positive angles point to +x. A velocity of (3, 0, -2) gives atan2(3, 2), about 56 degrees, and
  // would pass; at 45 the ball moves sideways as fast as it moves on.
  EXPECT_GT(shot.headingAfter, 45.0f) << "knocked out to the right, the way the right hand swings";
}

// ---- whole level ----

TEST_F(RealPhysicsTest, WithNobodyTappingAWholeLevelEndsLostByItself) {
  std::vector<std::pair<bool, double>> results;
  LevelBehaviour::LevelCompleted.Subscribe([&](bool won) { results.emplace_back(won, Now()); });
  Play(FiveCupRecord());
  // Long enough for the first shot at 0.5 s, its hit and the 2.5 s until the loss is reported.
  Frames(6 * kFramesPerSecond);
  ASSERT_FALSE(deaths.empty());
  ASSERT_FALSE(results.empty());
  EXPECT_FALSE(results[0].first);
  // A frame and a half, 25 ms, allows for the report falling on a frame boundary next to the exact
  // time.
  EXPECT_NEAR(results[0].second, deaths[0] + 2.5, 1.5 / kFramesPerSecond);
  // More than one result may have come in by now, and none of them may be a win.
  for (const auto& [won, at] : results) EXPECT_FALSE(won) << "at " << at;
}

// ---- replays ----

// Every object's world position and rotation after each frame of a level played in a fresh
// engine, tapping on the given frames.
std::vector<float> PlayAndTrace(std::uint64_t seed, const std::vector<int>& taps, int frames) {
  // Each call has an engine of its own, so nothing is carried over between runs and the seed alone
  // decides what is random.
  engine::EngineSettings settings;
  settings.logToStderr = false;
  settings.randomSeed = seed;
  engine::Engine engine(settings);
  // Set before the level is spawned, so that its bodies are simulated by Bullet from the start.
  engine.Physics().SetBackend(std::make_unique<engine::BulletPhysicsBackend>());
  InstallPhysicalLevelContent(true);
  SpawnLevel(MakePhysicalLevelTemplate()).Initialize(FiveCupRecord());
  engine::SteppedClock clock(engine);
  std::vector<float> trace;
  // A std::function, because the lambda has to call itself for the children. It walks each tree
  // from parent to child and writes seven floats per object, so the trace also changes length when
  // objects come or go.
  std::function<void(const Transform&)> record = [&](const Transform& t) {
    const glm::vec3 p = t.Position();
    const glm::quat q = t.Rotation();
    trace.insert(trace.end(), {p.x, p.y, p.z, q.w, q.x, q.y, q.z});
    for (const Transform* child : t.Children()) record(*child);
  };
  for (int frame = 0; frame < frames; ++frame) {
    // Queued before the clock advances, so the tap belongs to the frame with that number.
    if (std::find(taps.begin(), taps.end(), frame) != taps.end()) {
      engine.Input().QueuePress({540.0f, 960.0f});
      engine.Input().QueueRelease();
    }
    clock.AdvanceFrames(1);
    for (const engine::GameObject* root : engine.Scene().RootObjects()) record(root->GetTransform());
  }
  return trace;
}

TEST(RealPhysicsReplayTest, OneSeedAndOneTapScheduleReplayBitForBit) {
  // About 6.7 s, which takes in the shots due at 0.5, 3.5 and 6.5 s.
  constexpr int kFrames = 400;
  const std::vector<int> taps{50, 230, 300};
  const std::vector<float> first = PlayAndTrace(7, taps, kFrames);
  const std::vector<float> second = PlayAndTrace(7, taps, kFrames);
  ASSERT_EQ(first.size(), second.size());
  // Compares the bits and not the values within a tolerance, since the smallest difference would
  // grow in later contacts.
  EXPECT_EQ(std::memcmp(first.data(), second.data(), first.size() * sizeof(float)), 0);
  // The trace does follow play: other taps move the hands and the balls elsewhere.
  const std::vector<float> untapped = PlayAndTrace(7, {}, kFrames);
  // The sizes are compared first, so memcmp runs only on traces of equal length and never reads
  // past the end of one.
  EXPECT_TRUE(untapped.size() != first.size() ||
              std::memcmp(first.data(), untapped.data(), first.size() * sizeof(float)) != 0);
}

// ---- scene controllers ----

class FreshWorldTest : public RealPhysicsTest {
 protected:
  // The level that the controller placed last, waiting a frame or two for a deferred placement.
  LevelBehaviour* NewLevel(const LevelBehaviour* old) {
    // Looks three times, with a frame after each failed look. The old level can still be found
    // until it is destroyed, so it is passed over, as is any level already marked for destruction.
    for (int frame = 0; frame < 3; ++frame) {
      for (LevelBehaviour* level : scene().FindObjectsOfType<LevelBehaviour>())
        if (level != old && !level->GetGameObject().IsDestroyRequested()) return level;
      Frames(1);
    }
    return nullptr;
  }

  // Starts a level from inside a frame, as the crossfade does, and records the character's
  // placement for a second of play.
  std::vector<float> StartAndTrace(BaseSceneController& controller, LevelBehaviour*& level) {
    // The parameter works both ways: it brings in the level being replaced and takes the new one
    // back out, ready for the next call. Null means that there was none before.
    LevelBehaviour* old = level;
    CoroutineController::DoAfterFrame([&controller] { controller.StartGame(); });
    Frames(1);
    EXPECT_EQ(bullet->ObjectCount(), 0) << "the old level's world went with it";
    level = NewLevel(old);
    EXPECT_NE(level, nullptr);
    // A plain return, because ASSERT_NE cannot be used in a function that returns a value. The
    // empty trace then keeps the missing level from being dereferenced.
    if (level == nullptr) return {};
    std::vector<float> trace;
    const PhysicalLevelParts parts = PhysicalPartsOf(*level);
    // Runs past the shot at 0.5 s, so the trace covers more than a character standing still.
    for (int frame = 0; frame < 2 * kFramesPerSecond; ++frame) {
      Frames(1);
      for (const auto& body : {parts.torso, parts.limbs[1], parts.limbs[2]}) {
        const glm::vec3 p = body->GetTransform().Position();
        const glm::quat q = body->GetTransform().Rotation();
        trace.insert(trace.end(), {p.x, p.y, p.z, q.w, q.x, q.y, q.z});
      }
    }
    return trace;
  }

  // Plays one level twice under the same controller and engine, unlike PlayAndTrace, which builds
  // a new engine each time. The two traces can agree to the bit only if nothing in the physics
  // world outlives the first level.
  template <class Controller>
  void ExpectEachLevelInAFreshWorld() {
    auto& controller = *Make("SceneController").AddComponent<Controller>();
    // One level and one record, so both starts have the same thing to play.
    controller.Levels = {MakePhysicalLevelTemplate()};
    controller.LevelDatas = {FiveCupRecord()};
    controller.Initialize();
    LevelBehaviour* level = nullptr;
    const std::vector<float> first = StartAndTrace(controller, level);
    // Shows that the level did put bodies into the world. Without this, the count of zero asked
    // for at the next start could be met by a world that was never used.
    EXPECT_GT(bullet->ObjectCount(), 0);
    const std::vector<float> replay = StartAndTrace(controller, level);
    ASSERT_EQ(first.size(), replay.size());
    EXPECT_EQ(std::memcmp(first.data(), replay.data(), first.size() * sizeof(float)), 0) << "the replay runs as the first play";
  }
};

TEST_F(FreshWorldTest, TheStandaloneControllerStartsEachLevelInAFreshWorld) {
  ExpectEachLevelInAFreshWorld<StandaloneSceneController>();
}

TEST_F(FreshWorldTest, TheMinigameControllerStartsEachMinigameInAFreshWorld) {
  ExpectEachLevelInAFreshWorld<MinigameSceneController>();
}

}  // namespace
