// Ray casts against the simulated scene, and pointer presses cast through it.
#include <gtest/gtest.h>

#include "support/physics_fixture.h"

namespace {

using engine::Collider;
using engine::Ray;

class PressCounter final : public engine::Component {
 public:
  int presses = 0;

 protected:
  void OnPointerDown() override { ++presses; }
};

// Casts every screen point straight down the z axis through (x, y) = screen / 100.
class StraightRaycaster final : public engine::PointerRaycaster {
 public:
  std::optional<Ray> ScreenPointToRay(const glm::vec2& screen) const override {
    // Screen point {100, 100} becomes a ray from (1, 1, -10), which passes beside the ball and
    // meets the wall; {0, 0} runs along the middle of the row.
    return Ray{glm::vec3(screen / 100.0f, -10.0f), {0.0f, 0.0f, 1.0f}};
  }
};

class PhysicsRaycastTest : public PhysicsFixture {
 protected:
  // Along +z from z = -10: a trigger at z = -2, a ball at z = 0, a wall at z = 2.
  void BuildRow() {
    // The near surfaces give the distances expected from z = -10: the trigger's at -2 - 0.5 = -2.5
    // gives 7.5, the ball's at -0.25 gives 9.75, the wall's at 2 - 0.1 = 1.9 gives 11.9.
    trigger = &Box({0.0f, 0.0f, -2.0f}, glm::vec3(0.5f), glm::quat(1.0f, 0.0f, 0.0f, 0.0f), true);
    ball = Ball({0.0f, 0.0f, 0.0f}, 0.25f).GetComponent<Collider>();
    // Kinematic, so gravity does not pull it out of the row in the tests that run frames.
    ball->AttachedRigidBody()->SetKinematic(true);
    wall = &Box({0.0f, 0.0f, 2.0f}, {2.0f, 2.0f, 0.1f});
  }

  Collider* trigger = nullptr;
  Collider* ball = nullptr;
  Collider* wall = nullptr;
};

TEST_F(PhysicsRaycastTest, HitsTheFirstColliderWithinReach) {
  BuildRow();
  struct Row {
    const char* what;
    Ray ray;
    float maxDistance;
    bool triggers;
    Collider* expected;
    float distance;
  };
  // The second row's direction has length 3 and still expects 7.5: distances are in world units,
  // not multiples of the direction. In the fourth, a reach of 9 ends short of the ball's surface
  // at 9.75.
  const Row rows[] = {
      {"skips the trigger, hits the ball", {{0, 0, -10}, {0, 0, 1}}, 100.0f, false, ball, 9.75f},
      {"hits the trigger when asked", {{0, 0, -10}, {0, 0, 3}}, 100.0f, true, trigger, 7.5f},
      {"beside the ball, hits the wall", {{1, 1, -10}, {0, 0, 1}}, 100.0f, false, wall, 11.9f},
      {"the ball is beyond reach", {{0, 0, -10}, {0, 0, 1}}, 9.0f, false, nullptr, 0.0f},
      {"from inside the ball, the wall", {{0, 0, 0}, {0, 0, 1}}, 100.0f, false, wall, 1.9f},
      {"pointing away", {{0, 0, -10}, {0, 0, -1}}, 100.0f, true, nullptr, 0.0f},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const auto hit = world->Physics().Raycast(row.ray, row.maxDistance, row.triggers);
    ASSERT_EQ(hit.has_value(), row.expected != nullptr);
    if (!hit) continue;
    EXPECT_EQ(hit->collider.Get(), row.expected);
    EXPECT_NEAR(hit->distance, row.distance, 1e-3f);
    EXPECT_NEAR(glm::length(hit->point - (row.ray.origin + glm::normalize(row.ray.direction) * row.distance)), 0.0f, 1e-3f);
    // Holds for each hit in the table: those rays travel along +z and meet either a flat face or
    // the ball's nearest point head on.
    EXPECT_NEAR(hit->normal.z, -1.0f, 1e-3f);
  }
}

TEST_F(PhysicsRaycastTest, SeesWhatTheGameChangedSinceTheLastStep) {
  BuildRow();
  Frames(1);
  // No frame runs between these two changes and the casts, so the casts themselves must pick them
  // up. The ball's near surface is now at 0.75, hence 10.75.
  ball->GetTransform().SetPosition({0.0f, 0.0f, 1.0f});
  wall->SetEnabled(false);
  const auto hit = world->Physics().Raycast({{0, 0, -10}, {0, 0, 1}}, 100.0f, false);
  ASSERT_TRUE(hit.has_value());
  EXPECT_EQ(hit->collider.Get(), ball);
  EXPECT_NEAR(hit->distance, 10.75f, 1e-3f);
  // At (1, 1) only the wall was in the way, so disabling it leaves nothing to hit.
  EXPECT_FALSE(world->Physics().Raycast({{1, 1, -10}, {0, 0, 1}}, 100.0f, false).has_value());
}

TEST_F(PhysicsRaycastTest, CompoundHitNamesTheColliderOfThePartHit) {
  engine::GameObject& body = Make("body");
  body.AddComponent<engine::RigidBody>()->SetKinematic(true);
  std::vector<Collider*> parts;
  for (float x : {-1.0f, 1.0f}) {
    // The parts have colliders but no body of their own, so both belong to the parent's body.
    engine::GameObject& part = Make("part", &body.GetTransform());
    part.GetTransform().SetLocalPosition({x, 0.0f, 0.0f});
    parts.push_back(part.AddComponent<Collider>());
    parts.back()->SetShape(engine::SphereShape{0.3f});
  }
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const float x = i == 0 ? -1.0f : 1.0f;
    const auto hit = world->Physics().Raycast({{x, 0, -5}, {0, 0, 1}}, 10.0f, false);
    ASSERT_TRUE(hit.has_value());
    EXPECT_EQ(hit->collider.Get(), parts[i]);
  }
}

TEST_F(PhysicsRaycastTest, PointerPressReachesTheObjectUnderIt) {
  BuildRow();
  auto* onBall = ball->GetGameObject().AddComponent<PressCounter>();
  auto* onWall = wall->GetGameObject().AddComponent<PressCounter>();
  auto* onTrigger = trigger->GetGameObject().AddComponent<PressCounter>();
  world->Physics().SetPointerRaycaster(std::make_unique<StraightRaycaster>());
  world->Input().QueuePress({0.0f, 0.0f});
  world->Input().QueueRelease();
  Frames(1);
  EXPECT_EQ(onBall->presses, 1);
  world->Input().QueuePress({100.0f, 100.0f});
  Frames(1);
  EXPECT_EQ(onWall->presses, 1);
  // The trigger comes first on the ray through {0, 0}, yet the press went past it to the ball.
  EXPECT_EQ(onTrigger->presses, 0);
  EXPECT_EQ(onBall->presses, 1);
}

}  // namespace
