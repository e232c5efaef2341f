/*
 * Turns authored JSON into flat lists of nodes, and those lists into live scene objects. Reading
 * recurses from a root: a plain object is appended to the tree, while one with a "template" key is
 * expanded on the spot by reading that template's document under the same parent and then laying
 * the placement's own values over the copy. That recursion shares a stack of the templates being
 * placed, which exposes cycles. Component data is only stored while reading; ReadComponents later
 * turns it into plans, and FinishObjects runs those on the components that CreateObjects made.
 */
#include "content/trees.h"

#include <algorithm>

#include "content/json_values.h"
#include "platform/core/log.h"

namespace content {

namespace {

// Deeper trees are surely a mistake, and reading them must not exhaust the stack.
constexpr int kDeepestNesting = 64;
// Placements multiply: a few templates that each place another several times make a tree of
// millions of objects. None of the game's trees comes near this.
constexpr std::size_t kLargestTree = 10000;

// Counts the node itself and its ancestors, so -1 gives 0 and a root gives 1. ReadNode refuses an
// object whose parent already has depth 64, which leaves 64 levels as the deepest tree.
int Depth(const AuthoredTree& tree, int node) {
  int depth = 0;
  for (; node >= 0; node = tree.nodes[static_cast<std::size_t>(node)].parent) ++depth;
  return depth;
}

// The keys that place an object, whether authored in full or placed as a template.
void ReadPlacement(const Json& value, const std::string& at, const Reporter& reporter, AuthoredNode& node) {
  ReadOptional(value, "position", reporter, at, node.position);
  glm::vec3 euler(0.0f);
  // The rotation is written in Euler degrees. It is assigned only when the key is there and reads
  // well, so a placement without it keeps the template root's rotation instead of the zero start
  // value.
  if (value.contains("rotation") && ReadOptional(value, "rotation", reporter, at, euler))
    node.rotation = EulerDegrees(euler);
  // Scale is either one number or a value for each axis: 2 becomes (2, 2, 2). A scale that cannot
  // be read leaves the node's own in place.
  if (const auto scale = value.find("scale"); scale != value.end()) {
    float uniform = 1.0f;
    glm::vec3 read = node.scale;
    if (scale->is_number() ? ReadValue(*scale, reporter, Child(at, "scale"), uniform)
                           : ReadValue(*scale, reporter, Child(at, "scale"), read)) {
      if (scale->is_number()) read = glm::vec3(uniform);
      if (read.x == 0.0f || read.y == 0.0f || read.z == 0.0f)
        reporter.Error(Child(at, "scale"), "must not be zero on any axis");
      node.scale = read;
    }
  }
  ReadOptional(value, "active", reporter, at, node.active);
}

// A name that reads as a string but breaks the rules is cleared, so after a failure the caller
// must not take it for a usable name.
bool ReadName(const Json& value, const std::string& at, const Reporter& reporter, std::string& name) {
  if (!ReadValue(value, reporter, at, name)) return false;
  if (IsObjectName(name)) return true;
  reporter.Error(at, "\"" + name + "\" cannot name an object: names are not empty, not \".\", and hold no '/' or ':'");
  name.clear();
  return false;
}

}  // namespace

// The barred characters have a meaning in references: ':' parts the path from the type in
// "path:Type", and a leading '/' marks a scene path.
bool IsObjectName(const std::string& name) {
  return !name.empty() && name != "." && name.find_first_of("/:") == std::string::npos;
}

void TreeReader::ReadTemplate(const Json& document, const std::string& name) {
  // A root that places a template must still name its own.
  if (document.is_object() && document.contains("template") && !document.contains("name"))
    Reporter(_diag, _tree.file).Error("/name", "is missing");
  // The template goes on the stack before its own text is read, so a placement of it anywhere
  // inside itself is found as a cycle.
  _placing.push_back({name, _tree.file, ""});
  ReadNode(document, "", -1, Text{_tree.file, static_cast<int>(_tree.nodes.size())});
  _placing.pop_back();
}

// Scope -1 makes paths in this text start from the scene. Nothing goes on the placing stack, since
// a scene object is not a template and cannot be part of a cycle.
void TreeReader::ReadSceneObject(const Json& value, const std::string& at) { ReadNode(value, at, -1, Text{_tree.file, -1}); }

// Asked before a node is added and before a template is opened. With 9999 nodes one more still
// fits; at 10000 each further object is refused and the tree is marked incomplete, though the
// error appears once.
bool TreeReader::Full() {
  if (_tree.nodes.size() < kLargestTree) return false;
  _tree.incomplete = true;
  // A property of the whole tree, reported once at its file.
  if (!_reportedFull)
    Reporter(_diag, _tree.file)
        .Error("", "its placed templates make more than " + std::to_string(kLargestTree) +
                       " objects, the most one tree may hold: are templates placed inside each other too often?");
  _reportedFull = true;
  return true;
}

// `at` is the place inside text.file, not inside the tree, so it starts again from "" at the root
// of a placed template. `parent` is an index into the tree's nodes, or -1 for a root.
void TreeReader::ReadNode(const Json& value, const std::string& at, int parent, const Text& text) {
  const Reporter reporter(_diag, text.file);
  // The depth runs on through placed templates, because their roots are read under the placing
  // object's parent. Templates whose roots merely place one another add no depth; the cycle check
  // in Place ends those.
  if (Depth(_tree, parent) >= kDeepestNesting) {
    reporter.Error(at, "objects are nested more than " + std::to_string(kDeepestNesting) + " deep");
    return;
  }
  if (!value.is_object()) {
    reporter.TypeError(at, value, "an object {\"name\": ..., \"components\": [...], \"children\": [...]}");
    return;
  }
  if (value.contains("template")) {
    Place(value, at, parent, text);
    return;
  }
  if (Full()) return;
  ReportUnknownKeys(value, at, {"name", "position", "rotation", "scale", "active", "components", "children"}, reporter,
                    "an object");
  AuthoredNode node;
  node.path = at;
  node.parent = parent;
  // An object without a usable name is reported but still added, so the mistakes in its components
  // and children are reported in the same run.
  if (const auto name = value.find("name"); name == value.end())
    reporter.Error(Child(at, "name"), "is missing");
  else
    ReadName(*name, Child(at, "name"), reporter, node.name);
  ReadPlacement(value, at, reporter, node);

  if (const auto components = value.find("components"); components != value.end()) {
    const std::string listAt = Child(at, "components");
    if (!components->is_array()) {
      reporter.TypeError(listAt, *components, "a list of components");
    } else {
      // A bad entry is skipped and the rest are still read, so a component's index in the node can
      // be lower than in the text. If entry 0 is bad, entry 1 becomes components[0], while its
      // path still says 1.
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
        // File, path and scope travel with the component because its fields are read much later,
        // when the tree may hold text from several files. Errors and relative references must then
        // go by the text that wrote it.
        authored.file = text.file;
        authored.path = entryAt;
        authored.scope = text.scope;
        authored.data = entry;
        node.components.push_back(std::move(authored));
      }
    }
  }

  // The node is appended before its children are read, so a parent's index is always lower than
  // its children's. CreateObjects depends on that order. Links are indices because the list grows
  // during the recursion.
  const int index = static_cast<int>(_tree.nodes.size());
  _tree.nodes.push_back(std::move(node));
  if (parent >= 0) _tree.nodes[static_cast<std::size_t>(parent)].children.push_back(index);

  if (const auto children = value.find("children"); children != value.end()) {
    const std::string listAt = Child(at, "children");
    if (!children->is_array()) {
      reporter.TypeError(listAt, *children, "a list of objects");
      return;
    }
    for (std::size_t i = 0; i < children->size(); ++i) ReadNode((*children)[i], Child(listAt, i), index, text);
  }
}

void TreeReader::Place(const Json& value, const std::string& at, int parent, const Text& text) {
  const Reporter reporter(_diag, text.file);
  ReportUnknownKeys(value, at, {"template", "name", "position", "rotation", "scale", "active", "fields"}, reporter,
                    "a placed template");
  std::string name;
  if (!ReadRequired(value, "template", reporter, at, name)) {
    _tree.incomplete = true;
    return;
  }
  const std::string templateAt = Child(at, "template");
  // An unknown name has three outcomes: a generated template gets an error saying what made it, a
  // plain unknown name gets its own error, and with unread.templates set nothing is reported here.
  // The tree is marked incomplete in all three.
  const auto source = _sources.files.find(name);
  if (source == _sources.files.end()) {
    if (const auto made = _sources.generated.find(name); made != _sources.generated.end())
      reporter.Error(templateAt, "template \"" + name + "\" is made from " + made->second +
                                     ": only the templates of files can be placed");
    else if (!_library.unread.templates)
      reporter.Error(templateAt, "no template named \"" + name + "\"");
    _tree.incomplete = true;
    return;
  }
  // Only templates still being placed are on the stack, so the same template may stand twice side
  // by side; it is an error only inside itself.
  for (std::size_t i = 0; i < _placing.size(); ++i)
    if (_placing[i].name == name) {
      ReportCycle(i, Placing{name, text.file, at});
      _tree.incomplete = true;
      return;
    }
  if (Full()) return;

  // The copy's root takes the next free index, which is also the scope for paths in the template's
  // text. With 7 nodes so far, a template of three objects fills 7, 8 and 9.
  const std::size_t root = _tree.nodes.size();
  _placing.push_back({name, text.file, at});
  ReadNode(*source->second.document, "", parent, Text{source->second.file, static_cast<int>(root)});
  _placing.pop_back();
  if (_tree.nodes.size() == root) {
    _tree.incomplete = true;  // its root could not be read; that is reported in its file
    return;
  }

  // The reference is taken only now, since reading the template grew the list. If the template's
  // root is itself a placement, the inner one has already been applied at this same index, so the
  // outer placement's values win.
  AuthoredNode& placed = _tree.nodes[root];
  if (const auto newName = value.find("name"); newName != value.end()) {
    std::string read;
    if (ReadName(*newName, Child(at, "name"), reporter, read)) placed.name = read;
  }
  ReadPlacement(value, at, reporter, placed);
  if (const auto fields = value.find("fields"); fields != value.end())
    SetFields(*fields, Child(at, "fields"), static_cast<int>(root), name, text);
}

void TreeReader::SetFields(const Json& fields, const std::string& at, int root, const std::string& name,
                           const Text& text) {
  const Reporter reporter(_diag, text.file);
  if (!fields.is_object()) {
    reporter.TypeError(at, fields, "an object from a component (\"path:Type\") to the fields it sets");
    return;
  }
  // The copy was appended just now without a break, so its nodes are exactly those from root up
  // to, but not including, end.
  const int end = static_cast<int>(_tree.nodes.size());
  // Components are named from the placed root; the values they are given are read from the
  // placing text's own root, where they were written.
  FieldContext components(reporter, _library, &_tree, nullptr, "", root);
  for (const auto& [key, values] : fields.items()) {
    const std::string keyAt = Child(at, key);
    const bool scenePath = !key.empty() && key.front() == '/';
    const std::optional<Target> target =
        scenePath ? std::nullopt : components.ResolveRef(Json(key), keyAt, Want<engine::Component>());
    if (!target && !scenePath) continue;
    // The scenePath test must come first, because target is empty in that case. The range test
    // turns away a path that leads out of the copy to another node of the same tree.
    if (scenePath || target->tree != _tree.id || target->node < root || target->node >= end) {
      reporter.Error(keyAt, "\"" + key + "\" is not inside the placed template \"" + name + "\"");
      continue;
    }
    if (!values.is_object()) {
      reporter.TypeError(keyAt, values, "an object of field values");
      continue;
    }
    AuthoredComponent& component =
        _tree.nodes[static_cast<std::size_t>(target->node)].components[static_cast<std::size_t>(target->component)];
    for (const auto& [field, value] : values.items()) {
      const std::string fieldAt = Child(keyAt, field);
      if (field == "type") {
        reporter.Error(fieldAt, "a placed component keeps its type");
        continue;
      }
      // The value replaces the template's in this copy's data. Inner placements are applied before
      // outer ones, so the outermost setting of a field stays.
      component.data[field] = value;
      // The origin records that this one field was written in the placing text, so its errors and
      // relative paths go by that file and scope, not by the template's.
      FieldOrigin origin{field, text.file, fieldAt, text.scope};
      const std::string& fieldName = field;  // clang 14 cannot capture a structured binding
      // A field keeps one origin, that of its latest setter, in step with the value in data.
      const auto same = std::find_if(component.origins.begin(), component.origins.end(),
                                     [&](const FieldOrigin& o) { return o.field == fieldName; });
      if (same != component.origins.end())
        *same = std::move(origin);
      else
        component.origins.push_back(std::move(origin));
    }
  }
}

void TreeReader::ReportCycle(std::size_t first, const Placing& closing) {
  // The templates of the cycle in the order they place each other; placement i, written in
  // template i, places template i + 1. Reported from its least name, so that every way into the
  // cycle gives the same line.
  std::vector<std::string> names;
  // If the stack is A, B, C and C places B, then first is 1, names are B and C, and the placements
  // are the one in B and the closing one in C. The line reads B places C, which places B, and is
  // reported in B's file. Entering through C gives the same line.
  std::vector<const Placing*> placements;
  for (std::size_t i = first; i < _placing.size(); ++i) names.push_back(_placing[i].name);
  for (std::size_t i = first + 1; i < _placing.size(); ++i) placements.push_back(&_placing[i]);
  placements.push_back(&closing);
  const std::size_t k = names.size();
  const std::size_t least = static_cast<std::size_t>(std::min_element(names.begin(), names.end()) - names.begin());
  const std::size_t from = least;
  std::string chain = "\"" + names[from] + "\" places \"" + names[(from + 1) % k] + "\"";
  for (std::size_t step = 2; step <= k; ++step) chain += ", which places \"" + names[(from + step) % k] + "\"";
  const Placing& where = *placements[from];
  Reporter(_diag, where.file).Error(Child(where.at, "template"), "templates placed in a cycle: " + chain);
}

void ReadComponents(AuthoredTree& tree, const Library& library, Diagnostics& diagnostics) {
  for (auto& node : tree.nodes)
    for (auto& component : node.components) {
      // Plans set before (a generated tree's) are kept; authored fields come after them.
      if (!component.type->read) continue;
      FieldContext ctx(component.MakeReporter(diagnostics), library, &tree, &component, component.path);
      // Placements have already merged their values into data, so the reader sees only the final
      // value of each field.
      component.type->read(component.data, ctx, component.plans);
    }
}

TreeInstance CreateObjects(const AuthoredTree& tree, engine::Scene& scene) {
  TreeInstance instance;
  instance.objects.resize(tree.nodes.size(), nullptr);
  instance.components.resize(tree.nodes.size());
  for (std::size_t i = 0; i < tree.nodes.size(); ++i) {
    const AuthoredNode& node = tree.nodes[i];
    // The parent's object exists already, because parents come before their children in the list.
    engine::Transform* parent =
        node.parent >= 0 ? &instance.objects[static_cast<std::size_t>(node.parent)]->GetTransform() : nullptr;
    engine::GameObject& object = scene.CreateObject(node.name, parent);
    engine::Transform& transform = object.GetTransform();
    transform.SetLocalPosition(node.position);
    transform.SetLocalRotation(node.rotation);
    transform.SetLocalScale(node.scale);
    instance.objects[i] = &object;
    // Whatever add returns is kept, so components[i][c] here matches component c of node i in the
    // tree. FinishObjects pairs them by these indices.
    for (const auto& component : node.components) instance.components[i].push_back(component.type->add(object));
  }
  return instance;
}

// Needs the instance that CreateObjects made from this same tree. Every object and component
// exists before the first plan runs, so a plan can refer to nodes that come later in the tree.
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
  // Objects are switched off in a pass of their own, after the last plan has run, so no plan meets
  // an object that this tree has already made inactive.
  for (std::size_t i = 0; i < tree.nodes.size(); ++i)
    if (!tree.nodes[i].active) instance.objects[i]->SetActive(false);
}

engine::TemplatePtr MakeTreeTemplate(std::shared_ptr<const AuthoredTree> tree, std::shared_ptr<const SceneIndex> scene) {
  const std::string name = tree->name;
  // The function holds shared ownership of the tree and the scene index, so both live as long as
  // the template does. Each call builds a new set of objects from the same tree.
  return engine::MakeTemplate(name, [tree, scene](engine::Scene& target) -> engine::GameObject& {
    const TreeInstance instance = CreateObjects(*tree, target);
    FinishObjects(*tree, instance, scene.get());
    // The root is the first node read, so it is the first object. The tree must therefore hold at
    // least one node.
    return *instance.objects.front();
  });
}

}  // namespace content
