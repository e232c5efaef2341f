/*
 * Checks when routines step, how they end and what they cost. A routine is a coroutine tied to an
 * owning object: starting it runs the first step at once, and later steps come on the frames that
 * end its waits. The bodies below report through pointers to the tests' local variables, so these
 * must live as long as the routine can still step. A routine ends by returning, by its handle, or
 * when its owner is deactivated or destroyed.
 */
#include <vector>

#include <gmock/gmock.h>

#include "platform/core/routine.h"
#include "support/allocation_count.h"
#include "support/engine_fixture.h"

using engine::Routine;
using engine::WaitForFrame;
using engine::WaitForSeconds;

namespace {

// Records one entry before each wait and one after the last, so two waits give three entries.
Routine Ticker(std::vector<std::uint64_t>* frames, float wait, int times) {
  for (int i = 0; i < times; ++i) {
    frames->push_back(engine::Engine::Current().Time().frameCount);
    co_await WaitForSeconds{wait};
  }
  frames->push_back(engine::Engine::Current().Time().frameCount);
}

// Never returns, so it runs until something else ends it, which is what the tests of stopping
// need.
Routine FrameByFrame(int* steps) {
  for (;;) {
    ++*steps;
    co_await WaitForFrame{};
  }
}

// Takes the address of the handle because the handle exists only after Start returns. The first
// step runs inside Start, so the wait before Stop is needed for the caller's variable to be filled
// in.
Routine StopsItself(engine::RoutineHandle* self, int* steps) {
  ++*steps;
  co_await WaitForFrame{};
  ++*steps;
  self->Stop();
  ++*steps;  // the step that stops itself still finishes
  co_await WaitForFrame{};
  ++*steps;
}

// Returns by itself: the last wait is followed by one more resume that only leaves the loop.
Routine StepsFor(int* steps, int frames) {
  for (int i = 0; i < frames; ++i) {
    ++*steps;
    co_await WaitForFrame{};
  }
}

class RoutineTest : public EngineFixture {
 protected:
  engine::RoutineHandle Start(engine::GameObject& owner, Routine r) {
    return world->Routines().Start(owner, std::move(r));
  }
};

struct WaitCase {
  float timeScale;
  float wait;
  std::vector<std::uint64_t> frames;  // frames on which the routine stepped
};

class RoutineWaitTest : public RoutineTest, public ::testing::WithParamInterface<WaitCase> {};

// The 300 frames go past the longest case, which ends on frame 240. Comparing the whole list
// therefore also shows that no step came after the last wait.
TEST_P(RoutineWaitTest, ResumesOnTheFrameItsGameTimeWaitEnds) {
  const WaitCase& c = GetParam();
  world->SetTimeScale(c.timeScale);
  std::vector<std::uint64_t> frames;
  Start(Make("owner"), Ticker(&frames, c.wait, 2));
  Frames(300);
  EXPECT_EQ(frames, c.frames);
}

INSTANTIATE_TEST_SUITE_P(Timings, RoutineWaitTest,
                         ::testing::Values(
                             // First step inside Start (frame 0), then every 0.5 s = 30 frames.
                             WaitCase{1.0f, 0.5f, {0, 30, 60}},
                             // A quarter of the speed stretches each wait four times.
                             WaitCase{0.25f, 0.5f, {0, 120, 240}},
                             // 0 and negative waits resume on the next frame, never at once.
                             WaitCase{1.0f, 0.0f, {0, 1, 2}}, WaitCase{1.0f, -1.0f, {0, 1, 2}}),
                         [](const auto& paramInfo) { return "case" + std::to_string(paramInfo.index); });

// One step inside Start and one on each of three frames make 4. The count then stays there, as a
// stopped routine takes no further step.
TEST_F(RoutineTest, StopByHandleAndSelfStop) {
  int steps = 0;
  auto handle = Start(Make("owner"), FrameByFrame(&steps));
  Frames(3);
  EXPECT_EQ(steps, 4);
  handle.Stop();
  EXPECT_FALSE(handle.IsRunning());
  Frames(3);
  EXPECT_EQ(steps, 4);
  handle.Stop();  // stopping again does nothing

  int selfSteps = 0;
  engine::RoutineHandle self;
  self = Start(Make("other"), StopsItself(&self, &selfSteps));
  Frames(5);
  // One step inside Start and two on the first frame, around the Stop. The wait after it is never
  // resumed, so a fourth is not reached.
  EXPECT_EQ(selfSteps, 3);
  EXPECT_EQ(world->Routines().RunningCount(), 0u);
}

TEST_F(RoutineTest, EndsWhenItsOwnerIsDeactivatedOrDestroyed) {
  int deactivatedSteps = 0, destroyedSteps = 0;
  engine::GameObject& a = Make("a");
  engine::GameObject& b = Make("b");
  Start(a, FrameByFrame(&deactivatedSteps));
  Start(b, FrameByFrame(&destroyedSteps));
  Frames(1);
  // Deactivating ends the routine at once, so its count stays at one step in Start plus one frame.
  // Destruction waits for the end of the frame, which gives the other routine one step more.
  a.SetActive(false);
  engine::Destroy(b);
  Frames(1);
  a.SetActive(true);  // coming back does not revive it
  Frames(3);
  EXPECT_EQ(deactivatedSteps, 2);
  EXPECT_EQ(destroyedSteps, 3) << "b still steps on the frame its destruction was requested for";
  EXPECT_EQ(world->Routines().RunningCount(), 0u);
}

// Routines start and end all through play (a level's report, a panel's steps): one started after
// another of its size ended takes its frame.
TEST_F(RoutineTest, ARoutineStartedAfterOneOfItsKindEndedCostsTheHeapNothing) {
  engine::GameObject& owner = Make("owner");
  int steps = 0;
  Start(owner, StepsFor(&steps, 2));
  Frames(4);
  // The first routine has to be over before the counting begins, or its memory would not be free
  // for the second one to take.
  ASSERT_EQ(world->Routines().RunningCount(), 0u);
  // Counting begins before the second start, so the coroutine's own frame is included as well as
  // the steps.
  const allocation_count::Since counted;
  Start(owner, StepsFor(&steps, 2));
  Frames(4);
  EXPECT_EQ(steps, 4);
  EXPECT_EQ(world->Routines().RunningCount(), 0u);
  EXPECT_EQ(counted.Taken().count, 0u);
}

// Refusal comes before the body is entered: not even the first step, which normally runs inside
// Start, takes place.
TEST_F(RoutineTest, StartOnAnInactiveObjectIsRefused) {
  int steps = 0;
  engine::GameObject& a = Make("sleeper");
  a.SetActive(false);
  auto handle = Start(a, FrameByFrame(&steps));
  EXPECT_EQ(steps, 0);
  EXPECT_FALSE(handle.IsRunning());
  EXPECT_TRUE(log->Contains(engine::LogLevel::Error, "Cannot start a routine on the inactive object 'sleeper'."));
}

}  // namespace
