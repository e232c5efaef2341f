#pragma once
// The loader's inner model. Each object tree is kept as it was authored, and each of its
// components as a list of plans that set its fields on a freshly built component, with
// references resolved against the tree being built (or the installed scene) by node and index.
#include <functional>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <typeindex>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "content/diagnostics.h"
#include "platform/core/component.h"
#include "platform/core/game_object.h"
#include "platform/core/object_template.h"
#include "platform/render/rendering.h"
#include "platform/core/transform.h"
#include "util/type_name.h"

namespace content {

// An object of a tree (component -1) or one of its components, by index.
struct Target {
  int tree = -1;
  int node = -1;
  int component = -1;
};

struct BuildContext;
class FieldContext;
using FieldPlan = std::function<void(engine::Component&, const BuildContext&)>;
struct ComponentType;

// A field whose value was set where its template was placed: written in another file, with
// references read from that file's own root.
struct FieldOrigin {
  std::string field;
  std::string file;
  std::string at;
  int scope = -1;
};

struct AuthoredComponent {
  const ComponentType* type = nullptr;
  std::string file;  // the file its entry is written in
  std::string path;  // pointer of the component's entry in `file`
  // The node that relative paths start from: the root of the template it was written in;
  // -1 in a scene file, where every path is a scene path.
  int scope = -1;
  Json data;  // as authored, with the fields set where it was placed, for checks across components
  std::vector<FieldOrigin> origins;
  std::vector<FieldPlan> plans;
  // References that resolved, by pointer relative to `path` ("/_cups/0", "/PanelLists/InGamePanel").
  std::map<std::string, Target> refs;

  // Reports problems at the pointers of `file`, or of the file that set the field.
  Reporter MakeReporter(Diagnostics& diagnostics) const;
};

struct AuthoredNode {
  std::string name;
  std::string path;
  glm::vec3 position{0.0f};
  glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
  glm::vec3 scale{1.0f};
  bool active = true;
  int parent = -1;
  std::vector<int> children;
  std::vector<AuthoredComponent> components;
};

// A template (one root, node 0) or a scene file's objects (any number of roots).
struct AuthoredTree {
  int id = -1;
  bool scene = false;
  std::string file;
  std::string name;  // a template's name
  std::vector<AuthoredNode> nodes;  // parents before children
  // A template it places is missing (reported where it is placed): what refers into the
  // missing part would only report that again, so its fields are not read.
  bool incomplete = false;
  std::vector<int> Roots() const;
};

// The live objects of one built tree, by node and component index.
struct TreeInstance {
  std::vector<engine::GameObject*> objects;
  std::vector<std::vector<engine::Component*>> components;
};

// The installed scene's objects, which templates reach by scene path.
struct SceneIndex {
  std::map<int, std::vector<engine::Ref<engine::GameObject>>> objects;
  std::map<int, std::vector<std::vector<engine::Ref<engine::Component>>>> components;
};

struct BuildContext {
  int tree = -1;
  const TreeInstance* local = nullptr;
  const SceneIndex* scene = nullptr;

  engine::GameObject* Object(const Target& target) const;
  engine::Component* ComponentAt(const Target& target) const;
  template <class T>
  T* Get(const Target& target) const {
    if constexpr (std::is_same_v<T, engine::GameObject>) {
      return Object(target);
    } else if constexpr (std::is_same_v<T, engine::Transform>) {
      engine::GameObject* object = Object(target);
      return object != nullptr ? &object->GetTransform() : nullptr;
    } else {
      return dynamic_cast<T*>(ComponentAt(target));
    }
  }
};

// A named operation that the authored UI binds to a button or a switch.
struct Handler {
  enum class Argument { None, Bool, VirtualCamera };
  std::string name;        // "GameOverPanel.OnSuccessButtonClicked"
  std::string targetType;  // component type it runs on; empty for a single-instance controller
  std::type_index targetClass = typeid(void);
  bool targetOptional = false;  // a single instance is used when no target is named
  Argument argument = Argument::None;
  std::function<void(engine::Component* target, bool flag, engine::VirtualCamera* camera)> call;
};
const Handler* FindHandler(std::string_view name);

// Everything that fields may refer to by name or by path.
struct Library {
  // The content folder, which files named by the data are read from.
  std::filesystem::path folder;
  std::vector<std::shared_ptr<AuthoredTree>> trees;  // by id
  std::map<std::string, int> templateIds;        // template name to tree
  std::map<std::string, engine::TemplatePtr> templates;
  std::map<std::string, engine::MaterialPtr> materials;
  std::set<std::string, std::less<>> parts;  // names of templates that are only placed
  // Files that could not be read (reported as such): a name that may be theirs is not then
  // reported missing as well.
  struct Unread {
    bool templates = false;  // a file that makes templates: game.json, balls, boards, a template file
    bool materials = false;
    bool scene = false;  // scene.json or ui.json
  } unread;
  std::vector<int> sceneTrees;
  std::shared_ptr<SceneIndex> scene = std::make_shared<SceneIndex>();
};

// What a reference must land on.
struct TypeWant {
  enum class Kind { Object, Transform, Component };
  Kind kind = Kind::Component;
  std::type_index type = typeid(engine::Component);
  std::string label;
};

// A registered component type: how to add it, which classes it is, how to read its fields.
struct ComponentType {
  std::string name;
  std::vector<std::type_index> kinds;  // its own class first, then the bases a reference may ask for
  std::function<engine::Component*(engine::GameObject&)> add;
  // Reads every key of `data` but "type"; appends the plans that set them.
  std::function<void(const Json& data, FieldContext& ctx, std::vector<FieldPlan>& plans)> read;

  bool IsA(std::type_index type) const;
};
const ComponentType* FindComponentType(std::string_view name);
const ComponentType* FindComponentType(std::type_index type);
// Why a type name cannot stand in a tree although it names a game class; empty when it can.
std::string ReservedComponentNote(std::string_view name);

// "engine.Collider" reads as "Collider" in messages.
std::string ShortTypeName(std::string name);

template <class T>
TypeWant Want() {
  TypeWant want;
  want.type = typeid(T);
  if constexpr (std::is_same_v<T, engine::GameObject>) {
    want.kind = TypeWant::Kind::Object;
    want.label = "scene object";
  } else if constexpr (std::is_same_v<T, engine::Transform>) {
    want.kind = TypeWant::Kind::Transform;
    want.label = "Transform";
  } else {
    const ComponentType* type = FindComponentType(std::type_index(typeid(T)));
    want.label = type != nullptr ? type->name : ShortTypeName(TypeName<T>());
  }
  return want;
}

// Reads the fields of one component (or of a controller the loader makes), with what they may
// refer to. Resolved references are recorded on `component` when there is one.
class FieldContext : public Reporter {
 public:
  // Relative paths start from `scope` when given, else from the root the component's field was
  // written under.
  FieldContext(const Reporter& reporter, const Library& library, const AuthoredTree* tree, AuthoredComponent* authored,
               std::string base, std::optional<int> scope = std::nullopt)
      : Reporter(reporter), _library(&library), _tree(tree), _component(authored), _base(std::move(base)), _scope(scope) {}

  const std::string& Base() const { return _base; }
  const Library& Lib() const { return *_library; }
  int TreeId() const { return _tree != nullptr ? _tree->id : -1; }
  // The node that a relative path at `at` starts from; -1 where paths are scene paths.
  int Scope(const std::string& at) const;

  std::optional<Target> ResolveRef(const Json& value, const std::string& at, const TypeWant& want);
  // A template whose root carries `want`.
  std::optional<engine::TemplatePtr> ResolveTemplate(const Json& value, const std::string& at, const TypeWant& want) const;
  std::optional<engine::MaterialPtr> ResolveMaterial(const Json& value, const std::string& at) const;

 private:
  std::optional<int> FindObject(const std::string& path, bool scenePath, const std::string& at, int& tree) const;

  const Library* _library;
  const AuthoredTree* _tree;
  AuthoredComponent* _component;
  std::string _base;
  std::optional<int> _scope;
};

// Why no template can be made of `name`, for the line that reports it.
std::string NoTemplateNamed(const Library& library, const std::string& name);

const AuthoredNode* NodeAt(const Library& library, const Target& target);
const AuthoredComponent* AuthoredComponentAt(const Library& library, const Target& target);

}  // namespace content
