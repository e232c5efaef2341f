#include "content/trees.h"

#include "content/json_values.h"
#include "platform/core/log.h"

namespace content {

namespace {

// Deeper trees are surely a mistake, and reading them must not exhaust the stack.
constexpr int kDeepestNesting = 64;

int Depth(const AuthoredTree& tree, int node) {
  int depth = 0;
  for (; node >= 0; node = tree.nodes[static_cast<std::size_t>(node)].parent) ++depth;
  return depth;
}

}  // namespace

void ReadNode(const Json& value, const std::string& at, int parent, AuthoredTree& tree, const Reporter& reporter) {
  if (Depth(tree, parent) >= kDeepestNesting) {
    reporter.Error(at, "objects are nested more than " + std::to_string(kDeepestNesting) + " deep");
    return;
  }
  if (!value.is_object()) {
    reporter.TypeError(at, value, "an object {\"name\": ..., \"components\": [...], \"children\": [...]}");
    return;
  }
  ReportUnknownKeys(value, at, {"name", "position", "rotation", "scale", "active", "components", "children"}, reporter,
                    "an object");
  AuthoredNode node;
  node.path = at;
  node.parent = parent;
  if (ReadRequired(value, "name", reporter, at, node.name)) {
    if (node.name.empty() || node.name == "." || node.name.find_first_of("/:") != std::string::npos) {
      reporter.Error(Child(at, "name"), "\"" + node.name + "\" cannot name an object: names are not empty, not \".\", "
                                        "and hold no '/' or ':'");
      node.name.clear();
    }
  }
  ReadOptional(value, "position", reporter, at, node.position);
  glm::vec3 euler(0.0f);
  if (ReadOptional(value, "rotation", reporter, at, euler)) node.rotation = EulerDegrees(euler);
  if (const auto scale = value.find("scale"); scale != value.end()) {
    float uniform = 1.0f;
    if (scale->is_number() ? ReadValue(*scale, reporter, Child(at, "scale"), uniform)
                           : ReadValue(*scale, reporter, Child(at, "scale"), node.scale)) {
      if (scale->is_number()) node.scale = glm::vec3(uniform);
      if (node.scale.x == 0.0f || node.scale.y == 0.0f || node.scale.z == 0.0f)
        reporter.Error(Child(at, "scale"), "must not be zero on any axis");
    }
  }
  ReadOptional(value, "active", reporter, at, node.active);

  if (const auto components = value.find("components"); components != value.end()) {
    const std::string listAt = Child(at, "components");
    if (!components->is_array()) {
      reporter.TypeError(listAt, *components, "a list of components");
    } else {
      for (std::size_t i = 0; i < components->size(); ++i) {
        const Json& entry = (*components)[i];
        const std::string entryAt = Child(listAt, i);
        if (!entry.is_object()) {
          reporter.TypeError(entryAt, entry, "a component {\"type\": ..., fields...}");
          continue;
        }
        std::string typeName;
        if (!ReadRequired(entry, "type", reporter, entryAt, typeName)) continue;
        const ComponentType* type = FindComponentType(typeName);
        if (type == nullptr) {
          const std::string note = ReservedComponentNote(typeName);
          reporter.Error(Child(entryAt, "type"), note.empty() ? "unknown component type \"" + typeName + "\"" : note);
          continue;
        }
        AuthoredComponent authored;
        authored.type = type;
        authored.path = entryAt;
        authored.data = entry;
        node.components.push_back(std::move(authored));
      }
    }
  }

  const int index = static_cast<int>(tree.nodes.size());
  tree.nodes.push_back(std::move(node));
  if (parent >= 0) tree.nodes[static_cast<std::size_t>(parent)].children.push_back(index);

  if (const auto children = value.find("children"); children != value.end()) {
    const std::string listAt = Child(at, "children");
    if (!children->is_array()) {
      reporter.TypeError(listAt, *children, "a list of objects");
      return;
    }
    for (std::size_t i = 0; i < children->size(); ++i) ReadNode((*children)[i], Child(listAt, i), index, tree, reporter);
  }
}

void ReadComponents(AuthoredTree& tree, const Library& library, Diagnostics& diagnostics) {
  const Reporter reporter(diagnostics, tree.file);
  for (auto& node : tree.nodes)
    for (auto& component : node.components) {
      // Plans set before (a generated tree's) are kept; authored fields come after them.
      if (!component.type->read) continue;
      FieldContext ctx(reporter, library, &tree, &component, component.path);
      component.type->read(component.data, ctx, component.plans);
    }
}

TreeInstance CreateObjects(const AuthoredTree& tree, engine::Scene& scene) {
  TreeInstance instance;
  instance.objects.resize(tree.nodes.size(), nullptr);
  instance.components.resize(tree.nodes.size());
  for (std::size_t i = 0; i < tree.nodes.size(); ++i) {
    const AuthoredNode& node = tree.nodes[i];
    engine::Transform* parent =
        node.parent >= 0 ? &instance.objects[static_cast<std::size_t>(node.parent)]->GetTransform() : nullptr;
    engine::GameObject& object = scene.CreateObject(node.name, parent);
    engine::Transform& transform = object.GetTransform();
    transform.SetLocalPosition(node.position);
    transform.SetLocalRotation(node.rotation);
    transform.SetLocalScale(node.scale);
    instance.objects[i] = &object;
    for (const auto& component : node.components) instance.components[i].push_back(component.type->add(object));
  }
  return instance;
}

void FinishObjects(const AuthoredTree& tree, const TreeInstance& instance, const SceneIndex* scene) {
  BuildContext build;
  build.tree = tree.id;
  build.local = &instance;
  build.scene = scene;
  for (std::size_t i = 0; i < tree.nodes.size(); ++i) {
    const auto& authored = tree.nodes[i].components;
    for (std::size_t c = 0; c < authored.size(); ++c) {
      engine::Component* component = instance.components[i][c];
      if (component == nullptr) continue;
      for (const auto& plan : authored[c].plans) plan(*component, build);
    }
  }
  for (std::size_t i = 0; i < tree.nodes.size(); ++i)
    if (!tree.nodes[i].active) instance.objects[i]->SetActive(false);
}

engine::TemplatePtr MakeTreeTemplate(std::shared_ptr<const AuthoredTree> tree, std::shared_ptr<const SceneIndex> scene) {
  const std::string name = tree->name;
  return engine::MakeTemplate(name, [tree, scene](engine::Scene& target) -> engine::GameObject& {
    const TreeInstance instance = CreateObjects(*tree, target);
    FinishObjects(*tree, instance, scene.get());
    return *instance.objects.front();
  });
}

}  // namespace content
