/*
 * Drives the camera shake, slow motion and click target through a test world whose frames are
 * stepped by hand. Each test builds its objects with Make, then calls the component, delivers a
 * trigger or pointer event straight to a collider, or queues input. Results are read from the
 * noise gain, from engine::Time or from a probe panel. The time scale is shared by all objects in
 * a test, so the order of calls matters wherever one test runs several cases.
 */
#include <memory>
#include <vector>

#include <gmock/gmock.h>

#include "level/camera_controller.h"
#include "level/click_object.h"
#include "level/ball_behaviour.h"
#include "level/player_behaviour.h"
#include "level/slowmo_toggler.h"
#include "platform/core/authoring.h"
#include "platform/physics/physics.h"
#include "support/engine_fixture.h"
#include "ui/ui_controller.h"

using engine::GameObject;
using ::testing::ElementsAre;
using ::testing::FloatEq;

namespace {

class CameraShakeTest : public EngineFixture {
 protected:
  CameraShakeTest()
      : controller(*Make("CameraController").AddComponent<CameraController>()),
        vCam(*Make("virtual camera").AddComponent<engine::VirtualCamera>()) {}

  // The gain right after the call, then after each frame until the shake has ended.
  std::vector<float> Shake() {
    // The count of running routines is taken after this call, so it includes the shake, and a
    // change in the count marks its end. Another routine starting or ending meanwhile would also
    // stop the loop. The cap of 100 samples makes an endless shake fail a test instead of hanging
    // it.
    controller.CameraShake(vCam);
    std::vector<float> gains{vCam.GetNoise()->AmplitudeGain()};
    const std::size_t running = world->Routines().RunningCount();
    while (world->Routines().RunningCount() == running && gains.size() < 100) {
      Frames(1);
      gains.push_back(vCam.GetNoise()->AmplitudeGain());
    }
    return gains;
  }

  CameraController& controller;
  engine::VirtualCamera& vCam;
};

TEST_F(CameraShakeTest, TheGainFallsInAStraightLineToZeroFrameByFrame) {
  // At 0.125 s a frame the gain drops 1.25 each time, so 5 reaches 0 in four frames, or half a
  // second. The first of the five values is read before any frame passes.
  clock->SetFrameDelta(0.125f);
  Frames(1);
  EXPECT_THAT(Shake(), ElementsAre(FloatEq(5.0f), FloatEq(3.75f), FloatEq(2.5f), FloatEq(1.25f), FloatEq(0.0f)));
}

TEST_F(CameraShakeTest, AtSixtyFramesASecondItTakesThirtyFramesAndEndsAtZero) {
  Frames(1);
  const std::vector<float> gains = Shake();
  // Thirty frames plus the sample taken right after the call.
  ASSERT_EQ(gains.size(), 31u);
  EXPECT_NEAR(gains[0] - gains[1], 5.0f / 30.0f, 1e-4f);
  EXPECT_GT(gains[29], 0.0f);
  // Compared exactly, since a small remainder from summing sixtieths of a second would leave the
  // camera trembling.
  EXPECT_EQ(gains[30], 0.0f);
}

TEST_F(CameraShakeTest, ANoiseComponentIsAddedWhenMissingAndReusedAfterwards) {
  ASSERT_EQ(vCam.GetNoise(), nullptr);
  clock->SetFrameDelta(0.125f);
  Frames(1);
  Shake();
  engine::CameraNoise* added = vCam.GetNoise();
  ASSERT_NE(added, nullptr);
  // A value set between the two shakes shows whether the second one replaces the component or
  // resets its other settings.
  added->SetFrequencyGain(2.0f);
  Shake();
  EXPECT_EQ(vCam.GetGameObject().GetComponents<engine::CameraNoise>().size(), 1u);
  EXPECT_EQ(vCam.GetNoise(), added);
  EXPECT_EQ(added->FrequencyGain(), 2.0f) << "only the amplitude is driven";
}

class SlowmoTest : public EngineFixture {};

TEST_F(SlowmoTest, SlowMotionIsAQuarterAndNormalSpeedIsAlwaysOne) {
  SlowmoToggler& toggler = *Make("slowmo").AddComponent<SlowmoToggler>();
  const float fixedStep = engine::Time::FixedDeltaTime();
  toggler.Slowmo(true);
  // The repeat shows that the scale is set, not multiplied: two multiplications would give 0.0625.
  toggler.Slowmo(true);
  EXPECT_EQ(engine::Time::TimeScale(), 0.25f);
  EXPECT_EQ(engine::Time::FixedDeltaTime(), fixedStep);
  // A scale the toggler never set, to show that switching off gives 1 and doesn't restore an
  // earlier value.
  engine::Time::SetTimeScale(3.0f);
  toggler.Slowmo(false);
  EXPECT_EQ(engine::Time::TimeScale(), 1.0f);
}

// Set to hold the first ball, the toggler slows the game when a ball enters its trigger and lets
// go at the next press, at a hit on the character or when it goes; it holds once.
TEST_F(SlowmoTest, TheFirstBallIsHeldUntilAPressAHitOrTheTogglersEnd) {
  enum class Release { Press, Hit, Destroyed, Deactivated };
  const struct {
    const char* what;
    Release release;
  } cases[] = {
      {"a press", Release::Press},
      {"a hit", Release::Hit},
      {"its level going", Release::Destroyed},
      {"its deactivation", Release::Deactivated},
  };
  for (const auto& c : cases) {
    GameObject& zone = Make("slow zone");
    SlowmoToggler& toggler = *zone.AddComponent<SlowmoToggler>();
    engine::SetField(toggler, "_holdFirstBall", true);
    engine::Collider& trigger = *zone.AddComponent<engine::Collider>();
    trigger.SetTrigger(true);
    GameObject& stone = Make("stone");
    engine::Collider& stoneCollider = *stone.AddComponent<engine::Collider>();
    GameObject& ball = Make("ball");
    ball.AddComponent<BallBehaviour>();
    engine::Collider& ballCollider = *ball.AddComponent<engine::Collider>();

    // The stone has a collider but no BallBehaviour, so it must neither slow the game nor use up
    // the single hold.
    engine::PhysicsWorld::DeliverTriggerEnter(trigger, stoneCollider);
    Frames(1);
    EXPECT_EQ(engine::Time::TimeScale(), 1.0f) << c.what << ": only a ball slows the game";
    engine::PhysicsWorld::DeliverTriggerEnter(trigger, ballCollider);
    // Several frames without a release show that the hold doesn't lapse by itself.
    Frames(3);
    EXPECT_EQ(engine::Time::TimeScale(), 0.25f) << c.what;
    switch (c.release) {
      case Release::Press:
        world->Input().QueuePress({1.0f, 1.0f});
        world->Input().QueueRelease();
        Frames(2);
        break;
      case Release::Hit:
        // No frame follows, so the release has to happen inside Raise; deactivation below is held
        // to the same.
        PlayerBehaviour::PlayerDied.Raise();
        break;
      case Release::Destroyed:
        engine::Destroy(zone);
        Frames(1);
        break;
      case Release::Deactivated:
        zone.SetActive(false);
        break;
    }
    EXPECT_EQ(engine::Time::TimeScale(), 1.0f) << c.what;
    // Only these two cases leave the toggler alive and active, so only here can a second ball test
    // that the hold is spent.
    if (c.release == Release::Press || c.release == Release::Hit) {
      engine::PhysicsWorld::DeliverTriggerEnter(trigger, ballCollider);
      EXPECT_EQ(engine::Time::TimeScale(), 1.0f) << c.what << ": the hold comes once";
    }
    // Keeps a case that failed to let go from slowing the start of the next one.
    engine::Time::SetTimeScale(1.0f);
  }
}

TEST_F(SlowmoTest, WithoutTheHoldABallAndAPressChangeNothing) {
  GameObject& zone = Make("slow zone");
  SlowmoToggler& toggler = *zone.AddComponent<SlowmoToggler>();
  engine::Collider& trigger = *zone.AddComponent<engine::Collider>();
  trigger.SetTrigger(true);
  GameObject& ball = Make("ball");
  ball.AddComponent<BallBehaviour>();
  engine::PhysicsWorld::DeliverTriggerEnter(trigger, *ball.AddComponent<engine::Collider>());
  EXPECT_EQ(engine::Time::TimeScale(), 1.0f);
  // Slowed by direct call with the hold unset, so neither the hit nor the press may release it.
  toggler.Slowmo(true);
  PlayerBehaviour::PlayerDied.Raise();
  world->Input().QueuePress({1.0f, 1.0f});
  Frames(2);
  EXPECT_EQ(engine::Time::TimeScale(), 0.25f) << "a toggler bound by hand keeps what it was told";
}

// Stands in for the game-over panel: remembers how it was opened.
class PanelProbe final : public BaseContent {
 public:
  // Keeps the argument pointers so the test can inspect them after the press has been handled.
  void Open(const UiArgsPtr& uiArgs) override { opened.push_back(uiArgs); }
  void Close() override {}
  std::vector<UiArgsPtr> opened;
};

class ClickObjectTest : public EngineFixture, public ::testing::WithParamInterface<bool> {};

TEST_P(ClickObjectTest, APressOpensTheGameOverPanelAsAWinOrALoss) {
  PanelProbe& panel = *Make("GameOverPanel").AddComponent<PanelProbe>();
  // Registers the probe under the game-over type, so opening that panel reaches it.
  UIController::Instance().PanelLists.Set(ContentTypes::GameOverPanel, engine::Ref<BaseContent>(&panel));
  GameObject& target = Make("click target");
  target.AddComponent<ClickObject>()->isSuccess = GetParam();
  engine::PhysicsWorld::DeliverPointerPress(*target.AddComponent<engine::Collider>());

  ASSERT_EQ(panel.opened.size(), 1u);
  const auto* args = dynamic_cast<const GameOverArgs*>(panel.opened[0].get());
  ASSERT_NE(args, nullptr);
  EXPECT_EQ(args->IsSuccess, GetParam());
}

INSTANTIATE_TEST_SUITE_P(ClickOutcomes, ClickObjectTest, ::testing::Values(true, false),
                         [](const auto& paramInfo) { return std::string(paramInfo.param ? "Win" : "Loss"); });

}  // namespace
