#pragma once
// The base of every behaviour on a scene object, with the engine's callbacks.
//
// Callback order for a component: OnCreate when it is added (for a template, once the whole tree
// is built and wired), OnEnable whenever its object becomes active in the hierarchy, OnStart
// before its first OnUpdate, OnUpdate every frame while active, OnDisable when it becomes
// inactive, and OnDestroy when its object is destroyed at the end of a frame.
#include "platform/core/object.h"

namespace engine {

namespace detail {
// One address per component type, the identity type tests compare: a type_info comparison may
// compare the types' names character by character.
template <class T>
inline constexpr char kTypeKey = 0;
template <class T>
constexpr const void* TypeKeyOf() {
  return &kTypeKey<T>;
}
}  // namespace detail

class Collider;
class GameObject;
class PoolRemap;
class Scene;
class Transform;

class Component : public Object {
 public:
  ~Component() override = default;

  GameObject& GetGameObject() const { return *_gameObject; }
  Transform& GetTransform() const { return *_transform; }
  // Shorthands for the same calls on the owning object.
  template <class T>
  T* GetComponent() const;
  template <class T>
  T* GetComponentInParent() const;
  bool IsActiveAndEnabled() const;
  // OnCreate has run and OnDestroy has not: the only state in which callbacks are delivered.
  bool IsLive() const { return _created && !_destroyDelivered; }
  // The identity of the component's own type, for type tests (GameObject::GetComponent).
  const void* TypeKey() const { return _typeKey; }

 protected:
  Component() = default;

  virtual void OnCreate() {}
  virtual void OnStart() {}
  // Not overridden, it notes that the component has nothing to do each frame, and the scene
  // stops calling it.
  virtual void OnUpdate() { _updates = false; }
  virtual void OnEnable() {}
  virtual void OnDisable() {}
  virtual void OnDestroy() {}
  // Another collider began to overlap a trigger collider on this object.
  virtual void OnTriggerEnter(Collider& /*other*/) {}
  // The primary pointer pressed on a collider of this object.
  virtual void OnPointerDown() {}
  // The object pool hands this instance out again under new ids: bring it back to its
  // template's state, and carry references into its own tree over with `remap`. Runs before the
  // instance is placed and activated.
  virtual void OnPoolReuse(const PoolRemap& /*remap*/) {}

 private:
  friend class GameObject;
  friend class Scene;
  friend class ComponentCallbacks;

  GameObject* _gameObject = nullptr;  // The owner outlives its components.
  Transform* _transform = nullptr;    // the owner's, kept here: asked for all through a frame
  // The component's own type (detail::TypeKeyOf), set when it is added.
  const void* _typeKey = nullptr;
  // Carries the authored references of a reflected component over a pool reuse; set when the
  // component is added, for types that list their authored fields.
  void (*_remapAuthored)(Component&, const PoolRemap&) = nullptr;
  bool _created = false;
  bool _enableDelivered = false;
  bool _started = false;
  bool _updates = true;  // until its OnUpdate shows it has none
  bool _destroyDelivered = false;
};

// How the engine's services outside the scene (physics, the pool) deliver callbacks: only to a
// live component, without seeing the rest of its lifecycle state.
class ComponentCallbacks {
 public:
  static void TriggerEnter(Component& component, Collider& other) {
    if (component.IsLive()) component.OnTriggerEnter(other);
  }
  static void PointerDown(Component& component) {
    if (component.IsLive()) component.OnPointerDown();
  }
  static void PoolReuse(Component& component, const PoolRemap& remap) {
    if (component._remapAuthored != nullptr) component._remapAuthored(component, remap);
    component.OnPoolReuse(remap);
  }
};

}  // namespace engine
