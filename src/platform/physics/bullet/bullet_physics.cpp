/*
 * Forwards the engine's physics calls to one Bullet world that it owns, and answers queries from
 * that world's actor table and the contacts its last step left.
 */
#include "platform/physics/bullet/bullet_physics.h"

#include "platform/physics/bullet/bullet_world.h"

namespace engine {

using bullet::KeyOf;

BulletPhysicsBackend::BulletPhysicsBackend(BulletPhysicsSettings settings)
    : _settings(settings), _world(std::make_unique<bullet::World>(settings)) {}

// Defaulted here because the header only declares World, and unique_ptr needs the whole type to
// delete it.
BulletPhysicsBackend::~BulletPhysicsBackend() = default;

void BulletPhysicsBackend::Step(PhysicsWorld& world, float dt, std::vector<TriggerEntry>& entries) {
  _world->Step(world, dt, entries);
}

std::optional<RaycastHit> BulletPhysicsBackend::Raycast(const PhysicsWorld& world, const Ray& ray, float maxDistance,
                                                        bool hitTriggers) {
  return _world->Raycast(world, ray, maxDistance, hitTriggers);
}

void BulletPhysicsBackend::Reset() {
  auto next = std::make_unique<bullet::World>(_settings);
  // The old world must still be alive to give up its spares, so it is replaced only afterwards.
  _world->HandOverSpares(*next);
  _world = std::move(next);
}

void BulletPhysicsBackend::TakeContacts(std::vector<Contact>& out) {
  // Appends, keeping what the caller already has in the list; contacts not taken before the next
  // Step are dropped there.
  out.insert(out.end(), _world->pendingContacts.begin(), _world->pendingContacts.end());
  _world->pendingContacts.clear();
  _world->pendingContactKeys.clear();
}

bool BulletPhysicsBackend::IsSimulated(const RigidBody& body) const {
  auto it = _world->byKey.find(KeyOf(body.Id()));
  return it != _world->byKey.end() && it->second->inWorld;
}

bool BulletPhysicsBackend::IsSleeping(const RigidBody& body) const {
  auto it = _world->byKey.find(KeyOf(body.Id()));
  if (it == _world->byKey.end() || it->second->Rigid() == nullptr) return false;
  // A body still waiting to be deactivated counts as awake.
  return it->second->Rigid()->getActivationState() == ISLAND_SLEEPING;
}

int BulletPhysicsBackend::ObjectCount() const { return _world->dynamics->getNumCollisionObjects(); }

}  // namespace engine
