#pragma once
// The scene owns every object. Nothing is freed in the middle of a frame: destruction is
// requested, and carried out once at the end of the frame, so raw pointers taken during a frame
// stay valid until its end. Anything kept across frames holds a Ref instead.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "platform/core/game_object.h"
#include "platform/core/object_template.h"

namespace engine {

class Engine;

class Scene {
 public:
  explicit Scene(Engine& engine);
  ~Scene();
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  Engine& GetEngine() const { return _engine; }

  GameObject& CreateObject(std::string name, Transform* parent = nullptr);

  // The new tree at the scene root with the template's own placement, or under `parent` with
  // the template's placement taken as local values.
  GameObject& Instantiate(const ObjectTemplate& source, Transform* parent = nullptr);
  // The new tree under `parent` (or at the root) at this world position and rotation.
  GameObject& Instantiate(const ObjectTemplate& source, Transform* parent, const glm::vec3& position,
                          const glm::quat& rotation);
  template <class T>
  T* Instantiate(const Template<T>& source, Transform* parent = nullptr);
  template <class T>
  T* Instantiate(const Template<T>& source, Transform* parent, const glm::vec3& position, const glm::quat& rotation);

  // Requests destruction at the end of the frame; children go with their parent. Repeated
  // requests are one request.
  void Destroy(GameObject& object);

  // The first active object (in creation order) with a component that is a T or derives from T.
  template <class T>
  T* FindObjectOfType() const;
  // Every active component that is a T, in creation order.
  template <class T>
  std::vector<T*> FindObjectsOfType() const;
  // Calls `visit` with each of them, in the same order, gathering nothing.
  template <class T, class Visit>
  void ForEachObjectOfType(Visit&& visit) const;
  GameObject* FindActiveObject(std::string_view name) const;
  std::vector<GameObject*> RootObjects() const;
  std::size_t ObjectCount() const { return _objects.size(); }
  // Counts changes of what a lookup up or down the hierarchy finds: a component added, an object
  // torn down, a transform moved to another parent. What was looked up at one count holds while
  // it stays.
  std::uint64_t StructureRevision() const { return _structureRevision; }
  void NoteStructureChange() { ++_structureRevision; }
  // Counts the times activation was settled anew below some object: what was found active at
  // one count is as it was while it stays.
  std::uint64_t ActivationRevision() const { return _activationRevision; }
  // What a lookup by type finds (FindObjectOfType, ForEachObjectOfType) holds while this stays: it
  // moves on whenever a component is added, an object torn down or activation settled anew. It is
  // never the same in two scenes, so a result kept with it cannot be taken for another scene's.
  std::uint64_t LookupRevision() const { return _serial + _structureRevision + _activationRevision; }

  // Component creation callbacks wait until the outermost batch closes, so that a template's
  // builder can wire every reference before any component sees it. Instantiate opens one.
  class CreationBatch {
   public:
    explicit CreationBatch(Scene& scene);
    ~CreationBatch();
    CreationBatch(const CreationBatch&) = delete;
    CreationBatch& operator=(const CreationBatch&) = delete;

   private:
    Scene& _scene;
  };

  // Frame phases, run by the engine.
  void RunStarts();
  void RunUpdates();
  void ProcessDestroyQueue();
  void DestroyAll();

 private:
  friend class GameObject;
  friend class Transform;

  void OnComponentAttached(Component& component);
  void RefreshActivation(GameObject& root);
  void DeliverActivation(Component& component);
  void CloseBatch();
  void TearDown(GameObject& root, std::vector<GameObject*>& torn);

  Engine& _engine;
  // Far apart per scene: the revisions a scene counts up never reach the next scene's start.
  std::uint64_t _serial;
  std::vector<std::unique_ptr<GameObject>> _objects;  // creation order
  // Components but transforms, in creation order: those not started yet, and those that may
  // have something to do each frame.
  std::uint64_t _structureRevision = 0;
  std::uint64_t _activationRevision = 0;
  std::uint64_t _createdCount = 0;
  std::optional<std::uint64_t> _startsLookedAt;
  std::vector<Component*> _unstarted;
  std::vector<Component*> _updating;
  std::vector<Ref<GameObject>> _destroyQueue;
  std::vector<Ref<Component>> _pendingCreation;
  int _batchDepth = 0;
  struct ActivationScratch {
    std::vector<GameObject*> stack;
    std::vector<GameObject*> changed;
    std::vector<Ref<GameObject>> refs;
  };
  std::vector<std::unique_ptr<ActivationScratch>> _activationScratch;
  std::size_t _activationDepth = 0;
};

template <class T>
T* Scene::Instantiate(const Template<T>& source, Transform* parent) {
  if (!source) return nullptr;
  return Instantiate(*source.Get(), parent).template GetComponent<T>();
}

template <class T>
T* Scene::Instantiate(const Template<T>& source, Transform* parent, const glm::vec3& position,
                      const glm::quat& rotation) {
  if (!source) return nullptr;
  return Instantiate(*source.Get(), parent, position, rotation).template GetComponent<T>();
}

template <class T>
T* Scene::FindObjectOfType() const {
  for (const auto& object : _objects) {
    if (!object->ActiveInHierarchy() || object->IsTornDown()) continue;
    if (T* found = object->GetComponent<T>()) return found;
  }
  return nullptr;
}

template <class T>
std::vector<T*> Scene::FindObjectsOfType() const {
  std::vector<T*> found;
  ForEachObjectOfType<T>([&](T& t) { found.push_back(&t); });
  return found;
}

template <class T, class Visit>
void Scene::ForEachObjectOfType(Visit&& visit) const {
  for (const auto& object : _objects) {
    if (!object->ActiveInHierarchy() || object->IsTornDown()) continue;
    for (const auto& component : object->Components())
      if (T* t = detail::As<T>(component.get())) visit(*t);
  }
}

}  // namespace engine
