/*
 * Owns the objects of a scene and drives their components through creation, activation, start,
 * update and destruction. Attaching a component creates it at once, or when the outermost batch
 * closes if a template is being built. RunStarts and RunUpdates then walk lists of raw component
 * pointers, while Destroy only queues an object for ProcessDestroyQueue, which runs the last
 * callbacks, clears those lists and frees the memory. Callbacks may re-enter the scene at nearly
 * any point, so flags are set before the callback they guard and loops work by index or on moved
 * lists.
 */
#include "platform/core/scene.h"

#include <algorithm>
#include <atomic>

#include "platform/core/current_engine.h"

namespace engine {

namespace {
std::atomic<std::uint64_t> gScenesMade{0};
}  // namespace

// The first scene gets 1 << 40, the second 2 << 40: serials differ by 2^40 and their low 40 bits
// start at zero. The atomic counter keeps them distinct even for scenes made on different threads.
Scene::Scene(Engine& engine) : _engine(engine), _serial((gScenesMade.fetch_add(1) + 1) << 40) {}

// Done here, while the members are still alive, because the destruction callbacks may use the
// scene.
Scene::~Scene() { DestroyAll(); }

GameObject& Scene::CreateObject(std::string name, Transform* parent) {
  // Each object has its own allocation, so references to it survive the growth of the list.
  _objects.push_back(std::unique_ptr<GameObject>(new GameObject(*this, std::move(name))));
  GameObject& object = *_objects.back();
  if (parent != nullptr) {
    object.GetTransform().SetParent(parent, false);
  }
  return object;
}

GameObject& Scene::Instantiate(const ObjectTemplate& source, Transform* parent) {
  CreationBatch batch(*this);
  GameObject& root = source.Build(*this);
  if (parent != nullptr) root.GetTransform().SetParent(parent, false);
  return root;
}

GameObject& Scene::Instantiate(const ObjectTemplate& source, Transform* parent, const glm::vec3& position,
                               const glm::quat& rotation) {
  // The batch closes as the function returns, so in an outermost call OnCreate and OnEnable
  // already see the whole tree with its parent and placement.
  CreationBatch batch(*this);
  GameObject& root = source.Build(*this);
  if (parent != nullptr) root.GetTransform().SetParent(parent, false);
  root.GetTransform().SetPosition(position);
  root.GetTransform().SetRotation(rotation);
  return root;
}

void Scene::Destroy(GameObject& object) {
  // A repeated request is ignored, so an object enters the queue once.
  if (object._destroyRequested || object._tornDown) return;
  object._destroyRequested = true;
  _destroyQueue.emplace_back(&object);
}

// Searches in creation order, so the oldest active object wins when several share the name.
GameObject* Scene::FindActiveObject(std::string_view name) const {
  for (const auto& object : _objects)
    if (object->ActiveInHierarchy() && !object->IsTornDown() && object->Name() == name) return object.get();
  return nullptr;
}

std::vector<GameObject*> Scene::RootObjects() const {
  std::vector<GameObject*> roots;
  for (const auto& object : _objects)
    if (object->GetTransform().Parent() == nullptr && !object->IsTornDown()) roots.push_back(object.get());
  return roots;
}

Scene::CreationBatch::CreationBatch(Scene& scene) : _scene(scene) { ++_scene._batchDepth; }

Scene::CreationBatch::~CreationBatch() {
  // A build that instantiates another template takes the depth through 1, 2, 1, 0; callbacks wait
  // for that final 0.
  if (--_scene._batchDepth == 0) _scene.CloseBatch();
}

void Scene::CloseBatch() {
  // Callbacks may create more components; those run at once, since the batch is closed.
  auto pending = std::move(_pendingCreation);
  // A moved-from vector has no guaranteed content, and callbacks may open batches that fill this
  // one again.
  _pendingCreation.clear();
  for (auto& ref : pending) {
    Component* component = ref.Get();
    // An earlier callback in this loop may have affected a later component, so each is checked
    // just before its turn.
    if (component == nullptr || component->_created || component->_gameObject->_tornDown) continue;
    component->_created = true;
    ++_createdCount;
    component->OnCreate();
    DeliverActivation(*component);
  }
}

void Scene::OnComponentAttached(Component& component) {
  NoteStructureChange();
  // Transforms get OnCreate like the others but are kept out of the start and update passes.
  if (dynamic_cast<Transform*>(&component) == nullptr) {
    _unstarted.push_back(&component);
    _updating.push_back(&component);
  }
  if (_batchDepth > 0) {
    _pendingCreation.emplace_back(&component);
    return;
  }
  component._created = true;
  ++_createdCount;
  component.OnCreate();
  DeliverActivation(component);
}

// Compares the owner's present state with the last one delivered. A second call without a change
// does nothing, and a component that was never enabled gets no OnDisable.
void Scene::DeliverActivation(Component& component) {
  if (!component.IsLive()) return;
  const GameObject& owner = *component._gameObject;
  const bool active = owner._activeInHierarchy && !owner._tornDown;
  if (active && !component._enableDelivered) {
    component._enableDelivered = true;
    component.OnEnable();
  } else if (!active && component._enableDelivered) {
    component._enableDelivered = false;
    component.OnDisable();
  }
}

void Scene::RefreshActivation(GameObject& root) {
  ++_activationRevision;
  // Settle the flags of the whole subtree first, then run callbacks, each of which re-checks the
  // current state: a callback may change activation again.
  // Callbacks may refresh again: each depth of that has its own lists, kept with their buffers.
  if (_activationDepth == _activationScratch.size()) _activationScratch.push_back(std::make_unique<ActivationScratch>());
  // The scratch lists are held by pointer, so this reference survives a nested refresh that adds
  // another depth.
  ActivationScratch& scratch = *_activationScratch[_activationDepth];
  struct Depth {
    std::size_t& depth;
    explicit Depth(std::size_t& d) : depth(d) { ++depth; }
    ~Depth() { --depth; }
  } depth(_activationDepth);
  std::vector<GameObject*>& changed = scratch.changed;
  std::vector<GameObject*>& stack = scratch.stack;
  changed.clear();
  stack.assign(1, &root);
  while (!stack.empty()) {
    GameObject* object = stack.back();
    stack.pop_back();
    const Transform* parent = object->_transform->Parent();
    // Relies on parents being settled before their children, which the walk from the root
    // downwards ensures.
    const bool active = object->_activeSelf && (parent == nullptr || parent->GetGameObject()._activeInHierarchy);
    // A descendant whose state holds ends the walk there, since nothing below it can change
    // through it; the root's children are always looked at.
    if (active == object->_activeInHierarchy && object != &root) continue;
    if (active != object->_activeInHierarchy) changed.push_back(object);
    object->_activeInHierarchy = active;
    const auto& children = object->_transform->Children();
    // Pushed in reverse so that they are popped in child order: for A, B the stack gets B, then A,
    // and A is visited first.
    for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back(&(*it)->GetGameObject());
  }
  std::vector<Ref<GameObject>>& refs = scratch.refs;
  refs.assign(changed.begin(), changed.end());
  for (auto& ref : refs) {
    GameObject* object = ref.Get();
    if (object == nullptr) continue;
    if (!object->_activeInHierarchy) NotifyObjectDeactivated(_engine, *object);
    for (std::size_t i = 0; i < object->_components.size(); ++i) DeliverActivation(*object->_components[i]);
  }
}

// Both passes keep their list's order and drop what no longer needs them as they go. What is
// added meanwhile waits for the next pass, past the `count` they began with.
void Scene::RunStarts() {
  // Those left waiting (on objects not active, as in a pool) can start only once a component is
  // added or created or activation changes: until then there is nothing to look at again.
  const std::uint64_t now = _structureRevision + _activationRevision + _createdCount;
  if (now == _startsLookedAt) return;
  // Stored as read before the callbacks, so a change made by an OnStart lets the next pass look
  // again.
  _startsLookedAt = now;
  const std::size_t count = _unstarted.size();
  std::size_t kept = 0;
  for (std::size_t i = 0; i < count; ++i) {
    Component* c = _unstarted[i];
    if (!c->_started && c->IsLive() && c->_gameObject->_activeInHierarchy && !c->_gameObject->_tornDown) {
      c->_started = true;
      c->OnStart();
    }
    // Kept entries slide forward, and kept never passes i. If only b of a, b, c, d must wait and e
    // is added meanwhile, b moves to slot 0 and erasing slots 1 to 3 leaves b, e.
    if (!c->_started) _unstarted[kept++] = c;
  }
  _unstarted.erase(_unstarted.begin() + static_cast<std::ptrdiff_t>(kept), _unstarted.begin() + static_cast<std::ptrdiff_t>(count));
}

void Scene::RunUpdates() {
  const std::size_t count = _updating.size();
  std::size_t kept = 0;
  for (std::size_t i = 0; i < count; ++i) {
    Component* c = _updating[i];
    if (c->_started && c->IsLive() && c->_gameObject->_activeInHierarchy && !c->_gameObject->_tornDown) c->OnUpdate();
    // Read after the call, so a flag cleared during OnUpdate takes the component off the list in
    // this same pass. One that has not started yet stays listed while its flag is set.
    if (c->_updates) _updating[kept++] = c;
  }
  _updating.erase(_updating.begin() + static_cast<std::ptrdiff_t>(kept), _updating.begin() + static_cast<std::ptrdiff_t>(count));
}

// Works in phases over the whole subtree, parents first: all objects are marked inactive, then
// every due OnDisable runs, then OnDestroy. _tornDown is set last and nothing is freed here, so
// callbacks can still reach the rest of the tree.
void Scene::TearDown(GameObject& root, std::vector<GameObject*>& torn) {
  std::vector<GameObject*> subtree;
  std::vector<GameObject*> stack{&root};
  while (!stack.empty()) {
    GameObject* object = stack.back();
    stack.pop_back();
    if (object->_tornDown) continue;
    subtree.push_back(object);
    const auto& children = object->_transform->Children();
    for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back(&(*it)->GetGameObject());
  }
  ++_activationRevision;
  for (GameObject* object : subtree) {
    // Set on descendants too, so a callback that destroys one of them does not queue it again.
    object->_destroyRequested = true;
    object->_activeInHierarchy = false;
    NotifyObjectDeactivated(_engine, *object);
  }
  for (GameObject* object : subtree)
    for (std::size_t i = 0; i < object->_components.size(); ++i) DeliverActivation(*object->_components[i]);
  for (GameObject* object : subtree) {
    for (std::size_t i = 0; i < object->_components.size(); ++i) {
      Component& c = *object->_components[i];
      if (!c.IsLive()) continue;
      c._destroyDelivered = true;
      c.OnDestroy();
    }
  }
  for (GameObject* object : subtree) {
    object->_tornDown = true;
    torn.push_back(object);
  }
}

void Scene::ProcessDestroyQueue() {
  std::vector<GameObject*> torn;
  for (;;) {
    while (!_destroyQueue.empty()) {
      // Callbacks may queue more objects, which land in the emptied member and are taken by the
      // next round.
      auto queue = std::move(_destroyQueue);
      _destroyQueue.clear();
      for (auto& ref : queue)
        if (GameObject* object = ref.Get(); object != nullptr && !object->_tornDown) TearDown(*object, torn);
    }
    // An object parented under a dying one during its callbacks dies with it.
    bool strays = false;
    for (std::size_t i = 0; i < torn.size(); ++i)
      for (Transform* child : torn[i]->_transform->Children())
        if (!child->GetGameObject()._tornDown) {
          Destroy(child->GetGameObject());
          strays = true;
        }
    if (!strays) break;
  }
  if (torn.empty()) return;
  NoteStructureChange();

  for (GameObject* object : torn) {
    // Only the top of a dead subtree is detached, so that a surviving parent keeps no pointer to
    // it; children of dead parents go with them.
    Transform* parent = object->_transform->Parent();
    if (parent != nullptr && !parent->GetGameObject()._tornDown) object->_transform->Detach();
  }
  // The lists must be cleared before _objects: their tests read the owner through raw pointers,
  // which freeing the objects would leave dangling.
  std::erase_if(_unstarted, [](Component* c) { return c->_gameObject->_tornDown; });
  std::erase_if(_updating, [](Component* c) { return c->_gameObject->_tornDown; });
  std::erase_if(_pendingCreation, [](const Ref<Component>& r) { return r.Get() == nullptr || r->_gameObject->_tornDown; });
  std::erase_if(_objects, [](const std::unique_ptr<GameObject>& o) { return o->_tornDown; });
}

void Scene::DestroyAll() {
  // Roots are enough, since TearDown takes everything below them.
  for (GameObject* root : RootObjects()) Destroy(*root);
  ProcessDestroyQueue();
  // Whatever the destruction callbacks made in the meantime goes too.
  while (!_objects.empty()) {
    for (GameObject* root : RootObjects()) Destroy(*root);
    ProcessDestroyQueue();
  }
}

}  // namespace engine
