// Trigger entries and contacts. After every substep the contact manifolds are read for pairs of a
// trigger and something else, and for pairs of solid objects; a pair counts from real touch on
// and is reported once, when it begins. Game code hears of it only after the step, from the
// engine.
#include <algorithm>
#include <cmath>

#include "platform/physics/bullet/bullet_world.h"

namespace engine::bullet {

Collider* ColliderOf(const Actor& actor, int childIndex) {
  int index = 0;
  if (childIndex >= 0 && static_cast<std::size_t>(childIndex) < actor.parts.size() && actor.compound)
    index = actor.parts[static_cast<std::size_t>(childIndex)].collider;
  if (static_cast<std::size_t>(index) >= actor.colliders.size()) return nullptr;
  return actor.colliders[static_cast<std::size_t>(index)].Get();
}

Dispatcher::Dispatcher(btCollisionConfiguration* configuration, World& owner) : btCollisionDispatcher(configuration), world(owner) {
  setNearCallback(&World::NearCallback);
}

void World::NearCallback(btBroadphasePair& pair, btCollisionDispatcher& dispatcher, const btDispatcherInfo& info) {
  const auto* a = static_cast<const btCollisionObject*>(pair.m_pProxy0->m_clientObject);
  const auto* b = static_cast<const btCollisionObject*>(pair.m_pProxy1->m_clientObject);
  // Its manifold keeps the points that put it inside, so the scan after the substep still finds
  // it there, as Bullet's own test would. A pair made anew has no manifold yet: Bullet tests it.
  if (pair.m_algorithm != nullptr && static_cast<Dispatcher&>(dispatcher).world.StillDeepInside(*a, *b)) return;
  btCollisionDispatcher::defaultNearCallback(pair, dispatcher, info);
}

bool World::StillDeepInside(const btCollisionObject& a, const btCollisionObject& b) const {
  // Asked of every pair: the flags Bullet holds answer most of them first.
  if (a.hasContactResponse() == b.hasContactResponse()) return false;
  const auto* actorA = static_cast<const Actor*>(a.getUserPointer());
  const auto* actorB = static_cast<const Actor*>(b.getUserPointer());
  if (actorA == nullptr || actorB == nullptr) return false;
  const bool aTrigger = actorA->kind == Kind::Trigger;
  if (aTrigger == (actorB->kind == Kind::Trigger)) return false;
  const Actor& trigger = aTrigger ? *actorA : *actorB;
  const btCollisionObject& ball = aTrigger ? b : a;
  if (ball.getCollisionShape()->getShapeType() != SPHERE_SHAPE_PROXYTYPE) return false;
  if (!WasPresent({trigger.objectKey, (aTrigger ? actorB : actorA)->objectKey})) return false;
  const btVector3 centre = ball.getWorldTransform().getOrigin();
  const btTransform& frame = trigger.object->getWorldTransform();
  for (const Part& part : trigger.parts) {
    if (part.shape->getShapeType() != BOX_SHAPE_PROXYTYPE) continue;
    const btVector3 local = (frame * part.local).invXform(centre);
    const btVector3 half = static_cast<const btBoxShape*>(part.shape.get())->getHalfExtentsWithMargin();
    // Well inside the box, the sphere overlaps it by more than its radius.
    constexpr btScalar kSlack = 1e-3f;
    if (std::abs(local.x()) < half.x() - kSlack && std::abs(local.y()) < half.y() - kSlack &&
        std::abs(local.z()) < half.z() - kSlack)
      return true;
  }
  return false;
}

void World::AfterSubstep(btDynamicsWorld* dynamicsWorld, btScalar) {
  auto* world = static_cast<World*>(dynamicsWorld->getWorldUserInfo());
  world->ScanTriggers();
  world->ScanContacts();
}

bool World::WasPresent(const PairKey& key) const { return std::binary_search(previousPairs.begin(), previousPairs.end(), key); }

void World::ScanTriggers() {
  currentPairs.clear();
  const int manifolds = dispatcher->getNumManifolds();
  for (int i = 0; i < manifolds; ++i) {
    const btPersistentManifold* manifold = dispatcher->getManifoldByIndexInternal(i);
    const int points = manifold->getNumContacts();
    if (points == 0) continue;
    // Only triggers go without a contact response: Bullet's flags rule out most pairs at once.
    if (manifold->getBody0()->hasContactResponse() == manifold->getBody1()->hasContactResponse()) continue;
    const auto* a = static_cast<const Actor*>(manifold->getBody0()->getUserPointer());
    const auto* b = static_cast<const Actor*>(manifold->getBody1()->getUserPointer());
    if (a == nullptr || b == nullptr) continue;
    const bool aTrigger = a->kind == Kind::Trigger;
    const bool bTrigger = b->kind == Kind::Trigger;
    if (aTrigger == bTrigger) continue;
    const Actor* trigger = aTrigger ? a : b;
    const Actor* other = aTrigger ? b : a;
    const PairKey key{trigger->objectKey, other->objectKey};
    // An object's own trigger, or one riding on the same body, does not see it.
    if (key.trigger == key.other || (trigger->body.Get() != nullptr && trigger->body == other->body)) continue;
    float deepest = 0.0f;
    int otherChild = -1;
    for (int p = 0; p < points; ++p) {
      const btManifoldPoint& point = manifold->getContactPoint(p);
      if (p == 0 || point.getDistance() < deepest) {
        deepest = point.getDistance();
        otherChild = aTrigger ? point.m_index1 : point.m_index0;
      }
    }
    const bool present = deepest < 0.0f || (deepest < kTriggerExitDistance && WasPresent(key));
    if (!present) continue;
    if (std::find(currentPairs.begin(), currentPairs.end(), key) != currentPairs.end()) continue;
    currentPairs.push_back(key);
    if (WasPresent(key)) continue;
    Collider* triggerCollider = trigger->colliders.front().Get();
    Collider* otherCollider = ColliderOf(*other, otherChild);
    if (triggerCollider != nullptr && otherCollider != nullptr)
      pendingEntries.push_back({Ref<Collider>(triggerCollider), Ref<Collider>(otherCollider)});
  }
  std::sort(currentPairs.begin(), currentPairs.end());
  std::swap(previousPairs, currentPairs);
}

void World::ScanContacts() {
  currentContacts.clear();
  const int manifolds = dispatcher->getNumManifolds();
  for (int i = 0; i < manifolds; ++i) {
    const btPersistentManifold* manifold = dispatcher->getManifoldByIndexInternal(i);
    const int points = manifold->getNumContacts();
    if (points == 0) continue;
    if (!manifold->getBody0()->hasContactResponse() || !manifold->getBody1()->hasContactResponse()) continue;
    const auto* a = static_cast<const Actor*>(manifold->getBody0()->getUserPointer());
    const auto* b = static_cast<const Actor*>(manifold->getBody1()->getUserPointer());
    if (a == nullptr || b == nullptr || a->kind == Kind::Trigger || b->kind == Kind::Trigger) continue;
    const PairKey key{std::min(a->objectKey, b->objectKey), std::max(a->objectKey, b->objectKey)};
    if (key.trigger == key.other) continue;
    int deepest = 0;
    float impulse = 0.0f;
    for (int p = 0; p < points; ++p) {
      const btManifoldPoint& point = manifold->getContactPoint(p);
      impulse += point.getAppliedImpulse();
      if (point.getDistance() < manifold->getContactPoint(deepest).getDistance()) deepest = p;
    }
    const btManifoldPoint& point = manifold->getContactPoint(deepest);
    const bool was = std::binary_search(previousContacts.begin(), previousContacts.end(), key);
    // A compound gives a manifold per child: the pair is one contact, its impulses summed.
    const bool seen = std::find(currentContacts.begin(), currentContacts.end(), key) != currentContacts.end();
    const bool touching = point.getDistance() <= 0.0f || impulse > 0.0f || ((was || seen) && point.getDistance() < kContactExitDistance);
    if (!touching) continue;
    if (!seen) currentContacts.push_back(key);
    // Begun earlier in this step (or in this substep, through another manifold): its impulse adds up.
    const auto begun = std::find(pendingContactKeys.begin(), pendingContactKeys.end(), key);
    if (begun != pendingContactKeys.end()) {
      pendingContacts[static_cast<std::size_t>(begun - pendingContactKeys.begin())].impulse += impulse;
      continue;
    }
    if (was || seen) continue;
    Collider* colliderA = ColliderOf(*a, point.m_index0);
    Collider* colliderB = ColliderOf(*b, point.m_index1);
    if (colliderA == nullptr || colliderB == nullptr) continue;
    Contact contact;
    contact.a = Ref<Collider>(colliderA);
    contact.b = Ref<Collider>(colliderB);
    contact.point = 0.5f * (ToGlm(point.getPositionWorldOnA()) + ToGlm(point.getPositionWorldOnB()));
    contact.normal = ToGlm(point.m_normalWorldOnB);
    contact.impulse = impulse;
    pendingContacts.push_back(contact);
    pendingContactKeys.push_back(key);
  }
  std::sort(currentContacts.begin(), currentContacts.end());
  std::swap(previousContacts, currentContacts);
}

}  // namespace engine::bullet
