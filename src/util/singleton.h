#pragma once
// Single-instance access for a component class: the live instance when there is one, else an
// active one found in the scene, else a new object made for it.
#include <string>

#include "platform/engine/engine.h"
#include "util/type_name.h"

template <class T>
class Singleton : public engine::Component {
 public:
  // Never empty. A destroyed instance counts as absent; an inactive one is not found.
  static T& Instance();

 protected:
  Singleton() = default;

 private:
  static inline engine::Ref<T> _instance;
};

template <class T>
T& Singleton<T>::Instance() {
  if (T* live = _instance.Get()) return *live;
  engine::Scene& scene = engine::Engine::Current().Scene();
  _instance = scene.FindObjectOfType<T>();
  if (T* found = _instance.Get()) return *found;
  engine::GameObject& object = scene.CreateObject(TypeName<T>() + " (Singleton)");
  T* made = object.AddComponent<T>();
  _instance = made;
  object.MarkSurvivesSceneChanges();
  return *made;
}
