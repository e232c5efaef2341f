/*
 * Hands out object trees built from templates and takes them back, so that repeated spawns can
 * reuse a tree. Each registered template has a list of waiting instances, and one shared list
 * pairs the id of each handed-out instance with its pool. Spawn moves an instance from the first
 * to the second under a new id; Recycle finds it by that id and moves it back.
 */
#include "platform/core/object_pool.h"

#include <algorithm>

#include "platform/core/current_engine.h"
#include "platform/core/event.h"
#include "platform/core/scene.h"

namespace engine {
// Covers the root, its components and each child tree in one map, so that references between any
// two parts of the tree can be carried over.
void ObjectPool::ReissueTree(GameObject& root, PoolRemap& remap) {
  auto reissue = [&](Object& o) {
    const ObjectId before = o.Id();
    o.ReissueId();
    remap._ids.emplace_back(before, o.Id());
  };
  reissue(root);
  for (const auto& component : root.Components()) reissue(*component);
  for (Transform* child : root.GetTransform().Children()) ReissueTree(child->GetGameObject(), remap);
}

void ObjectPool::ReuseTree(GameObject& root, const PoolRemap& remap) {
  // Counted once and indexed afresh each time: a component added by a callback neither breaks the
  // loop nor gets a reuse call itself.
  const std::size_t count = root.Components().size();
  for (std::size_t i = 0; i < count; ++i) ComponentCallbacks::PoolReuse(*root.Components()[i], remap);
  for (Transform* child : root.GetTransform().Children()) ReuseTree(child->GetGameObject(), remap);
}

ObjectPool& ObjectPool::Instance() {
  Scene& scene = CurrentScene();
  if (ObjectPool* pool = scene.FindObjectOfType<ObjectPool>()) return *pool;
  return *scene.CreateObject("ObjectPool").AddComponent<ObjectPool>();
}

ObjectPool::Pool* ObjectPool::FindPool(const ObjectTemplate& source) {
  for (auto& pool : _pools)
    if (pool->source.get() == &source) return pool.get();
  return nullptr;
}

const ObjectPool::Pool* ObjectPool::FindPool(const ObjectTemplate& source) const {
  return const_cast<ObjectPool*>(this)->FindPool(source);
}

void ObjectPool::Register(const TemplatePtr& source, int startSize) {
  if (!source) return;
  Pool* pool = FindPool(*source);
  if (pool == nullptr) {
    // Held by pointer, so the Pool addresses kept in _handedOut stay valid when this vector grows.
    _pools.push_back(std::make_unique<Pool>());
    pool = _pools.back().get();
    pool->source = source;
  }
  pool->startSize = std::max(pool->startSize, startSize);
  if (IsActiveAndEnabled() && _startedOnce) Prewarm(*pool);
}

void ObjectPool::Fill(const TemplatePtr& source, int count) {
  if (!source) return;
  // A start size of 0 cannot lower one already set, and the call guarantees that the lookup below
  // finds a pool.
  Register(source, 0);
  Pool& pool = *FindPool(*source);
  // Instances destroyed with an earlier holder, or waiting ones destroyed, no longer count.
  std::erase_if(pool.waiting, [](const Ref<GameObject>& r) { return r.Get() == nullptr || r->IsDestroyRequested(); });
  // The new ones wait behind those already there, which are handed out again first.
  const std::size_t had = pool.waiting.size();
  for (int i = static_cast<int>(had); i < count; ++i) MakeWaiting(pool);
  // Spawn takes from the back: with A and B waiting and C, D, E just made, the list becomes C, D,
  // E, A, B and B goes out first.
  std::rotate(pool.waiting.begin(), pool.waiting.begin() + static_cast<std::ptrdiff_t>(had), pool.waiting.end());
  ReserveRoom();
}

bool ObjectPool::IsRegistered(const ObjectTemplate& source) const { return FindPool(source) != nullptr; }

void ObjectPool::OnStart() {
  _startedOnce = true;
  for (auto& pool : _pools) Prewarm(*pool);
}

void ObjectPool::Prewarm(Pool& pool) {
  if (pool.prewarmed) return;
  pool.prewarmed = true;
  for (int i = static_cast<int>(pool.waiting.size()); i < pool.startSize; ++i) MakeWaiting(pool);
  ReserveRoom();
}

// With 3 waiting and 2 out in one pool, and 4 waiting and none out in another, the waiting lists
// get room for 5 and 4, and the handed-out list for 2 + 3 + 4 = 9.
void ObjectPool::ReserveRoom() {
  std::erase_if(_handedOut, [](const auto& entry) { return ObjectRegistry::Resolve(entry.first) == nullptr; });
  std::size_t room = _handedOut.size();
  for (const auto& each : _pools) {
    const auto out = static_cast<std::size_t>(
        std::count_if(_handedOut.begin(), _handedOut.end(), [&](const auto& entry) { return entry.second == each.get(); }));
    each->waiting.reserve(each->waiting.size() + out);
    room += each->waiting.size();
  }
  if (_handedOut.capacity() < room) _handedOut.reserve(room);
}

GameObject& ObjectPool::MakeWaiting(Pool& pool) {
  GameObject& instance = GetGameObject().Scene().Instantiate(*pool.source);
  // RunStarts passes over inactive objects, so the instance's OnStart waits until a spawn has made
  // it active.
  instance.SetActive(false);
  instance.GetTransform().SetParent(&GetTransform(), true);
  pool.waiting.emplace_back(&instance);
  return instance;
}

GameObject& ObjectPool::Spawn(const TemplatePtr& source, Transform* parent, const glm::vec3& position,
                              const glm::quat& rotation) {
  Scene& scene = GetGameObject().Scene();
  // Instances destroyed with their holder (a level) are no longer handed out.
  std::erase_if(_handedOut, [](const auto& entry) { return ObjectRegistry::Resolve(entry.first) == nullptr; });

  Pool* pool = source ? FindPool(*source) : nullptr;
  if (pool == nullptr) return scene.Instantiate(*source, parent, position, rotation);

  GameObject* instance = nullptr;
  // The last one in the list is tried first; dead or dying candidates are dropped on the way.
  while (!pool->waiting.empty() && instance == nullptr) {
    GameObject* candidate = pool->waiting.back().Get();
    pool->waiting.pop_back();
    if (candidate != nullptr && !candidate->IsDestroyRequested()) instance = candidate;
  }
  if (instance == nullptr) {
    instance = &scene.Instantiate(*source, parent, position, rotation);
  } else {
    PoolRemap& remap = _remap;
    remap._ids.clear();
    // The order matters: all ids change first, so that the map is complete before anything is
    // translated with it. The reuse callbacks then run while the tree is still inactive, and
    // activation comes last, once parent and placement are set.
    ReissueTree(*instance, remap);
    OwnerIdHolder::RemapAll(remap);
    ReuseTree(*instance, remap);
    Transform& t = instance->GetTransform();
    t.SetParent(parent, false);
    t.SetPosition(position);
    t.SetRotation(rotation);
    instance->SetActive(true);
  }
  // Must follow the reissue, since Recycle and IsHandedOut compare with the instance's current id.
  _handedOut.emplace_back(instance->Id(), pool);
  return *instance;
}

void ObjectPool::Recycle(GameObject& instance) {
  auto it = std::find_if(_handedOut.begin(), _handedOut.end(), [&](const auto& entry) { return entry.first == instance.Id(); });
  if (it != _handedOut.end()) {
    // Read before the entry is overwritten: the last entry fills the gap, as the list's order
    // carries no meaning.
    Pool* pool = it->second;
    *it = _handedOut.back();
    _handedOut.pop_back();
    instance.SetActive(false);
    instance.GetTransform().SetParent(&GetTransform(), true);
    pool->waiting.emplace_back(&instance);
    return;
  }
  // Destroying a waiting instance also takes it off the waiting list, so that no later spawn
  // hands out a destroyed object.
  for (auto& pool : _pools)
    std::erase_if(pool->waiting, [&](const Ref<GameObject>& r) { return r.Get() == &instance; });
  instance.Scene().Destroy(instance);
}

int ObjectPool::WaitingCount(const ObjectTemplate& source) const {
  const Pool* pool = FindPool(source);
  if (pool == nullptr) return 0;
  // Dead references can linger in the list until Fill or Spawn drops them, so its plain size could
  // be too high.
  return static_cast<int>(std::count_if(pool->waiting.begin(), pool->waiting.end(), [](const Ref<GameObject>& r) {
    return r.Get() != nullptr && !r->IsDestroyRequested();
  }));
}

bool ObjectPool::IsHandedOut(const GameObject& instance) const {
  return std::any_of(_handedOut.begin(), _handedOut.end(), [&](const auto& entry) { return entry.first == instance.Id(); });
}

}  // namespace engine
