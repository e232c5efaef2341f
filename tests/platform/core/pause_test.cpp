// The pause stops game time on top of the time scale: game tweens, routines, invocations and
// scene presses stand; unscaled tweens and the UI go on; letting go carries on where it was.
#include <vector>

#include <gmock/gmock.h>

#include "platform/core/routine.h"
#include "platform/core/tween.h"
#include "support/engine_fixture.h"

using ::testing::ElementsAre;

namespace {

// Counts once on its first run and again after each wait. The counter is held by pointer across
// suspensions, so it must outlive the routine.
engine::Routine Every(float seconds, int* steps) {
  for (;;) {
    ++*steps;
    co_await engine::WaitForSeconds{seconds};
  }
}

engine::Routine EveryFrame(int* steps) {
  for (;;) {
    ++*steps;
    co_await engine::WaitForFrame{};
  }
}

class Pressed final : public engine::Component {
 public:
  int presses = 0;

 protected:
  void OnUpdate() override { presses += engine::Input::PrimaryPressedThisFrame(); }
};

class PauseTest : public EngineFixture {};

// Runs at quarter speed first, so that a pause which overwrote the time scale would show once it
// is let go.
TEST_F(PauseTest, GameTimeStandsAndComposesWithTheTimeScale) {
  world->SetTimeScale(0.25f);
  Frames(6);
  const double before = Now();
  std::vector<bool> changes;
  // Declared after the vector its callback fills, so the subscription ends before the vector does.
  const auto sub = engine::Time::PauseChanged.SubscribeScoped([&](bool paused) { changes.push_back(paused); });
  engine::Time::SetPaused(true);
  // Repeating the state already set must raise no second event.
  engine::Time::SetPaused(true);
  Frames(60);
  EXPECT_EQ(Now(), before);
  EXPECT_EQ(world->Time().deltaTime, 0.0f);
  // 6 frames before the pause and 60 during it.
  EXPECT_NEAR(world->Time().unscaledTime, 66.0 / 60.0, 1e-6) << "real time goes on";
  EXPECT_EQ(engine::Time::TimeScale(), 0.25f) << "the pause leaves the scale alone";
  engine::Time::SetPaused(false);
  Frames(4);
  EXPECT_NEAR(Now() - before, 4 * 0.25 / 60.0, 1e-9) << "slow still";
  EXPECT_THAT(changes, ElementsAre(true, false)) << "one event per change";
}

TEST_F(PauseTest, GameTweensRoutinesAndInvocationsStandWhileUnscaledTweensGoOn) {
  engine::GameObject& owner = Make("owner");
  auto* pressed = owner.AddComponent<Pressed>();
  float game = 0.0f, ui = 0.0f;
  // Both tweens go from 0 to 1 in one second and differ only in the clock they follow, so they
  // agree until the pause.
  engine::Tweens::To([&] { return game; }, [&](float v) { game = v; }, 1.0f, 1.0f).SetEase(engine::Ease::Linear);
  engine::Tweens::To([&] { return ui; }, [&](float v) { ui = v; }, 1.0f, 1.0f).SetEase(engine::Ease::Linear).SetUnscaled();
  int timed = 0, framed = 0, invoked = 0;
  world->Routines().Start(owner, Every(0.1f, &timed));
  world->Routines().Start(owner, EveryFrame(&framed));
  world->Invocations().InvokeRepeating(*pressed, "tick", 0.0f, 0.1f, [&] { ++invoked; });
  Frames(31);  // half a second of tweening
  const float gameBefore = game;
  // The counts are compared with these snapshots, so the test does not depend on how often each
  // had run by now.
  const int timedBefore = timed, framedBefore = framed, invokedBefore = invoked;
  EXPECT_NEAR(ui, gameBefore, 1e-5f);

  engine::Time::SetPaused(true);
  world->Input().QueuePress({10.0f, 10.0f});
  world->Input().QueueRelease();
  Frames(15);
  EXPECT_EQ(game, gameBefore);
  // 15 frames are 0.25 s, a quarter of the linear tween.
  EXPECT_NEAR(ui, gameBefore + 0.25f, 1e-5f) << "the UI's tween runs on real time";
  EXPECT_EQ(timed, timedBefore);
  EXPECT_EQ(framed, framedBefore) << "even a routine waiting one frame stands";
  EXPECT_EQ(invoked, invokedBefore);
  EXPECT_EQ(pressed->presses, 0) << "the stopped scene takes no press";

  engine::Time::SetPaused(false);
  Frames(15);
  EXPECT_NEAR(game, gameBefore + 0.25f, 1e-5f) << "on from where it stood";
  EXPECT_GT(timed, timedBefore);
  EXPECT_GT(framed, framedBefore);
  EXPECT_GT(invoked, invokedBefore);
  world->Input().QueuePress({10.0f, 10.0f});
  world->Input().QueueRelease();
  Frames(1);
  // Exactly one: the press queued during the pause was dropped, not saved up for the first running
  // frame.
  EXPECT_EQ(pressed->presses, 1);
}

}  // namespace
