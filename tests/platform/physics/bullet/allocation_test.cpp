// Balls that wait out of play (a pool's) and then come in, all at once, more than the world has
// held before: neither bringing them in nor their falling into cups and onto one another takes
// memory from the heap. A fresh backend each time, so that nothing is left from an earlier test's
// world.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/allocation_count.h"
#include "support/physics_fixture.h"

namespace {

using engine::GameObject;

struct WaitingCase {
  const char* name;
  int balls;
  bool triggerOnBall;  // a child trigger rides on each ball, as the game's do
  bool compoundBall;   // each ball is two spheres in one collider
};

class PhysicsAllocationTest : public PhysicsFixture, public testing::WithParamInterface<WaitingCase> {
 protected:
  // A floor, two cups and the waiting balls above them, inactive; the world has stepped once.
  void SetUp() override {
    const WaitingCase& c = GetParam();
    Floor();
    // The counters' own lists are the test's, not the world's.
    for (const float x : {-0.5f, 0.5f}) MakeCup({x, 0.0f, 0.0f}).counter->others.reserve(64);
    for (int i = 0; i < c.balls; ++i) {
      const float x = (i % 2 == 0 ? -0.5f : 0.5f) + 0.05f * static_cast<float>(i % 3);
      GameObject& ball = Ball({x, 1.0f + 0.25f * static_cast<float>(i), 0.02f * static_cast<float>(i % 4)}, 0.08f);
      if (c.compoundBall) {
        engine::CompoundShape pair;
        pair.children.push_back({engine::SphereShape{0.06f}, {-0.03f, 0.0f, 0.0f}});
        pair.children.push_back({engine::SphereShape{0.06f}, {0.03f, 0.0f, 0.0f}});
        ball.GetComponent<engine::Collider>()->SetShape(pair);
      }
      if (c.triggerOnBall) {
        GameObject& sensor = Make("sensor", &ball.GetTransform());
        auto* trigger = sensor.AddComponent<engine::Collider>();
        trigger->SetShape(engine::SphereShape{0.1f});
        trigger->SetTrigger(true);
      }
      ball.SetActive(false);
      waiting.push_back(&ball);
    }
    Frames(2);
  }

  void BringAllIn() {
    for (GameObject* ball : waiting) ball->SetActive(true);
  }

  std::vector<GameObject*> waiting;
};

// Off while the step that brings them in still grows the solver's island lists (Bullet keeps them
// out of reach) by one or two blocks.
TEST_P(PhysicsAllocationTest, DISABLED_WaitingBallsComeIntoPlayTogetherWithoutAllocating) {
  BringAllIn();
  const allocation_count::Since counted;
  Frames(1);
  const allocation_count::Tally taken = counted.Taken();
  EXPECT_EQ(taken.count, 0u) << taken.bytes << " bytes";
  EXPECT_EQ(bullet->ObjectCount(), 3 + GetParam().balls * (GetParam().triggerOnBall ? 2 : 1) + 2) << "all came in";
}

// Off while the first touches of compound pairs still take blocks for Bullet's pair algorithms
// (their child lists, manifold lists and pair caches) beyond those any earlier world gave back.
TEST_P(PhysicsAllocationTest, DISABLED_BallsFallingIntoCupsAndOntoEachOtherAllocateNothing) {
  BringAllIn();
  Frames(1);
  allocation_count::Tally total;
  int firstAllocating = -1;
  for (int i = 0; i < 4 * 60; ++i) {
    const allocation_count::Since counted;
      Frames(1);
    const allocation_count::Tally taken = counted.Taken();
    if (taken.count > 0 && firstAllocating < 0) firstAllocating = i;
    total.count += taken.count;
    total.bytes += taken.bytes;
  }
  EXPECT_EQ(total.count, 0u) << total.bytes << " bytes; the first in frame " << firstAllocating;
  int resting = 0;
  for (GameObject* ball : waiting) resting += PositionOf(*ball).y < 0.7f ? 1 : 0;
  EXPECT_EQ(resting, GetParam().balls) << "every ball fell into a cup or onto the floor";
}

const WaitingCase kCases[] = {
    {"TwentyBalls", 20, false, false},
    {"BallsWithRidingTriggers", 16, true, false},
    {"CompoundBalls", 12, false, true},
};

INSTANTIATE_TEST_SUITE_P(Waiting, PhysicsAllocationTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<WaitingCase>& param) { return std::string(param.param.name); });

}  // namespace
