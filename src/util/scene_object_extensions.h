#pragma once
// Get-or-add of a component on a scene object.
#include <exception>

#include "platform/core/game_object.h"

// The game's one exception type: a component that could be neither found nor added.
class ComponentMissingException : public std::exception {
 public:
  ComponentMissingException();
};

class SceneObjectExtensions {
 public:
  template <class T>
  static T& GetOrAddComponent(engine::GameObject& object) {
    if (T* existing = object.GetComponent<T>()) return *existing;
    object.AddComponent<T>();
    if (T* added = object.GetComponent<T>()) return *added;
    throw ComponentMissingException();
  }
};

class SceneObjectExtensionsHandler {
 public:
  template <class T>
  static T& GetOrAddComponent(engine::GameObject& object) {
    return SceneObjectExtensions::GetOrAddComponent<T>(object);
  }
};

// Frame-rate display; it shows nothing yet.
class FPSDisplay final : public engine::Component {};
