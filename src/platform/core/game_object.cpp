/*
 * Builds an object around its transform, which is wired by hand as the first component, and passes
 * later activation changes and added components on to the scene.
 */
#include "platform/core/game_object.h"

#include "platform/core/scene.h"

namespace engine {

GameObject::GameObject(engine::Scene& scene, std::string name) : _scene(&scene), _name(std::move(name)) {
  auto transform = std::unique_ptr<Transform>(new Transform());
  transform->_gameObject = this;
  transform->_transform = transform.get();
  transform->_typeKey = detail::TypeKeyOf<Transform>();
  _transform = transform.get();
  _components.push_back(std::move(transform));
}

GameObject::~GameObject() {
  // Components go before the transform they may still look at.
  while (_components.size() > 1) _components.pop_back();
}

void GameObject::SetActive(bool active) {
  if (_activeSelf == active || _tornDown) return;
  _activeSelf = active;
  _scene->RefreshActivation(*this);
}

// The component is linked and stored before the scene hears of it, so code run from there can
// already reach its object and be found by lookups.
Component* GameObject::Attach(std::unique_ptr<Component> component) {
  Component* raw = component.get();
  raw->_gameObject = this;
  raw->_transform = _transform;
  _components.push_back(std::move(component));
  _scene->OnComponentAttached(*raw);
  return raw;
}

}  // namespace engine
