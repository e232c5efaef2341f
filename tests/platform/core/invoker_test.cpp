#include <vector>

#include <gmock/gmock.h>

#include "support/engine_fixture.h"

using ::testing::ElementsAre;

namespace {

// Starts its invocation during a frame, the way components do.
class Pulser final : public engine::Component {
 public:
  std::vector<std::uint64_t> frames;
  float delay = 0.0f;
  float interval = 0.4f;

 protected:
  void OnStart() override {
    engine::Engine::Current().Invocations().InvokeRepeating(*this, "Pulse", delay, interval, [this] {
      frames.push_back(engine::Time::FrameCount());
    });
  }
};

class InvokerTest : public EngineFixture {};

TEST_F(InvokerTest, FirstCallIsDueAtOnceThenEveryIntervalOnAFixedGrid) {
  auto* pulser = Make("o").AddComponent<Pulser>();
  Frames(73);
  // Started on frame 1: due that same frame, then every 0.4 s (24 frames).
  EXPECT_THAT(pulser->frames, ElementsAre(1, 25, 49, 73));
}

TEST_F(InvokerTest, FirstDelayAndQuarterSpeed) {
  world->SetTimeScale(0.25f);
  auto* pulser = Make("o").AddComponent<Pulser>();
  pulser->delay = 0.1f;
  pulser->interval = 0.1f;
  Frames(60);
  // 0.1 game seconds are 24 frames at a quarter of the speed.
  EXPECT_THAT(pulser->frames, ElementsAre(25, 49));
}

TEST_F(InvokerTest, CancelByNameAndOwnerDestruction) {
  auto* cancelled = Make("a").AddComponent<Pulser>();
  auto* destroyed = Make("b").AddComponent<Pulser>();
  Frames(2);
  world->Invocations().CancelInvoke(*cancelled, "Other");  // no such invocation: nothing happens
  EXPECT_TRUE(world->Invocations().IsInvoking(*cancelled, "Pulse"));
  world->Invocations().CancelInvoke(*cancelled, "Pulse");
  EXPECT_FALSE(world->Invocations().IsInvoking(*cancelled, "Pulse"));
  engine::Destroy(destroyed->GetGameObject());
  Frames(60);
  EXPECT_THAT(cancelled->frames, ElementsAre(1));
  EXPECT_EQ(world->Invocations().Count(), 0u);
}

TEST_F(InvokerTest, InactiveOwnerKeepsItsInvocation) {
  auto* pulser = Make("o").AddComponent<Pulser>();
  Frames(1);
  pulser->GetGameObject().SetActive(false);
  Frames(24);
  EXPECT_THAT(pulser->frames, ElementsAre(1, 25)) << "only cancelling or destruction ends it";
}

}  // namespace
