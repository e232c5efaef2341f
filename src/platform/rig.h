#pragma once
// The character's rig as the game drives it: ropes with a rest length, a cursor that changes a
// rope's length, attachments that bind a rope's particles to an object, IK chains that reach for
// a target, and the switch to ragdoll. The simulation behind them is a backend's; these hold the
// state it reads.
#include <vector>

#include "platform/component.h"
#include "platform/transform.h"

namespace engine {

class Rope final : public Component {
 public:
  float RestLength() const { return _restLength; }
  void SetRestLength(float length);
  int ParticleCount() const { return _particleCount; }
  void SetParticleCount(int count) { _particleCount = count < 2 ? 2 : count; }

 private:
  float _restLength = 1.0f;
  int _particleCount = 20;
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
  void SetTarget(Transform* target) { _target = Ref<Transform>(target); }
  const std::vector<Ref<Transform>>& Joints() const { return _joints; }
  void SetJoints(std::vector<Ref<Transform>> joints) { _joints = std::move(joints); }
  float Tolerance() const { return _tolerance; }
  void SetTolerance(float tolerance) { _tolerance = tolerance; }
  int MaxIterations() const { return _maxIterations; }
  void SetMaxIterations(int iterations) { _maxIterations = iterations; }

 private:
  Ref<Transform> _target;
  std::vector<Ref<Transform>> _joints;
  float _tolerance = 1e-3f;
  int _maxIterations = 16;
};

// Switched to ragdoll, the character's animation stops and its limbs are handed to physics.
class RagdollSwitcher final : public Component {
 public:
  bool IsRagdoll() const { return _ragdoll; }
  void SetRagdoll(bool ragdoll);
  int SwitchCount() const { return _switchCount; }
  const std::vector<Ref<GameObject>>& Limbs() const { return _limbs; }
  void SetLimbs(std::vector<Ref<GameObject>> limbs) { _limbs = std::move(limbs); }

 private:
  bool _ragdoll = false;
  int _switchCount = 0;
  std::vector<Ref<GameObject>> _limbs;
};

}  // namespace engine
