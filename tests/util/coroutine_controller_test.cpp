/*
 * Tests the controller that runs delayed callbacks, both through its shared instance and on a
 * component of its own. The shared instance is found or created on demand and rebuilt after
 * destruction. Timing tests record the frame on which a callback ran and compare it with the delay
 * in game time, at 60 frames a second.
 */
#include <vector>

#include <gmock/gmock.h>

#include "support/engine_fixture.h"
#include "util/coroutine_controller.h"

namespace {

class CoroutineControllerTest : public EngineFixture {};

TEST_F(CoroutineControllerTest, InstanceIsMadeOnceByNameAndRemadeAfterDestruction) {
  auto& first = CoroutineController::Instance();
  EXPECT_EQ(first.GetGameObject().Name(), "CoroutineController (Singleton)");
  EXPECT_TRUE(first.GetGameObject().SurvivesSceneChanges());
  EXPECT_EQ(&CoroutineController::Instance(), &first);
  EXPECT_EQ(scene().ObjectCount(), 1u);

  engine::Destroy(first.GetGameObject());
  // Lets the destruction complete before the next lookup. Afterwards the first reference must not
  // be used, so the replacement is checked by name and object count.
  Frames(1);
  auto& second = CoroutineController::Instance();
  EXPECT_EQ(scene().ObjectCount(), 1u);
  EXPECT_EQ(second.GetGameObject().Name(), "CoroutineController (Singleton)");
}

TEST_F(CoroutineControllerTest, AnActiveAuthoredInstanceIsUsedAndAnInactiveOneIsNot) {
  auto& inactive = Make("authored inactive");
  auto* hidden = inactive.AddComponent<CoroutineController>();
  inactive.SetActive(false);
  auto& made = CoroutineController::Instance();
  EXPECT_NE(&made, hidden);
  EXPECT_FALSE(inactive.SurvivesSceneChanges());

  // The made instance has to go first, or it would be returned again and the authored one never
  // looked up.
  engine::Destroy(made.GetGameObject());
  Frames(1);
  auto& authored = Make("authored");
  auto* placed = authored.AddComponent<CoroutineController>();
  EXPECT_EQ(&CoroutineController::Instance(), placed);
  EXPECT_FALSE(authored.SurvivesSceneChanges()) << "only a made instance is marked";
}

struct DelayCase {
  float timeScale;
  float delay;
  std::uint64_t expectedFrame;  // the frame the callback runs on
};

class DeferredActionTest : public CoroutineControllerTest, public ::testing::WithParamInterface<DelayCase> {};

TEST_P(DeferredActionTest, RunsOnceAfterTheDelayInGameTime) {
  const auto& c = GetParam();
  world->SetTimeScale(c.timeScale);
  // Brings the frame counter to 1, the "1 +" in the expected values.
  Frames(1);
  std::vector<std::uint64_t> ran;
  CoroutineController::DoAfterGivenTime(c.delay, [&] { ran.push_back(Frame()); });
  EXPECT_TRUE(ran.empty()) << "never inside the call";
  // Goes well past the longest wait of 240 frames, so a callback that repeated would show up as a
  // second entry.
  Frames(400);
  ASSERT_EQ(ran.size(), 1u);
  EXPECT_EQ(ran[0], c.expectedFrame);
}

INSTANTIATE_TEST_SUITE_P(Delays, DeferredActionTest,
                         ::testing::Values(DelayCase{1.0f, 1.5f, 1 + 90}, DelayCase{1.0f, 2.5f, 1 + 150},
                                           DelayCase{0.25f, 1.0f, 1 + 240}, DelayCase{1.0f, 0.0f, 2},
                                           DelayCase{1.0f, -3.0f, 2}),
                         [](const auto& paramInfo) { return "case" + std::to_string(paramInfo.index); });

TEST_F(CoroutineControllerTest, EmptyCallbackStillWaitsAndDoesNothing) {
  CoroutineController::DoAfterGivenTime(0.1f, nullptr);
  EXPECT_EQ(world->Routines().RunningCount(), 1u);
  // The wait of 0.1 s is 6 frames, so the routine has ended by now.
  Frames(10);
  EXPECT_EQ(world->Routines().RunningCount(), 0u);
}

TEST_F(CoroutineControllerTest, AfterFrameWaitsThisFramesDeltaAgain) {
  // A slow frame of 0.25 s: the action waits a quarter second more, i.e. 15 frames at 60 Hz.
  clock->SetFrameDelta(0.25f);
  Frames(1);
  // Restored before the call, so the wait length comes from the slow frame already run while the
  // frames counted against it are normal ones.
  clock->SetFrameDelta(1.0f / 60.0f);
  std::uint64_t ranOn = 0;
  CoroutineController::DoAfterFrame([&] { ranOn = Frame(); });
  Frames(30);
  EXPECT_EQ(ranOn, 1u + 15u);
}

TEST_F(CoroutineControllerTest, LocalActionsDieWithTheirObject) {
  auto& holder = Make("holder");
  auto* local = holder.AddComponent<CoroutineController>();
  bool ran = false;
  local->DoAfterGivenTimeLocal(0.5f, [&] { ran = true; });
  engine::Destroy(holder);
  // One second is twice the delay, so a surviving action would have run.
  Frames(60);
  EXPECT_FALSE(ran);
}

}  // namespace
