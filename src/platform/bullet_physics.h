#pragma once
// The physics backend on Bullet. Each fixed step it brings the scene's colliders and bodies into
// a Bullet world, solves the rig (IK chains before the substeps, ropes inside them, ragdoll joints
// as constraints), simulates a fixed number of substeps, writes dynamic bodies back to their
// transforms, and hands out the trigger entries found on the way.
//
// What it does with the scene:
//   - a rigid body and the solid colliders on it and its descendants are one Bullet body; a
//     collider without a body is static; every trigger collider is a collision object of its own
//     that never pushes anything;
//   - kinematic bodies (and triggers on them) follow their transforms, swept across the substeps
//     so that a fast hand pushes what it passes; a move of more than kTeleportDistance in one step
//     is a jump, and pushes nothing;
//   - a dynamic body whose transform the game moved is moved there, keeping its velocity;
//   - a body leaves the simulation with its last collider (disabled, or its object inactive) and
//     comes back at rest;
//   - triggers see dynamic and kinematic bodies, and triggers on bodies also see static colliders;
//     an entry counts real penetration, once per (trigger object, other object) while they overlap;
//   - materials combine by averaging friction and bounciness; colliders without a body have
//     friction 0.6 and no bounce.
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/physics.h"

namespace engine {

struct BulletPhysicsSettings {
  // Substeps per fixed step. At a 60 Hz step a 0.1-thick kinematic paddle at 15-30 u/s hit a
  // resting ball of radius 0.1 in 7 of 20 trials with 1 substep, 16 with 2, and all 20 with 4
  // (and 8); CCD alone keeps small fast balls out of thin walls at any count.
  int substeps = 4;
  // Constraint passes of the rope solver per substep. Tethers keep a hanging load within 1% of
  // the ropes' length at any count; while a rope reels in, at 4 substeps, 2 passes let it run 8%
  // long, 12 passes 4%, 60 passes 1.5%.
  int ropeIterations = 12;
};

class BulletPhysicsBackend final : public PhysicsBackend {
 public:
  explicit BulletPhysicsBackend(BulletPhysicsSettings settings = {});
  ~BulletPhysicsBackend() override;
  BulletPhysicsBackend(const BulletPhysicsBackend&) = delete;
  BulletPhysicsBackend& operator=(const BulletPhysicsBackend&) = delete;

  void Step(PhysicsWorld& world, float dt, std::vector<TriggerEntry>& entries) override;
  std::optional<RaycastHit> Raycast(const PhysicsWorld& world, const Ray& ray, float maxDistance,
                                    bool hitTriggers) override;
  void Reset() override;

  const BulletPhysicsSettings& Settings() const { return _settings; }

  // For tests and tools: whether the simulation holds this body now, and whether it sleeps.
  bool IsSimulated(const RigidBody& body) const;
  bool IsSleeping(const RigidBody& body) const;
  // Collision objects in the Bullet world.
  int ObjectCount() const;

  struct State;

 private:
  BulletPhysicsSettings _settings;
  std::unique_ptr<State> _state;
};

}  // namespace engine
