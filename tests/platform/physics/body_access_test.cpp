// The backend's side of a rigid body: what the game changed is handed over once, and what the
// backend writes back does not count as the game's.
#include <gtest/gtest.h>

#include "platform/core/game_object.h"
#include "platform/physics/body_access.h"
#include "support/engine_fixture.h"

namespace {

using engine::RigidBodyAccess;

class BodyAccessTest : public EngineFixture {
 protected:
  engine::RigidBody& NewBody() { return *Make("body").AddComponent<engine::RigidBody>(); }
};

TEST_F(BodyAccessTest, GameChangesAreConsumedOnce) {
  engine::RigidBody& body = NewBody();
  // The mass of 2 must not show in the totals below: forces are handed over as given, not divided
  // by it.
  body.SetMass(2.0f);
  body.AddForce({1.0f, 0.0f, 0.0f});
  body.AddForce({0.0f, 2.0f, 0.0f});
  // Sums are kept per mode. The two plain forces add up to (1, 2, 0), this acceleration stays
  // apart as (0, 0, 3), and the impulse goes into the velocity, so its 4 appears in neither sum.
  body.AddForce({0.0f, 0.0f, 3.0f}, engine::ForceMode::Acceleration);
  body.AddForce({0.0f, 0.0f, 4.0f}, engine::ForceMode::Impulse);
  EXPECT_TRUE(RigidBodyAccess::ConsumeVelocityDirty(body)) << "an impulse sets the velocity";
  EXPECT_FALSE(RigidBodyAccess::ConsumeVelocityDirty(body));
  EXPECT_EQ(RigidBodyAccess::ConsumePendingForce(body), glm::vec3(1.0f, 2.0f, 0.0f));
  // The first call emptied the sum; a backend that got it again would apply the same force in the
  // next step too.
  EXPECT_EQ(RigidBodyAccess::ConsumePendingForce(body), glm::vec3(0.0f));
  EXPECT_EQ(RigidBodyAccess::ConsumePendingAcceleration(body), glm::vec3(0.0f, 0.0f, 3.0f));
  EXPECT_EQ(RigidBodyAccess::ConsumePendingAcceleration(body), glm::vec3(0.0f));
}

TEST_F(BodyAccessTest, WrittenBackVelocityIsNotTheGamesAndNeedsNoRebuild) {
  engine::RigidBody& body = NewBody();
  const std::uint32_t revision = RigidBodyAccess::Revision(body);
  RigidBodyAccess::WriteBackVelocity(body, {0.0f, -1.0f, 0.0f}, {0.0f, 0.0f, 2.0f});
  EXPECT_EQ(body.Velocity(), glm::vec3(0.0f, -1.0f, 0.0f));
  EXPECT_EQ(body.AngularVelocity(), glm::vec3(0.0f, 0.0f, 2.0f));
  // Has to be checked before the SetVelocity below, which is a change by the game and would set
  // the flag itself.
  EXPECT_FALSE(RigidBodyAccess::ConsumeVelocityDirty(body));
  body.SetVelocity({1.0f, 0.0f, 0.0f});
  EXPECT_EQ(RigidBodyAccess::Revision(body), revision) << "velocities are applied, not rebuilt";

  const struct {
    const char* name;
    // A plain function pointer is enough, since none of the lambdas captures anything.
    void (*change)(engine::RigidBody&);
  } rebuilds[] = {
      {"mass", [](engine::RigidBody& b) { b.SetMass(3.0f); }},
      {"kinematic", [](engine::RigidBody& b) { b.SetKinematic(!b.IsKinematic()); }},
      {"gravity", [](engine::RigidBody& b) { b.SetUseGravity(!b.UseGravity()); }},
      {"bounciness", [](engine::RigidBody& b) { b.SetBounciness(0.5f); }},
      {"friction", [](engine::RigidBody& b) { b.SetFriction(0.1f); }},
      {"linear damping", [](engine::RigidBody& b) { b.SetLinearDamping(0.2f); }},
      {"angular damping", [](engine::RigidBody& b) { b.SetAngularDamping(0.3f); }},
  };
  for (const auto& r : rebuilds) {
    // Read again for each case, because one body goes through the whole table and keeps the
    // earlier changes. The two switches are flipped rather than set, so they really change
    // whatever the default is.
    const std::uint32_t before = RigidBodyAccess::Revision(body);
    r.change(body);
    EXPECT_NE(RigidBodyAccess::Revision(body), before) << r.name;
  }
}

}  // namespace
