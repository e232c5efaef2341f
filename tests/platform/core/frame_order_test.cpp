// One frame runs its phases in a fixed order; the game's timings rest on it.
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "platform/physics/physics.h"
#include "support/engine_fixture.h"

using ::testing::ElementsAre;

namespace {

// The probe is made by AddComponent without arguments, so it reaches the fixture's list through
// this pointer. The probe's callbacks use it without a null check, so a probe has to run and be
// destroyed while the fixture is alive.
std::vector<std::string>* g_phases = nullptr;

class PhaseProbe final : public engine::Component {
 protected:
  void OnStart() override { g_phases->push_back("start"); }
  void OnUpdate() override {
    g_phases->push_back(std::string("update") + (engine::Input::PrimaryPressedThisFrame() ? "+press" : ""));
  }
  void OnTriggerEnter(engine::Collider&) override { g_phases->push_back("trigger"); }
  void OnPointerDown() override { g_phases->push_back("pointer"); }
  void OnDestroy() override { g_phases->push_back("destroy"); }
};

// The body runs up to its first wait as soon as it is started, so the wait keeps the entry out of
// Start and puts it in the routine phase of the next frame.
engine::Routine Step(std::vector<std::string>* phases) {
  co_await engine::WaitForFrame{};
  phases->push_back("routine");
}

class FrameOrderTest : public EngineFixture {
 protected:
  FrameOrderTest() { g_phases = &phases; }
  ~FrameOrderTest() override { g_phases = nullptr; }
  std::vector<std::string> phases;
};

// The destruction is requested before the frame runs and still comes last, while the start and
// update of a component added first come after the queued physics events. The order is the frame's
// own, not that of the calls below.
TEST_F(FrameOrderTest, PhasesRunInTheDocumentedOrder) {
  engine::GameObject& probe = Make("probe");
  probe.AddComponent<PhaseProbe>();
  auto* trigger = probe.AddComponent<engine::Collider>();
  trigger->SetTrigger(true);
  auto* ball = Make("ball").AddComponent<engine::Collider>();

  // Queued entries are delivered when the frame runs, so the trigger and pointer callbacks arrive
  // even before the probe's own start.
  world->Physics().QueueTriggerEntry(*trigger, *ball);
  world->Physics().QueuePointerPress(*trigger);
  world->Input().QueuePress({10.0f, 10.0f});
  world->Routines().Start(probe, Step(&phases));
  auto* owner = probe.GetComponent<PhaseProbe>();
  // A zero delay makes the call due on the very next frame, yet still after the updates and
  // routines.
  world->Invocations().Invoke(*owner, "once", 0.0f, [this] { phases.push_back("invoke"); });
  float value = 0.0f;
  // The update callback marks the phase, as the tween need not finish within the single frame.
  engine::Tweens::To([&] { return value; }, [&](float v) { value = v; }, 1.0f, 10.0f).OnUpdate([this] {
    phases.push_back("tween");
  });
  engine::Destroy(probe);

  Frames(1);
  // The "+press" suffix shows that a press queued before the frame is already visible to that
  // frame's updates.
  EXPECT_THAT(phases, ElementsAre("trigger", "pointer", "start", "update+press", "routine", "invoke", "tween", "destroy"));
}

// A quarter of the speed gives 1/240 game second a frame. Three frames make 0.0125 s, short of the
// 1/60 s step, and the fourth completes it and delivers the waiting entry.
TEST_F(FrameOrderTest, FixedStepsFollowScaledGameTime) {
  int entries = 0;
  struct Counter final : engine::Component {
    int* n = nullptr;
    void OnTriggerEnter(engine::Collider&) override { ++*n; }
  };
  engine::GameObject& cup = Make("cup");
  cup.AddComponent<Counter>()->n = &entries;
  auto* trigger = cup.AddComponent<engine::Collider>();
  auto* ball = Make("ball").AddComponent<engine::Collider>();

  world->SetTimeScale(0.25f);
  world->Physics().QueueTriggerEntry(*trigger, *ball);
  Frames(3);
  EXPECT_EQ(entries, 0) << "at a quarter speed a 60 Hz step comes every fourth frame";
  Frames(1);
  EXPECT_EQ(entries, 1);
}

TEST_F(FrameOrderTest, SteppedClockAdvancesGameSeconds) {
  struct Case {
    float timeScale;
    int frames;  // at 60 Hz for one game second
  };
  // The clock runs on from case to case, so counts and times are compared as differences. A frame
  // covers scale/60 game seconds: at 0.25 one game second takes 60 / 0.25 = 240 frames, at 2 it
  // takes 30.
  for (const Case c : {Case{1.0f, 60}, Case{0.5f, 120}, Case{0.25f, 240}, Case{2.0f, 30}}) {
    SCOPED_TRACE(c.timeScale);
    world->SetTimeScale(c.timeScale);
    const std::uint64_t before = world->Time().frameCount;
    const double at = world->Time().time;
    clock->AdvanceSeconds(1.0);
    EXPECT_EQ(world->Time().frameCount - before, static_cast<std::uint64_t>(c.frames));
    EXPECT_NEAR(world->Time().time - at, 1.0, 1e-6);
  }
  // With no game time passing, the requested second can never be reached, so the advance has to
  // give up after one frame at most.
  world->SetTimeScale(0.0f);
  const std::uint64_t before = world->Time().frameCount;
  clock->AdvanceSeconds(1.0);
  EXPECT_LE(world->Time().frameCount - before, 1u) << "frozen time: no endless loop";
}

TEST_F(FrameOrderTest, HoldingTheButtonIsOnePress) {
  int presses = 0;
  struct Tapper final : engine::Component {
    int* n = nullptr;
    void OnUpdate() override {
      if (engine::Input::PrimaryPressedThisFrame()) ++*n;
    }
  };
  Make("tapper").AddComponent<Tapper>()->n = &presses;
  auto& input = world->Input();
  input.QueuePress({0, 0});
  Frames(1);
  input.QueuePress({0, 0});  // still held: no new press
  Frames(5);
  // A release between two presses makes the second one count, even when both events are taken in
  // the same frame. The total is one for the first press, none for the repeat and one here.
  input.QueueRelease();
  input.QueuePress({0, 0});
  Frames(1);
  EXPECT_EQ(presses, 2);
}

}  // namespace
