// Trigger entries. After every substep the contact manifolds are read for pairs of a trigger and
// something else; a pair counts from real penetration on and is reported once, when it begins.
// Game code hears of it only after the step, from the engine.
#include <algorithm>

#include "platform/physics/bullet/bullet_world.h"

namespace engine::bullet {

Collider* ColliderOf(const Actor& actor, int childIndex) {
  int index = 0;
  if (childIndex >= 0 && static_cast<std::size_t>(childIndex) < actor.parts.size() && actor.compound)
    index = actor.parts[static_cast<std::size_t>(childIndex)].collider;
  if (static_cast<std::size_t>(index) >= actor.colliders.size()) return nullptr;
  return actor.colliders[static_cast<std::size_t>(index)].Get();
}

void World::AfterSubstep(btDynamicsWorld* dynamicsWorld, btScalar) {
  static_cast<World*>(dynamicsWorld->getWorldUserInfo())->ScanTriggers();
}

bool World::WasPresent(const PairKey& key) const { return std::binary_search(previousPairs.begin(), previousPairs.end(), key); }

void World::ScanTriggers() {
  currentPairs.clear();
  const int manifolds = dispatcher->getNumManifolds();
  for (int i = 0; i < manifolds; ++i) {
    const btPersistentManifold* manifold = dispatcher->getManifoldByIndexInternal(i);
    const int points = manifold->getNumContacts();
    if (points == 0) continue;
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

}  // namespace engine::bullet
