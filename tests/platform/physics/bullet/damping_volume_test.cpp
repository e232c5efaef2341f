// Damping volumes: a dynamic body whose centre is inside an active one loses speed and spin at
// every substep; nothing else is touched. In a cup, that keeps a fast ball from popping back up
// off the floor it sank into.
#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

#include "platform/core/game_object.h"
#include "platform/physics/physics.h"
#include "support/physics_fixture.h"

namespace {

class DampingVolumeTest : public PhysicsFixture {
 protected:
  engine::DampingVolume& Volume(const glm::vec3& position, const glm::vec3& half, float damping) {
    engine::GameObject& object = Make("damping");
    object.GetTransform().SetPosition(position);
    auto* volume = object.AddComponent<engine::DampingVolume>();
    volume->SetBox(engine::BoxShape{half});
    volume->SetDamping(damping);
    return *volume;
  }
};

TEST_F(DampingVolumeTest, OnlyBodiesWhoseCentreIsInsideAnActiveVolumeSlowDown) {
  world->Physics().SetGravity(glm::vec3(0.0f));
  engine::DampingVolume& volume = Volume({0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f}, 3.0f);
  engine::GameObject& inside = Ball({-0.5f, 0.0f, 0.0f});
  engine::GameObject& outside = Ball({-0.5f, 3.0f, 0.0f});
  for (engine::GameObject* ball : {&inside, &outside}) {
    BodyOf(*ball).SetVelocity({0.1f, 0.0f, 0.0f});
    BodyOf(*ball).SetAngularVelocity({0.0f, 0.0f, 2.0f});
  }
  Frames(30);  // half a second
  const float kept = std::exp(-3.0f * 0.5f);
  EXPECT_NEAR(BodyOf(inside).Velocity().x, 0.1f * kept, 0.005f);
  EXPECT_NEAR(BodyOf(outside).Velocity().x, 0.1f, 1e-4f);
  // Both spins also wear off by the bodies' own angular damping.
  EXPECT_NEAR(BodyOf(inside).AngularVelocity().z, BodyOf(outside).AngularVelocity().z * kept, 0.05f);

  const float before = BodyOf(inside).Velocity().x;
  volume.GetGameObject().SetActive(false);
  Frames(30);
  EXPECT_NEAR(BodyOf(inside).Velocity().x, before, 1e-4f) << "an inactive volume damps nothing";
}

// A ball that falls fast onto a cup's floor sinks into it within a substep and is pushed back out
// with speed of its own; in a damping volume it stays down.
TEST_F(DampingVolumeTest, AFastBallDroppedIntoACupWithOneStaysOnItsFloor) {
  struct Case {
    float damping;
    float mostRise;  // above its lowest point, after it first touched the floor
  };
  float undamped = 0.0f;
  for (const Case c : {Case{0.0f, 1.0f}, Case{20.0f, 0.02f}}) {
    SCOPED_TRACE(c.damping);
    const glm::vec3 at{4.0f * c.damping, 0.0f, 0.0f};
    MakeCup(at, 0.42f, 0.7f, 0.04f);
    if (c.damping > 0.0f) Volume(at + glm::vec3(0.0f, 0.4f, 0.0f), {0.38f, 0.32f, 0.38f}, c.damping);
    engine::GameObject& ball = Ball(at + glm::vec3(0.0f, 0.6f, 0.0f), 0.15f, 0.5f);
    BodyOf(ball).SetVelocity({0.0f, -12.0f, 0.0f});
    float lowest = 1e9f, rise = 0.0f;
    for (int frame = 0; frame < 60; ++frame) {
      Frames(1);
      const float y = PositionOf(ball).y;
      lowest = std::min(lowest, y);
      rise = std::max(rise, y - lowest);
    }
    EXPECT_LT(lowest, 0.25f) << "it reached the floor";
    EXPECT_LE(rise, c.mostRise);
    if (c.damping == 0.0f) undamped = rise;
  }
  EXPECT_GT(undamped, 0.05f) << "without the volume the floor throws it back up";
}

}  // namespace
