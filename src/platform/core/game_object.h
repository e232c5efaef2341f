#pragma once
// A scene object: a name, an active flag, a transform and components. Objects are created and
// destroyed through the Scene, which owns them; hold a Ref<GameObject> to one that may go away.
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/pool_remap.h"
#include "platform/core/transform.h"

namespace engine {

class GameObject final : public Object {
 public:
  ~GameObject() override;

  const std::string& Name() const { return _name; }
  void SetName(std::string name) { _name = std::move(name); }

  bool ActiveSelf() const { return _activeSelf; }
  bool ActiveInHierarchy() const { return _activeInHierarchy; }
  void SetActive(bool active);

  Transform& GetTransform() const { return *_transform; }
  engine::Scene& Scene() const { return *_scene; }

  // Adds a component; returns null when the object is being destroyed.
  template <class T, class... Args>
  T* AddComponent(Args&&... args);
  // The first component that is a T (or derives from T).
  template <class T>
  T* GetComponent() const;
  template <class T>
  std::vector<T*> GetComponents() const;
  // The same into `out`, which is cleared first: a caller that keeps it allocates nothing.
  template <class T>
  void GetComponents(std::vector<T*>& out) const;
  // This object's T, else the nearest ancestor's.
  template <class T>
  T* GetComponentInParent() const;
  // This object's T, else the first one found depth-first among its descendants.
  template <class T>
  T* GetComponentInChildren(bool includeInactive = false) const;
  // Every T on this object and its descendants, depth first.
  template <class T>
  std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const;
  template <class T>
  void GetComponentsInChildren(std::vector<T*>& out, bool includeInactive = false) const;
  const std::vector<std::unique_ptr<Component>>& Components() const { return _components; }

  bool IsDestroyRequested() const { return _destroyRequested; }
  // Torn down: its destruction callbacks have run and it is about to be freed.
  bool IsTornDown() const { return _tornDown; }

  // Kept across scene changes; the game has one scene, so this is a marker only.
  void MarkSurvivesSceneChanges() { _survivesSceneChanges = true; }
  bool SurvivesSceneChanges() const { return _survivesSceneChanges; }

 private:
  friend class engine::Scene;
  template <class T>
  void AppendComponentsInChildren(std::vector<T*>& out, bool includeInactive) const;
  friend class Transform;
  GameObject(engine::Scene& scene, std::string name);
  Component* Attach(std::unique_ptr<Component> component);

  engine::Scene* _scene;
  std::string _name;
  bool _activeSelf = true;
  bool _activeInHierarchy = true;
  bool _destroyRequested = false;
  bool _tornDown = false;
  bool _survivesSceneChanges = false;
  Transform* _transform = nullptr;  // Also _components[0].
  std::vector<std::unique_ptr<Component>> _components;
};

namespace detail {
template <class T>
concept HasAuthoredFields = requires(T& t) { t.Reflect([](std::string_view, auto&) {}); };

template <class>
struct IsRef : std::false_type {};
template <class U>
struct IsRef<Ref<U>> : std::true_type {};

// Authored references into a pooled tree follow it to its new ids; the rest map to themselves.
template <class T>
void RemapAuthoredRefs(Component& component, const PoolRemap& remap) {
  static_cast<T&>(component).Reflect([&](std::string_view, auto& slot) {
    using Slot = std::remove_cv_t<std::remove_reference_t<decltype(slot)>>;
    if constexpr (IsRef<Slot>::value) {
      slot = remap(slot);
    } else if constexpr (requires { typename Slot::value_type; } && !std::is_same_v<Slot, std::string>) {
      if constexpr (IsRef<typename Slot::value_type>::value) {
        for (auto& ref : slot) ref = remap(ref);
      }
    }
  });
}
}  // namespace detail

template <class T, class... Args>
T* GameObject::AddComponent(Args&&... args) {
  static_assert(std::is_base_of_v<Component, T>, "components derive from engine::Component");
  static_assert(!std::is_same_v<T, Transform>, "every object has its transform already");
  if (_destroyRequested || _tornDown) return nullptr;
  auto component = std::unique_ptr<Component>(new T(std::forward<Args>(args)...));
  component->_typeKey = detail::TypeKeyOf<T>();
  if constexpr (detail::HasAuthoredFields<T>) component->_remapAuthored = &detail::RemapAuthoredRefs<T>;
  return static_cast<T*>(Attach(std::move(component)));
}

namespace detail {
// Whether components of the type keyed `key` are Ts, found once per type by a full cast and kept
// (per thread: content may load on another).
template <class T>
bool IsA(Component* component) {
  thread_local std::vector<std::pair<const void*, bool>> known;
  const void* key = component->TypeKey();
  for (const auto& [k, is] : known)
    if (k == key) return is;
  const bool is = dynamic_cast<T*>(component) != nullptr;
  if (key != nullptr) known.emplace_back(key, is);
  return is;
}

// A component as a T, or null, by the identity of its type. A final class has no subclasses, so
// its exact type decides; the physics backend asks for bodies and colliders every step.
template <class T>
T* As(Component* component) {
  if constexpr (std::is_base_of_v<Component, T>) {
    if (component->TypeKey() == TypeKeyOf<T>()) return static_cast<T*>(component);
    if constexpr (std::is_final_v<T>) {
      // Only the transform is made without a key.
      if (component->TypeKey() != nullptr) return nullptr;
      return dynamic_cast<T*>(component);
    } else {
      return IsA<T>(component) ? static_cast<T*>(component) : nullptr;
    }
  } else {
    return dynamic_cast<T*>(component);
  }
}
}  // namespace detail

template <class T>
T* GameObject::GetComponent() const {
  for (const auto& c : _components)
    if (T* t = detail::As<T>(c.get())) return t;
  return nullptr;
}

template <class T>
std::vector<T*> GameObject::GetComponents() const {
  std::vector<T*> out;
  GetComponents(out);
  return out;
}

template <class T>
void GameObject::GetComponents(std::vector<T*>& out) const {
  out.clear();
  for (const auto& c : _components)
    if (T* t = detail::As<T>(c.get())) out.push_back(t);
}

template <class T>
T* GameObject::GetComponentInParent() const {
  for (const Transform* t = _transform; t != nullptr; t = t->Parent())
    if (T* found = t->GetGameObject().GetComponent<T>()) return found;
  return nullptr;
}

template <class T>
T* GameObject::GetComponentInChildren(bool includeInactive) const {
  if (!includeInactive && !_activeInHierarchy) return nullptr;
  if (T* found = GetComponent<T>()) return found;
  for (const Transform* child : _transform->Children())
    if (T* found = child->GetGameObject().GetComponentInChildren<T>(includeInactive)) return found;
  return nullptr;
}

template <class T>
std::vector<T*> GameObject::GetComponentsInChildren(bool includeInactive) const {
  std::vector<T*> found;
  GetComponentsInChildren(found, includeInactive);
  return found;
}

template <class T>
void GameObject::GetComponentsInChildren(std::vector<T*>& out, bool includeInactive) const {
  out.clear();
  AppendComponentsInChildren(out, includeInactive);
}

template <class T>
void GameObject::AppendComponentsInChildren(std::vector<T*>& out, bool includeInactive) const {
  if (!includeInactive && !_activeInHierarchy) return;
  for (const auto& c : _components)
    if (T* t = detail::As<T>(c.get())) out.push_back(t);
  for (const Transform* child : _transform->Children()) child->GetGameObject().AppendComponentsInChildren(out, includeInactive);
}

template <class T>
T* Component::GetComponent() const {
  return _gameObject->GetComponent<T>();
}

template <class T>
T* Component::GetComponentInParent() const {
  return _gameObject->GetComponentInParent<T>();
}


}  // namespace engine
