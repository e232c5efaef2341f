#pragma once
// Physics as the game sees it: rigid bodies, colliders, trigger entries and ray casts. The
// simulation itself is a backend behind PhysicsBackend; without one the engine still runs, bodies
// keep the velocities they are given, and tests deliver trigger entries and pointer presses.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "platform/core/component.h"
#include "platform/core/event.h"

namespace engine {

enum class ForceMode { Force, Acceleration, Impulse, VelocityChange };

class RigidBody final : public Component {
 public:
  static constexpr float kDefaultFriction = 0.6f;
  bool IsKinematic() const { return _kinematic; }
  // Kinematic bodies follow their transforms and push dynamic ones; physics no longer moves them.
  void SetKinematic(bool kinematic);

  glm::vec3 Velocity() const { return _velocity; }
  void SetVelocity(const glm::vec3& velocity);
  glm::vec3 AngularVelocity() const { return _angularVelocity; }
  void SetAngularVelocity(const glm::vec3& velocity);

  // VelocityChange and Impulse change the velocity at once (a sleeping body wakes); Force and
  // Acceleration act over the next fixed step.
  void AddForce(const glm::vec3& force, ForceMode mode = ForceMode::Force);

  float Mass() const { return _mass; }
  void SetMass(float mass);
  bool UseGravity() const { return _useGravity; }
  void SetUseGravity(bool useGravity);
  float Bounciness() const { return _bounciness; }
  void SetBounciness(float bounciness);
  float Friction() const { return _friction; }
  void SetFriction(float friction);
  float LinearDamping() const { return _linearDamping; }
  void SetLinearDamping(float damping);
  float AngularDamping() const { return _angularDamping; }
  void SetAngularDamping(float damping);
  // Resistance to rolling and to spinning in place: without them a ball on a flat floor rolls
  // and spins for ever and never comes to rest.
  float RollingFriction() const { return _rollingFriction; }
  void SetRollingFriction(float friction);
  float SpinningFriction() const { return _spinningFriction; }
  void SetSpinningFriction(float friction);

 private:
  // What only a backend reads and writes (platform/physics/body_access.h).
  friend struct RigidBodyAccess;

  bool _kinematic = false;
  glm::vec3 _velocity{0.0f};
  glm::vec3 _angularVelocity{0.0f};
  glm::vec3 _pendingForce{0.0f};
  glm::vec3 _pendingAcceleration{0.0f};
  float _mass = 1.0f;
  bool _useGravity = true;
  float _bounciness = 0.0f;
  float _friction = kDefaultFriction;
  float _linearDamping = 0.0f;
  float _angularDamping = 0.05f;
  float _rollingFriction = 0.0f;
  float _spinningFriction = 0.0f;
  bool _velocityDirty = false;
  std::uint32_t _revision = 0;
};

struct SphereShape {
  float radius = 0.5f;
  glm::vec3 center{0.0f};
};
struct BoxShape {
  glm::vec3 halfExtents{0.5f};
  glm::vec3 center{0.0f};
};
// A capsule along one local axis (0 x, 1 y, 2 z); height includes both caps.
struct CapsuleShape {
  float radius = 0.5f;
  float height = 2.0f;
  int axis = 1;
  glm::vec3 center{0.0f};
};
struct CompoundChild {
  std::variant<SphereShape, BoxShape, CapsuleShape> shape;
  glm::vec3 position{0.0f};
  glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
};
struct CompoundShape {
  std::vector<CompoundChild> children;
};
using ColliderShape = std::variant<SphereShape, BoxShape, CapsuleShape, CompoundShape>;

class Collider final : public Component {
 public:
  // A disabled collider leaves the simulation: it neither collides nor triggers.
  bool Enabled() const { return _enabled; }
  void SetEnabled(bool enabled);
  bool IsTrigger() const { return _trigger; }
  void SetTrigger(bool trigger);
  const ColliderShape& Shape() const { return _shape; }
  void SetShape(ColliderShape shape);

  // The body that moves this collider: on its object or the nearest ancestor.
  RigidBody* AttachedRigidBody() const;
  // Enabled, and on an object active in the hierarchy.
  bool IsSimulated() const;
  std::uint32_t Revision() const { return _revision; }

 protected:
  void OnCreate() override;
  void OnDestroy() override;
  // A reused pool instance has a new id: enter the world again under it.
  void OnPoolReuse(const PoolRemap& remap) override;

 private:
  bool _enabled = true;
  bool _trigger = false;
  // AttachedRigidBody's answer, and the scene's structure revision it was found at.
  mutable RigidBody* _attached = nullptr;
  mutable std::uint64_t _attachedAt = ~std::uint64_t{0};
  ColliderShape _shape = SphereShape{};
  std::uint32_t _revision = 0;
};

// The space in which dynamic bodies are in play: a box in its object's frame. A body whose centre
// is outside every active play volume of the scene is reported once, in the fixed step in which
// it is first found outside (PhysicsWorld::BodyLeftPlay); a scene without one reports nothing.
class PlayVolume final : public Component {
 public:
  const BoxShape& Box() const { return _box; }
  void SetBox(const BoxShape& box) { _box = box; }
  bool Contains(const glm::vec3& world) const;

 protected:
  void OnCreate() override;
  void OnDestroy() override;
  void OnPoolReuse(const PoolRemap& remap) override;

 private:
  BoxShape _box;
};

// Where dynamic bodies lose speed: a box in its object's frame. A body whose centre is inside an
// active one has its velocity and spin scaled by exp(-damping * h) at every substep h. A cup's
// inside is one: a fast ball that drops in settles there instead of popping back up off the
// floor (the solver pushes a ball that sank into a collider out with speed it did not have).
class DampingVolume final : public Component {
 public:
  const BoxShape& Box() const { return _box; }
  void SetBox(const BoxShape& box) { _box = box; }
  // Per second; 0 leaves bodies as they are.
  float Damping() const { return _damping; }
  void SetDamping(float damping) { _damping = damping; }
  bool Contains(const glm::vec3& world) const;

 protected:
  void OnCreate() override;
  void OnDestroy() override;
  void OnPoolReuse(const PoolRemap& remap) override;

 private:
  BoxShape _box;
  float _damping = 0.0f;
};

struct TriggerEntry {
  Ref<Collider> trigger;
  Ref<Collider> other;
};

// Two solid colliders that began to touch in a fixed step: reported once per pair of objects,
// again only after they have come apart.
struct Contact {
  Ref<Collider> a;
  Ref<Collider> b;
  glm::vec3 point{0.0f};   // world, where they touch
  glm::vec3 normal{0.0f};  // unit, from b toward a
  // How hard they met: the normal impulse between them over the fixed step in which they began
  // to touch, in newton-seconds (kg*m/s: a 0.5 kg ball stopped from 4 m/s takes 2). A graze is
  // near 0.
  float impulse = 0.0f;
};

struct Ray {
  glm::vec3 origin{0.0f};
  glm::vec3 direction{0.0f, 0.0f, 1.0f};
};

struct RaycastHit {
  Ref<Collider> collider;
  glm::vec3 point{0.0f};
  glm::vec3 normal{0.0f};
  float distance = 0.0f;
};

class PhysicsWorld;

// The simulation behind the engine. The engine calls Step once per fixed step.
class PhysicsBackend {
 public:
  virtual ~PhysicsBackend() = default;
  // Brings the world's colliders and bodies in (in the world's order, for determinism),
  // simulates `dt`, writes dynamic bodies' placements back to their transforms, and appends an
  // entry for each object that began to overlap a trigger during this step. It runs the rig's
  // IK (IKSolver, platform/rig/ik_solver.h) once, before it reads the bodies.
  virtual void Step(PhysicsWorld& world, float dt, std::vector<TriggerEntry>& entries) = 0;
  // The first collider along the ray within maxDistance.
  virtual std::optional<RaycastHit> Raycast(const PhysicsWorld& world, const Ray& ray, float maxDistance,
                                            bool hitTriggers) = 0;
  // Drops the simulated state; the next Step rebuilds it from the world.
  virtual void Reset() = 0;
  // Appends the contacts that began in the last Step, in the order they were found. A backend
  // that reports none need not say so.
  virtual void TakeContacts(std::vector<Contact>& out) { static_cast<void>(out); }
};

// Turns a screen position into a ray through the scene (the camera's business).
class PointerRaycaster {
 public:
  virtual ~PointerRaycaster() = default;
  virtual std::optional<Ray> ScreenPointToRay(const glm::vec2& screenPosition) const = 0;
};

// The engine side of physics: which colliders exist, in creation order, and the delivery of
// trigger entries and pointer presses to components.
class PhysicsWorld {
 public:
  PhysicsWorld();
  const std::vector<Ref<Collider>>& Colliders() const { return _colliders; }
  // Counts changes of which colliders and bodies take part and how they are set up: a collider
  // added or removed, an object activated, deactivated or torn down, the hierarchy changed, a
  // collider's or body's setting. What a backend builds from them holds while it stays.
  std::uint64_t LayoutRevision() const;
  // The scene whose objects the colliders are on, for the count above.
  void AttachScene(const Scene& scene) { _scene = &scene; }
  glm::vec3 Gravity() const { return _gravity; }
  void SetGravity(const glm::vec3& gravity) { _gravity = gravity; }

  void SetBackend(std::unique_ptr<PhysicsBackend> backend);
  PhysicsBackend* Backend() const { return _backend.get(); }
  void SetPointerRaycaster(std::unique_ptr<PointerRaycaster> raycaster);
  PointerRaycaster* Raycaster() const { return _raycaster.get(); }

  std::optional<RaycastHit> Raycast(const Ray& ray, float maxDistance, bool hitTriggers) const;
  // Whether a pointer press can land on a trigger collider; off by default.
  void SetPointerHitsTriggers(bool hits) { _pointerHitsTriggers = hits; }
  // Asked before a press is cast into the scene: true when the press lands on the UI drawn over
  // it (a button), which then takes it alone. Without one every press is cast.
  using UiHitTest = std::function<bool(const glm::vec2& screenPoint)>;
  void SetUiHitTest(UiHitTest hitTest) { _uiHitTest = std::move(hitTest); }

  // Entries and presses queued here are delivered in the next fixed step and the next pointer
  // phase, as if the backend had found them.
  void QueueTriggerEntry(Collider& trigger, Collider& other);
  void QueuePointerPress(Collider& collider);
  // Raised in the next fixed step, after the backend's own contacts.
  void QueueContact(const Contact& contact) { _queuedContacts.push_back(contact); }
  // Delivers at once, for tests that drive components directly.
  static void DeliverTriggerEnter(Collider& trigger, Collider& other);
  static void DeliverPointerPress(Collider& collider);

  // Puts the active damping volumes into `out` (emptied first), in creation order.
  void ActiveDampingVolumes(std::vector<const DampingVolume*>& out) const;

  // Raised after a fixed step for each dynamic body that has left every play volume.
  Event<RigidBody&> BodyLeftPlay;
  // Raised after a fixed step (after its trigger entries) for each contact that began in it. A
  // collider destroyed since reads as absent.
  Event<const Contact&> ContactBegan;

  // Engine phases.
  void FixedStep(float dt);
  void PointerPhase(bool primaryPressed, const glm::vec2& pointer);

 private:
  friend class Collider;
  friend class PlayVolume;
  friend class DampingVolume;
  void Add(Collider& collider);
  void Remove(Collider& collider);
  void ReportLeavers();

  std::vector<Ref<Collider>> _colliders;
  std::uint64_t _collidersRevision = 0;
  std::optional<std::uint64_t> _prunedAt;
  const Scene* _scene = nullptr;
  // Without a scene to ask, every count is a change.
  mutable std::uint64_t _unattachedRevision = 0;
  std::vector<Ref<PlayVolume>> _playVolumes;
  std::vector<Ref<DampingVolume>> _dampingVolumes;
  // Bodies found outside and reported, until they are back inside.
  std::vector<ObjectId> _outOfPlay;
  std::vector<TriggerEntry> _queuedEntries;
  std::vector<TriggerEntry> _stepEntries;
  std::vector<Contact> _queuedContacts;
  std::vector<Contact> _stepContacts;
  struct LeaverScratch {
    std::vector<PlayVolume*> volumes;
    std::vector<ObjectId> outside;
    std::vector<Ref<RigidBody>> leavers;
  } _leaverScratch;
  std::vector<Ref<Collider>> _queuedPresses;
  std::vector<Ref<Collider>> _pressesNow;
  std::unique_ptr<PhysicsBackend> _backend;
  std::unique_ptr<PointerRaycaster> _raycaster;
  UiHitTest _uiHitTest;
  glm::vec3 _gravity{0.0f, -9.81f, 0.0f};
  bool _pointerHitsTriggers = false;
};

// The running engine's world, where colliders and play volumes sign in. Defined with the engine
// (platform/engine/), which owns it and sits above physics; asserts that an engine is running.
PhysicsWorld& CurrentPhysics();

}  // namespace engine
