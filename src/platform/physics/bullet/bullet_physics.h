#pragma once
// The physics backend on Bullet. Each fixed step it brings the scene's colliders and bodies into
// a Bullet world, steps the rig (the engine's IK before the substeps, ropes inside them, ragdoll
// joints as constraints), simulates a fixed number of substeps, writes dynamic bodies back to
// their transforms, and hands out the trigger entries found on the way. No Bullet type shows
// here: the world itself is in bullet_world.h, which only the backend can include.
//
// What it does with the scene:
//   - a rigid body and the solid colliders on it and its descendants are one Bullet body; a
//     collider without a body is static; every trigger collider is a collision object of its own
//     that never pushes anything;
//   - kinematic bodies (and triggers on them) follow their transforms, swept across the substeps
//     so that a fast hand pushes what it passes; a jump pushes nothing (see below);
//   - a dynamic body whose transform the game moved is moved there, keeping its velocity;
//   - a body leaves the simulation with its last collider (disabled, or its object inactive) and
//     comes back at rest;
//   - triggers see dynamic and kinematic bodies, and triggers on bodies also see static colliders;
//     an entry counts real penetration, once per (trigger object, other object) while they overlap;
//   - two solid objects that begin to touch (one of them a body) are a contact, once per pair
//     while they stay within 1 cm of each other, with the impulse of the step it began in;
//   - materials combine by averaging friction, bounciness, rolling and spinning friction;
//     colliders without a body have friction 0.6 and no bounce, rolling or spinning friction;
//   - a dynamic body at rest sleeps (Bullet's thresholds) and wakes when touched or moved;
//   - ropes that pull on a dynamic body step with every substep, coupled to it; ropes that only
//     hang between pinned ends step once per fixed step;
//   - a kinematic move of more than 2 units in one step (kTeleportDistance), or a switch to
//     kinematic, is a jump.
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/physics/physics.h"

namespace engine {

namespace bullet {
struct World;
}

struct BulletPhysicsSettings {
  // Substeps per fixed step. At a 60 Hz step a 0.1-thick kinematic paddle at 15-30 u/s hit a
  // resting ball of radius 0.1 in 8 of 20 trials with 1 substep, 16 with 2, all 20 with 4 and 8.
  // A ball of radius 0.05 at 10-60 u/s passed a 0.02 wall in 24, 16, 10 and 4 of 30 trials at
  // 1, 2, 4 and 8 substeps without CCD, and in none with it.
  int substeps = 4;
  // Constraint passes of the rope solver per rope step while a rope reels in or out (or is still
  // stretched from it, half a percent over its length). While the
  // ropes reel a load in at 5 u/s (4 substeps), 2 passes let them run 11% long, 12 passes 5%,
  // 60 passes 2%.
  int ropeIterations = 12;
  // Passes while no rope of a step reels: a hanging rope needs few, and one stretched past the
  // slack by a shove gets all of them until it is back.
  int ropeHangingIterations = 2;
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
  void TakeContacts(std::vector<Contact>& out) override;

  const BulletPhysicsSettings& Settings() const { return _settings; }

  // For tests and tools: whether the simulation holds this body now, and whether it sleeps.
  bool IsSimulated(const RigidBody& body) const;
  bool IsSleeping(const RigidBody& body) const;
  // Collision objects in the Bullet world.
  int ObjectCount() const;

 private:
  BulletPhysicsSettings _settings;
  std::unique_ptr<bullet::World> _world;
};

}  // namespace engine
