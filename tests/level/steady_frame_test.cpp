// A level in play on real physics makes no heap allocation in a steady frame: not while balls fly
// and bounce and are shot again, not on a tap that swings the hands (cast from the camera, past
// the UI) or one that clicks a button, not on a launcher's shot taken from the pool, brought into
// the simulation and put back. The counting operator new is the test program's; Bullet's memory
// comes through it too.
#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

#include "platform/engine/engine.h"
#include "platform/render/rendering.h"
#include "platform/ui/ui_widgets.h"
#include "support/allocation_count.h"
#include "support/physical_level_fixture.h"
#include "support/physics_fixture.h"

namespace {

namespace geo = physical_level;
using engine::GameObject;

constexpr int kBalls = 10;
constexpr int kTapEvery = 60;
constexpr float kLanded = 0.3f;
// Long enough in flight for a shot to come into the simulation, too short to reach the character.
constexpr int kShotFrames = 4;

class SteadyFrameTest : public PhysicsFixture {
 protected:
  SteadyFrameTest() {
    content = InstallPhysicalLevelContent(true);
    LevelBehaviour& level = SpawnLevel(MakePhysicalLevelTemplate());
    level.Initialize(MakeRecord(BallCountType::Quintuple,
                                {BallColor::Blue, BallColor::Green, BallColor::Orange, BallColor::Purple, BallColor::Red},
                                {true, true, true, true, true}));
    parts = PhysicalPartsOf(level);
    // A camera that the taps are cast from, and a UI with a button they may land on.
    GameObject& eye = Make("camera");
    eye.GetTransform().SetPosition({0.0f, 6.0f, -12.0f});
    eye.AddComponent<engine::Camera>();
    GameObject& rig = Make("virtual camera");
    rig.GetTransform().SetPosition({0.0f, 6.0f, -12.0f});
    rig.AddComponent<engine::VirtualCamera>();
    GameObject& ui = Make("canvas");
    ui.AddComponent<engine::Canvas>();
    GameObject& button = Make("button", &ui.GetTransform());
    auto* rect = button.AddComponent<engine::RectTransform>();
    rect->anchorMin = rect->anchorMax = rect->pivot = glm::vec2(0.0f);
    rect->size = {200.0f, 100.0f};
    button.GetTransform().SetLocalPosition({100.0f, 100.0f, 0.0f});
    button.AddComponent<engine::Image>();
    button.AddComponent<engine::Button>()->onClick.AddListener([this] { ++clicks; });
    shots.reserve(32);
    for (int i = 0; i < kBalls; ++i) {
      balls.emplace_back(content.ballFactory->GetBall(AllBallColors()[static_cast<std::size_t>(i) % AllBallColors().size()]));
      Launch(i);
    }
  }

  // Balls come down outside the cups and the character, and are shot again when they land; the
  // launchers' shots at the character go back to the pool as soon as they leave.
  void PlayFrame() {
    // Taps at the scene, every other one on the button instead.
    if (frame % kTapEvery == 0) {
      const bool onButton = (frame / kTapEvery) % 2 == 1;
      world->Input().QueuePress(onButton ? glm::vec2(200.0f, 150.0f) : glm::vec2(540.0f, 960.0f));
      world->Input().QueueRelease();
    }
    ++frame;
    for (int i = 0; i < kBalls; ++i)
      if (balls[static_cast<std::size_t>(i)]->GetTransform().Position().y < kLanded) Launch(i);
    Frames(1);
    for (const auto& launcher : parts.launchers)
      for (const auto& shot : launcher->LaunchedBalls())
        if (BallBehaviour* ball = shot.Get(); ball != nullptr && ball->GetGameObject().ActiveSelf() &&
                                              std::none_of(shots.begin(), shots.end(), [&](const Shot& s) { return s.ball == shot; }))
          shots.push_back({shot, frame});
    for (std::size_t k = 0; k < shots.size();) {
      BallBehaviour* ball = shots[k].ball.Get();
      if (ball != nullptr && frame - shots[k].since < kShotFrames) {
        ++k;
        continue;
      }
      if (ball != nullptr) {
        if (const auto* body = ball->GetComponent<engine::RigidBody>(); body != nullptr && bullet->IsSimulated(*body))
          ++shotsSimulated;
        ball->Dispose();
        ++shotsTaken;
      }
      shots.erase(shots.begin() + static_cast<std::ptrdiff_t>(k));
    }
  }

  void Launch(int i) {
    BallBehaviour& ball = *balls[static_cast<std::size_t>(i)];
    const float x = -2.25f + 0.5f * static_cast<float>(i);
    ball.GetTransform().SetPosition({x, 3.0f, geo::kLauncherZ + 0.2f});
    const int round = rounds[static_cast<std::size_t>(i)]++;
    ball.GetComponent<engine::RigidBody>()->SetVelocity(
        {0.3f * static_cast<float>((i + round) % 5 - 2), 3.0f, 2.0f + 0.1f * static_cast<float>(round % 3)});
    ++relaunches;
  }

  struct Shot {
    engine::Ref<BallBehaviour> ball;
    int since = 0;
  };

  LevelContent content;
  PhysicalLevelParts parts;
  std::vector<Shot> shots;
  int shotsSimulated = 0;
  std::vector<engine::Ref<BallBehaviour>> balls;
  int rounds[kBalls] = {};
  int frame = 0;
  int shotsTaken = 0;
  int relaunches = 0;
  int clicks = 0;
};

TEST_F(SteadyFrameTest, ALevelInPlayAllocatesNothingFrameToFrame) {
  // A ball of each colour waits in the pool, as the game's pools start; then long enough for
  // every buffer and cache to reach its size, with shots and many taps.
  FillBallPools(content, 2);
  for (int i = 0; i < 20 * 60; ++i) PlayFrame();
  ASSERT_FALSE(parts.ragdoll->IsRagdoll()) << "the level left play";

  const int shotsBefore = shotsTaken, simulatedBefore = shotsSimulated, relaunchesBefore = relaunches;
  const int tapsBefore = frame / kTapEvery;
  const int clicksBefore = clicks;
  int firstAllocating = -1;
  allocation_count::Tally total;
  for (int i = 0; i < 20 * 60; ++i) {
    const allocation_count::Since counted;
    PlayFrame();
    const allocation_count::Tally taken = counted.Taken();
    if (taken.count > 0 && firstAllocating < 0) firstAllocating = i;
    total.count += taken.count;
    total.bytes += taken.bytes;
  }
  ASSERT_FALSE(parts.ragdoll->IsRagdoll()) << "the level left play";
  // The frames counted did what a level in play does.
  EXPECT_GT(shotsTaken, shotsBefore);
  EXPECT_GT(shotsSimulated, simulatedBefore) << "shots came into the simulation before they were taken back";
  EXPECT_GT(relaunches, relaunchesBefore);
  EXPECT_GT(frame / kTapEvery, tapsBefore);
  EXPECT_GT(clicks, clicksBefore) << "taps on the button clicked it";
  EXPECT_EQ(total.count, 0u) << total.bytes << " bytes in all; the first in counted frame " << firstAllocating;
}

}  // namespace
