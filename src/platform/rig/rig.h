#pragma once
// The character's rig as the game drives it: ropes with a rest length, a cursor that changes a
// rope's length, attachments that bind a rope's particles to an object, IK chains that reach for
// a target, and the switch to ragdoll. These hold the state the simulation reads: IK chains are
// solved by the engine (ik_solver.h), ropes and ragdolls by the physics backend.
#include <cstdint>
#include <vector>

#include <glm/glm.hpp>

#include "platform/core/component.h"
#include "platform/core/transform.h"

namespace engine {

class RigidBody;

class Rope final : public Component {
 public:
  float RestLength() const { return _restLength; }
  void SetRestLength(float length);
  int ParticleCount() const { return _particleCount; }
  void SetParticleCount(int count) { _particleCount = count < 2 ? 2 : count; }
  // The whole rope's mass, shared evenly by its particles.
  float Mass() const { return _mass; }
  void SetMass(float mass) { _mass = mass > 1e-4f ? mass : 1e-4f; }
  // How fast a new rest length is reeled in or out, in units per second: a sudden change
  // would fling whatever the rope holds.
  float ReelSpeed() const { return _reelSpeed; }
  void SetReelSpeed(float speed) { _reelSpeed = speed > 0.0f ? speed : 0.0f; }

  // Written by the simulation: the particles' world positions, first to last (empty until the
  // rope has been simulated), and the length the rope has reeled to so far.
  const std::vector<glm::vec3>& Particles() const { return _particles; }
  // Written in place: the rope keeps its buffer from step to step.
  void SetParticles(const std::vector<glm::vec3>& particles) { _particles.assign(particles.begin(), particles.end()); }
  float ReeledLength() const { return _reeledLength; }
  void SetReeledLength(float length) { _reeledLength = length; }

 protected:
  void OnCreate() override;
  void OnDestroy() override;

 private:
  float _restLength = 1.0f;
  int _particleCount = 20;
  float _mass = 0.2f;
  float _reelSpeed = 5.0f;
  float _reeledLength = 0.0f;
  std::vector<glm::vec3> _particles;
};

// Changes the length of the rope on its own object.
class RopeCursor final : public Component {
 public:
  // A rope cannot be shorter than nothing: lengths below 0 become 0.
  void ChangeLength(float length);
};

// Binds particles of a rope to a target object while enabled.
class ParticleAttachment final : public Component {
 public:
  bool Enabled() const { return _enabled; }
  void SetEnabled(bool enabled) { _enabled = enabled; }
  Rope* GetRope() const { return _rope.Get(); }
  void SetRope(Rope* rope) { _rope = Ref<Rope>(rope); }
  Transform* Target() const { return _target.Get(); }
  void SetTarget(Transform* target) { _target = Ref<Transform>(target); }
  // Which particles it holds: 0 is the rope's first, -1 its last.
  const std::vector<int>& Particles() const { return _particles; }
  void SetParticles(std::vector<int> particles) { _particles = std::move(particles); }
  // The dynamic body the held particles pull on (the target's own or its nearest ancestor's),
  // or null when the target is pinned in place: no body, or a kinematic one.
  RigidBody* PulledBody() const;

 protected:
  void OnCreate() override;
  void OnDestroy() override;

 private:
  bool _enabled = true;
  Ref<Rope> _rope;
  Ref<Transform> _target;
  std::vector<int> _particles{-1};
};

// A chain of joints whose end reaches for a target object (solved by FABRIK).
class IKChain final : public Component {
 public:
  Transform* Target() const { return _target.Get(); }
  void SetTarget(Transform* target) {
    _target = Ref<Transform>(target);
    ++_revision;
  }
  const std::vector<Ref<Transform>>& Joints() const { return _joints; }
  void SetJoints(std::vector<Ref<Transform>> joints) {
    _joints = std::move(joints);
    ++_revision;
  }
  float Tolerance() const { return _tolerance; }
  void SetTolerance(float tolerance) {
    _tolerance = tolerance;
    ++_revision;
  }
  int MaxIterations() const { return _maxIterations; }
  void SetMaxIterations(int iterations) {
    _maxIterations = iterations;
    ++_revision;
  }
  // Counts changes of any of the above, for a solver that keeps a chain at rest.
  std::uint64_t Revision() const { return _revision; }

 protected:
  void OnCreate() override;
  void OnDestroy() override;

 private:
  Ref<Transform> _target;
  std::vector<Ref<Transform>> _joints;
  float _tolerance = 1e-3f;
  int _maxIterations = 16;
  std::uint64_t _revision = 0;
};

// A joint between two limbs of a ragdoll. The pivot and axis are in the parent limb's local
// space; the child's side is taken from the pose in which the simulation first sees the rig.
struct RagdollJoint {
  enum class Kind { Hinge, ConeTwist };
  Kind kind = Kind::Hinge;
  Ref<GameObject> parent;
  Ref<GameObject> child;
  glm::vec3 pivot{0.0f};
  // A hinge turns about this axis; a cone twists about it and swings away from it.
  glm::vec3 axis{0.0f, 0.0f, 1.0f};
  // Hinge: the angle range, in radians.
  float lowLimit = -1.5f;
  float highLimit = 1.5f;
  // Cone twist: the largest swing away from the axis and the largest twist about it, in radians.
  float swingSpan = 0.8f;
  float twistSpan = 0.5f;
};

// Switched to ragdoll, the character's animation stops and its limbs are handed to physics.
// While standing, each limb's rigid body is kinematic and follows its transform; switched, the
// limbs keep the velocities they moved with and are held together by the joints.
class RagdollSwitcher final : public Component {
 public:
  bool IsRagdoll() const { return _ragdoll; }
  void SetRagdoll(bool ragdoll);
  int SwitchCount() const { return _switchCount; }
  const std::vector<Ref<GameObject>>& Limbs() const { return _limbs; }
  void SetLimbs(std::vector<Ref<GameObject>> limbs) { _limbs = std::move(limbs); }
  const std::vector<RagdollJoint>& Joints() const { return _joints; }
  void SetJoints(std::vector<RagdollJoint> joints) { _joints = std::move(joints); }

 protected:
  void OnCreate() override;
  void OnDestroy() override;

 private:
  bool _ragdoll = false;
  int _switchCount = 0;
  std::vector<Ref<GameObject>> _limbs;
  std::vector<RagdollJoint> _joints;
};

// Every live rig component in creation order, for the simulation behind them. Raw pointers: a
// pooled instance keeps its components under a new identity, and each entry goes only when its
// component is destroyed.
struct RigRegistry {
  static const std::vector<Rope*>& Ropes();
  static const std::vector<ParticleAttachment*>& Attachments();
  static const std::vector<IKChain*>& Chains();
  static const std::vector<RagdollSwitcher*>& Ragdolls();
};

}  // namespace engine
