/*
 * Keeps the engine's side of physics: the settings of bodies and colliders, the lists of colliders
 * and volumes, and the delivery of what a step finds to components and events. Setters of settings
 * raise revision counts, which LayoutRevision sums so that a backend can tell whether what it
 * built still holds. Colliders and volumes sign in to the current world on creation or pool reuse
 * and out on destruction, and are held by Ref, so a dead one reads as null. FixedStep runs the
 * backend, then delivers trigger entries, contacts and bodies that left play, in that order;
 * PointerPhase delivers presses.
 */
#include "platform/physics/physics.h"

#include <algorithm>
#include <atomic>

#include "platform/core/game_object.h"
#include "platform/core/scene.h"
#include "platform/core/object_pool.h"

namespace engine {
namespace {

// Settings of colliders and bodies, counted across every world: a change in another engine's world
// only makes a backend look again, never miss one.
std::atomic<std::uint64_t> gSettingsRevision{0};
// Counted on the collider or body itself and across every world.
void NoteSettingsChange(std::uint32_t& revision) {
  ++revision;
  // Relaxed order is enough, since the count is only compared for change and publishes no other
  // data.
  gSettingsRevision.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

void RigidBody::SetKinematic(bool kinematic) {
  // An unchanged value returns before the revision rises, so a backend is not made to look again
  // for nothing.
  if (_kinematic == kinematic) return;
  _kinematic = kinematic;
  NoteSettingsChange(_revision);
}

// Velocity is state, not a setting: it raises the dirty flag and leaves the revision alone, so
// launching a body does not change LayoutRevision.
void RigidBody::SetVelocity(const glm::vec3& velocity) {
  _velocity = velocity;
  _velocityDirty = true;
}

void RigidBody::SetAngularVelocity(const glm::vec3& velocity) {
  _angularVelocity = velocity;
  _velocityDirty = true;
}

void RigidBody::AddForce(const glm::vec3& force, ForceMode mode) {
  switch (mode) {
    case ForceMode::VelocityChange:
      SetVelocity(_velocity + force);
      break;
    case ForceMode::Impulse:
      // An impulse of 2 kg*m/s on a 0.5 kg body adds 4 m/s. A mass of zero or less adds nothing
      // rather than being divided by, though the velocity is still marked dirty.
      SetVelocity(_velocity + (_mass > 0.0f ? force / _mass : glm::vec3(0.0f)));
      break;
    case ForceMode::Force:
      // Forces given before a step are summed here; the velocity and its dirty flag stay as they
      // are.
      _pendingForce += force;
      break;
    case ForceMode::Acceleration:
      _pendingAcceleration += force;
      break;
  }
}

// Counts a change even when the value is the same, unlike SetKinematic; so do the setters below.
void RigidBody::SetMass(float mass) {
  _mass = mass;
  NoteSettingsChange(_revision);
}
void RigidBody::SetUseGravity(bool useGravity) {
  _useGravity = useGravity;
  NoteSettingsChange(_revision);
}
void RigidBody::SetBounciness(float bounciness) {
  _bounciness = bounciness;
  NoteSettingsChange(_revision);
}
void RigidBody::SetFriction(float friction) {
  _friction = friction;
  NoteSettingsChange(_revision);
}
void RigidBody::SetLinearDamping(float damping) {
  _linearDamping = damping;
  NoteSettingsChange(_revision);
}
void RigidBody::SetAngularDamping(float damping) {
  _angularDamping = damping;
  NoteSettingsChange(_revision);
}

void RigidBody::SetRollingFriction(float friction) {
  _rollingFriction = friction;
  NoteSettingsChange(_revision);
}
void RigidBody::SetSpinningFriction(float friction) {
  _spinningFriction = friction;
  NoteSettingsChange(_revision);
}

bool PlayVolume::Contains(const glm::vec3& world) const {
  const glm::vec3 local = GetTransform().InverseTransformPoint(world) - _box.center;
  // The faces count as inside: with a box centre at y 1 and a half extent of 0.5, local y 1.5 is
  // in and 1.6 is out.
  return glm::all(glm::lessThanEqual(glm::abs(local), _box.halfExtents));
}

void PlayVolume::OnCreate() { CurrentPhysics()._playVolumes.emplace_back(this); }
void PlayVolume::OnDestroy() {
  std::erase_if(CurrentPhysics()._playVolumes,
                [&](const Ref<PlayVolume>& r) { return r.Get() == nullptr || r.Get() == this; });
}
void PlayVolume::OnPoolReuse(const PoolRemap&) { CurrentPhysics()._playVolumes.emplace_back(this); }

bool DampingVolume::Contains(const glm::vec3& world) const {
  const glm::vec3 local = GetTransform().InverseTransformPoint(world) - _box.center;
  return glm::all(glm::lessThanEqual(glm::abs(local), _box.halfExtents));
}

void DampingVolume::OnCreate() { CurrentPhysics()._dampingVolumes.emplace_back(this); }
void DampingVolume::OnDestroy() {
  std::erase_if(CurrentPhysics()._dampingVolumes,
                [&](const Ref<DampingVolume>& r) { return r.Get() == nullptr || r.Get() == this; });
}
void DampingVolume::OnPoolReuse(const PoolRemap&) { CurrentPhysics()._dampingVolumes.emplace_back(this); }

void PhysicsWorld::ActiveDampingVolumes(std::vector<const DampingVolume*>& out) const {
  out.clear();
  // Dead refs are skipped here, not erased, as the method is const. The pointers handed out are
  // plain ones and hold only while the volumes live.
  for (const Ref<DampingVolume>& ref : _dampingVolumes)
    if (const DampingVolume* volume = ref.Get(); volume && volume->Damping() > 0.0f && volume->IsActiveAndEnabled())
      out.push_back(volume);
}

void Collider::SetEnabled(bool enabled) {
  if (_enabled == enabled) return;
  _enabled = enabled;
  NoteSettingsChange(_revision);
}

void Collider::SetTrigger(bool trigger) {
  if (_trigger == trigger) return;
  _trigger = trigger;
  NoteSettingsChange(_revision);
}

void Collider::SetShape(ColliderShape shape) {
  _shape = std::move(shape);
  NoteSettingsChange(_revision);
}

RigidBody* Collider::AttachedRigidBody() const {
  // Asked for every collider in every step: looked up again only when the hierarchy changed.
  const std::uint64_t now = GetGameObject().Scene().StructureRevision();
  // The stored revision starts at the largest value, so the first call looks the body up. A null
  // answer is kept too, and a collider without a body does not search again until the hierarchy
  // changes.
  if (_attachedAt != now) {
    _attached = GetComponentInParent<RigidBody>();
    _attachedAt = now;
  }
  return _attached;
}

bool Collider::IsSimulated() const { return _enabled && IsActiveAndEnabled(); }

void Collider::OnCreate() { CurrentPhysics().Add(*this); }
void Collider::OnDestroy() { CurrentPhysics().Remove(*this); }
void Collider::OnPoolReuse(const PoolRemap&) { CurrentPhysics().Add(*this); }

PhysicsWorld::PhysicsWorld() {
  // A step's entries, contacts and leavers are counted in tens: lists with room for hundreds do
  // not grow in play.
  constexpr std::size_t kStepRoom = 256;
  _stepEntries.reserve(kStepRoom);
  _stepContacts.reserve(kStepRoom);
  _outOfPlay.reserve(kStepRoom);
  _leaverScratch.volumes.reserve(kStepRoom);
  _leaverScratch.outside.reserve(kStepRoom);
  _leaverScratch.leavers.reserve(kStepRoom);
}

void PhysicsWorld::Add(Collider& collider) {
  _colliders.emplace_back(&collider);
  ++_collidersRevision;
}

void PhysicsWorld::Remove(Collider& collider) {
  // Erasing keeps the order of the rest, so the backend still meets colliders in creation order.
  std::erase_if(_colliders, [&](const Ref<Collider>& r) { return r.Get() == nullptr || r.Get() == &collider; });
  ++_collidersRevision;
}

std::uint64_t PhysicsWorld::LayoutRevision() const {
  if (_scene == nullptr) return ++_unattachedRevision;
  // Every count only grows, so the sum changes whenever one of them does.
  return _collidersRevision + gSettingsRevision.load(std::memory_order_relaxed) + _scene->StructureRevision() +
         _scene->ActivationRevision();
}

void PhysicsWorld::SetBackend(std::unique_ptr<PhysicsBackend> backend) { _backend = std::move(backend); }

void PhysicsWorld::SetPointerRaycaster(std::unique_ptr<PointerRaycaster> raycaster) {
  _raycaster = std::move(raycaster);
}

std::optional<RaycastHit> PhysicsWorld::Raycast(const Ray& ray, float maxDistance, bool hitTriggers) const {
  if (!_backend) return std::nullopt;
  return _backend->Raycast(*this, ray, maxDistance, hitTriggers);
}

void PhysicsWorld::QueueTriggerEntry(Collider& trigger, Collider& other) {
  // Held by Ref because either collider may be destroyed before the next step; FixedStep then
  // drops the entry.
  _queuedEntries.push_back({Ref<Collider>(&trigger), Ref<Collider>(&other)});
}

void PhysicsWorld::QueuePointerPress(Collider& collider) { _queuedPresses.emplace_back(&collider); }

void PhysicsWorld::DeliverTriggerEnter(Collider& trigger, Collider& other) {
  if (!trigger.IsSimulated() || !other.IsSimulated()) return;
  GameObject& owner = trigger.GetGameObject();
  // Only components present now; a handler may add more.
  const std::size_t count = owner.Components().size();
  // Goes by index and asks for the list again each time, because a handler that adds a component
  // may move the list's storage.
  for (std::size_t i = 0; i < count; ++i) {
    Component* c = owner.Components()[i].get();
    // Asked again before each component: once a handler disables the trigger or deactivates its
    // object, the remaining components are not called.
    if (trigger.IsSimulated()) ComponentCallbacks::TriggerEnter(*c, other);
  }
}

void PhysicsWorld::DeliverPointerPress(Collider& collider) {
  if (!collider.IsSimulated()) return;
  GameObject& owner = collider.GetGameObject();
  const std::size_t count = owner.Components().size();
  for (std::size_t i = 0; i < count; ++i) {
    Component* c = owner.Components()[i].get();
    // Here the object's activity decides: a handler that deactivates the object ends the delivery,
    // one that only disables the collider does not.
    if (owner.ActiveInHierarchy()) ComponentCallbacks::PointerDown(*c);
  }
}

void PhysicsWorld::FixedStep(float dt) {
  // A collider can only have gone if the layout changed.
  if (const std::uint64_t layout = LayoutRevision(); layout != _prunedAt) {
    std::erase_if(_colliders, [](const Ref<Collider>& r) { return r.Get() == nullptr; });
    _prunedAt = layout;
  }
  // The step's lists keep their buffers from step to step; taken out while in use.
  std::vector<TriggerEntry> entries = std::move(_stepEntries);
  entries.clear();
  if (_backend) _backend->Step(*this, dt, entries);
  entries.insert(entries.end(), _queuedEntries.begin(), _queuedEntries.end());
  // Emptied before delivery, so an entry queued by a handler below waits for the next step.
  _queuedEntries.clear();
  // Game logic runs after the step, never inside the backend's callbacks.
  for (auto& entry : entries) {
    Collider* trigger = entry.trigger.Get();
    Collider* other = entry.other.Get();
    if (trigger != nullptr && other != nullptr) DeliverTriggerEnter(*trigger, *other);
  }
  entries.clear();
  _stepEntries = std::move(entries);
  std::vector<Contact> contacts = std::move(_stepContacts);
  contacts.clear();
  if (_backend) _backend->TakeContacts(contacts);
  // Read after the trigger handlers have run, so a contact they queue is raised in this same step,
  // while one queued by a ContactBegan handler waits for the next.
  contacts.insert(contacts.end(), _queuedContacts.begin(), _queuedContacts.end());
  _queuedContacts.clear();
  for (const Contact& contact : contacts) ContactBegan.Raise(contact);
  contacts.clear();
  _stepContacts = std::move(contacts);
  ReportLeavers();
}

void PhysicsWorld::ReportLeavers() {
  std::erase_if(_playVolumes, [](const Ref<PlayVolume>& r) { return r.Get() == nullptr; });
  std::vector<PlayVolume*>& volumes = _leaverScratch.volumes;
  volumes.clear();
  for (const auto& ref : _playVolumes)
    if (ref->IsActiveAndEnabled()) volumes.push_back(ref.Get());
  if (volumes.empty()) {
    // With no active volume nothing counts as out of play, so bodies still outside when one
    // becomes active are reported afresh.
    _outOfPlay.clear();
    return;
  }
  std::vector<ObjectId>& outside = _leaverScratch.outside;
  std::vector<Ref<RigidBody>>& leavers = _leaverScratch.leavers;
  outside.clear();
  leavers.clear();
  for (const auto& ref : _colliders) {
    const Collider* collider = ref.Get();
    if (collider == nullptr || collider->IsTrigger() || !collider->IsSimulated()) continue;
    RigidBody* body = collider->AttachedRigidBody();
    if (body == nullptr || body->IsKinematic()) continue;
    const glm::vec3 centre = body->GetTransform().Position();
    if (std::any_of(volumes.begin(), volumes.end(), [&](const PlayVolume* v) { return v->Contains(centre); })) continue;
    const ObjectId id = body->Id();
    // A body with several colliders comes up once for each of them; only the first is taken.
    if (std::find(outside.begin(), outside.end(), id) != outside.end()) continue;
    outside.push_back(id);
    // Only a body absent from the last step's list is news. Outside in steps 1 and 2, inside in
    // step 3 and outside in step 4, it is reported in steps 1 and 4.
    if (std::find(_outOfPlay.begin(), _outOfPlay.end(), id) == _outOfPlay.end()) leavers.emplace_back(body);
  }
  // Stored before any event is raised, and the old list becomes the next step's scratch. The
  // events wait until the walk over the colliders is done, since a handler may add or destroy
  // some.
  std::swap(_outOfPlay, outside);
  for (const auto& ref : leavers)
    if (RigidBody* body = ref.Get()) BodyLeftPlay.Raise(*body);
}

void PhysicsWorld::PointerPhase(bool primaryPressed, const glm::vec2& pointer) {
  // Taken out, so that a press queued while these are delivered waits for the next frame; the
  // two lists keep their room, and a tap allocates nothing.
  std::vector<Ref<Collider>>& presses = _pressesNow;
  presses.clear();
  std::swap(presses, _queuedPresses);
  // A hit on the UI stops only the cast into the scene; queued presses are still delivered.
  const bool onUi = primaryPressed && _uiHitTest && _uiHitTest(pointer);
  if (primaryPressed && !onUi && _raycaster && _backend) {
    if (auto ray = _raycaster->ScreenPointToRay(pointer)) {
      // The cast press joins the end of the list, after the queued ones.
      if (auto hit = _backend->Raycast(*this, *ray, 1e6f, _pointerHitsTriggers)) presses.push_back(hit->collider);
    }
  }
  for (auto& ref : presses)
    if (Collider* c = ref.Get()) DeliverPointerPress(*c);
  presses.clear();
}

}  // namespace engine
