#pragma once
// Object templates: recipes that build a fresh object tree. A template is built in code or read
// from a data file; either way it is a function that makes the tree at the scene root with the
// template's own placement. Templates are shared and compared by identity (the pool keys on it).
#include <functional>
#include <memory>
#include <string>

namespace engine {

class GameObject;
class Scene;

class ObjectTemplate {
 public:
  using Builder = std::function<GameObject&(Scene& scene)>;

  ObjectTemplate(std::string name, Builder build) : _name(std::move(name)), _build(std::move(build)) {}

  const std::string& Name() const { return _name; }
  // Builds the tree; use Scene::Instantiate, which also runs the components' creation callbacks.
  GameObject& Build(Scene& scene) const { return _build(scene); }

 private:
  std::string _name;
  Builder _build;
};

using TemplatePtr = std::shared_ptr<const ObjectTemplate>;

inline TemplatePtr MakeTemplate(std::string name, ObjectTemplate::Builder build) {
  return std::make_shared<const ObjectTemplate>(std::move(name), std::move(build));
}

// A template whose root object carries a T: "a LevelBehaviour template", "a ball template".
template <class T>
class Template {
 public:
  Template() = default;
  Template(std::nullptr_t) {}
  explicit Template(TemplatePtr source) : _source(std::move(source)) {}

  const TemplatePtr& Source() const { return _source; }
  const ObjectTemplate* Get() const { return _source.get(); }
  explicit operator bool() const { return _source != nullptr; }
  const std::string& Name() const { return _source->Name(); }

  friend bool operator==(const Template& a, const Template& b) { return a._source == b._source; }

 private:
  TemplatePtr _source;
};

}  // namespace engine
