#pragma once
// The side of a rigid body that only a physics backend sees: what the game changed since the
// backend last looked, and the velocity the simulation ends a step with. Game code sets
// velocities and forces through RigidBody and never includes this.
#include <cstdint>

#include <glm/glm.hpp>

#include "platform/physics/physics.h"

namespace engine {

struct RigidBodyAccess {
  // Changes with every setting that needs the simulated body rebuilt (mass, materials,
  // gravity, damping, kinematic).
  static std::uint32_t Revision(const RigidBody& body) { return body._revision; }

  // Whether the game set a velocity since the last call.
  static bool ConsumeVelocityDirty(RigidBody& body) {
    const bool dirty = body._velocityDirty;
    body._velocityDirty = false;
    return dirty;
  }
  // The forces and accelerations added since the last call, for the coming step.
  static glm::vec3 ConsumePendingForce(RigidBody& body) {
    const glm::vec3 force = body._pendingForce;
    body._pendingForce = glm::vec3(0.0f);
    return force;
  }
  static glm::vec3 ConsumePendingAcceleration(RigidBody& body) {
    const glm::vec3 acceleration = body._pendingAcceleration;
    body._pendingAcceleration = glm::vec3(0.0f);
    return acceleration;
  }

  // The simulated velocity, written back without counting as set by the game.
  static void WriteBackVelocity(RigidBody& body, const glm::vec3& linear, const glm::vec3& angular) {
    body._velocity = linear;
    body._angularVelocity = angular;
  }
};

}  // namespace engine
