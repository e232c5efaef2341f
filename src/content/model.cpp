/*
 * Resolves the references written in content data to tree, node and component indices, and later
 * turns those indices into live objects. FieldContext does the first half while fields are read:
 * ResolveRef splits the text, FindObject walks the names, and the resulting Target is recorded on
 * the component being read. BuildContext does the second half, looking in the tree being built or
 * else in the installed scene. Lookups by index answer null when out of range, while lookups by
 * name report the problem and return nullopt. The Library must therefore hold the trees, templates
 * and materials before fields that name them are read.
 */
#include "content/model.h"

#include <algorithm>

namespace content {

// Roots come in node order. A template, with its single root, gives {0}.
std::vector<int> AuthoredTree::Roots() const {
  std::vector<int> roots;
  for (std::size_t i = 0; i < nodes.size(); ++i)
    if (nodes[i].parent < 0) roots.push_back(static_cast<int>(i));
  return roots;
}

// Each field set at a placement gets a relocation from its pointer under `path` to the file and
// pointer where it was really written. A problem in such a field is then shown where the author
// can change it.
Reporter AuthoredComponent::MakeReporter(Diagnostics& diagnostics) const {
  std::vector<Relocation> moves;
  for (const auto& origin : origins) moves.push_back({Child(path, origin.field), origin.file, origin.at});
  return Reporter(diagnostics, file).Relocated(std::move(moves));
}

// Every component type counts as an engine::Component, even if its kinds do not list that base.
bool ComponentType::IsA(std::type_index type) const {
  return type == std::type_index(typeid(engine::Component)) || std::find(kinds.begin(), kinds.end(), type) != kinds.end();
}

std::string ShortTypeName(std::string name) {
  // rfind with position 0 can match only at the start, so this is a prefix test. The 7 is the
  // length of "engine.".
  if (name.rfind("engine.", 0) == 0) name.erase(0, 7);
  return name;
}

// Null means that the target is unset, out of range or not in the index, so callers must test the
// result.
engine::GameObject* BuildContext::Object(const Target& target) const {
  if (target.node < 0) return nullptr;
  const auto node = static_cast<std::size_t>(target.node);
  // A target in the tree being built is looked up only among the local objects and never falls
  // through to the scene, even when its index is out of range.
  if (target.tree == tree && local != nullptr) return node < local->objects.size() ? local->objects[node] : nullptr;
  if (scene == nullptr) return nullptr;
  const auto it = scene->objects.find(target.tree);
  if (it == scene->objects.end() || node >= it->second.size()) return nullptr;
  // The scene index holds Refs and not plain pointers, so the object is fetched anew at each call.
  return it->second[node].Get();
}

// Follows the same path as Object, with one more index. A target that names only an object has
// component -1 and gives null.
engine::Component* BuildContext::ComponentAt(const Target& target) const {
  if (target.node < 0 || target.component < 0) return nullptr;
  const auto node = static_cast<std::size_t>(target.node);
  const auto index = static_cast<std::size_t>(target.component);
  if (target.tree == tree && local != nullptr) {
    if (node >= local->components.size() || index >= local->components[node].size()) return nullptr;
    return local->components[node][index];
  }
  if (scene == nullptr) return nullptr;
  const auto it = scene->components.find(target.tree);
  if (it == scene->components.end() || node >= it->second.size() || index >= it->second[node].size()) return nullptr;
  return it->second[node][index].Get();
}

// The pointer leads into the tree's node vector, so it holds only until nodes are added to or
// removed from that tree. A default Target gives null.
const AuthoredNode* NodeAt(const Library& library, const Target& target) {
  if (target.tree < 0 || static_cast<std::size_t>(target.tree) >= library.trees.size()) return nullptr;
  const AuthoredTree& tree = *library.trees[static_cast<std::size_t>(target.tree)];
  if (target.node < 0 || static_cast<std::size_t>(target.node) >= tree.nodes.size()) return nullptr;
  return &tree.nodes[static_cast<std::size_t>(target.node)];
}

const AuthoredComponent* AuthoredComponentAt(const Library& library, const Target& target) {
  const AuthoredNode* node = NodeAt(library, target);
  if (node == nullptr || target.component < 0 || static_cast<std::size_t>(target.component) >= node->components.size())
    return nullptr;
  return &node->components[static_cast<std::size_t>(target.component)];
}

namespace {

// n separators always give n + 1 parts, empty ones included: "a//b" gives "a", "", "b", and an
// empty text gives one empty part. FindObject relies on this to notice doubled or trailing
// slashes, and on there always being a first segment.
std::vector<std::string> Split(std::string_view text, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find(separator, start);
    parts.emplace_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) return parts;
    // After a trailing separator, start equals the text's size. substr still accepts that and
    // yields the last, empty part.
    start = end + 1;
  }
}

}  // namespace

// The first rule that applies wins: a scope given to the constructor, then, without a component,
// the root of a template or -1, then the origin of a field set at a placement, then the
// component's own scope.
int FieldContext::Scope(const std::string& at) const {
  if (_scope) return *_scope;
  if (_component == nullptr) return _tree != nullptr && !_tree->scene ? 0 : -1;
  // IsWithin also covers pointers below the field, so the elements of a list set at a placement
  // use the placing file's scope as well.
  for (const auto& origin : _component->origins)
    if (IsWithin(at, Child(_base, origin.field))) return origin.scope;
  return _component->scope;
}

// Returns the node index and writes `tree` only on success. With scenePath false, _tree must be
// set and the scope must not be negative; ResolveRef ensures both.
std::optional<int> FieldContext::FindObject(const std::string& path, bool scenePath, const std::string& at,
                                            int& tree) const {
  const std::string shown = "\"" + path + "\"";
  const int scope = Scope(at);
  if (path == ".") {
    if (_tree == nullptr || scope < 0) {
      Error(at, "\".\" names a template's root, and this is not a template");
      return std::nullopt;
    }
    tree = _tree->id;
    return scope;
  }
  // Only one leading slash is dropped, and only from a scene path: "/Cups/Cup0" gives "Cups" and
  // "Cup0". The path "/" leaves one empty name, which is refused just below.
  std::vector<std::string> segments = Split(scenePath && !path.empty() && path[0] == '/' ? path.substr(1) : path, '/');
  if (std::any_of(segments.begin(), segments.end(), [](const std::string& s) { return s.empty(); })) {
    Error(at, "malformed path " + shown + ": names are separated by single slashes");
    return std::nullopt;
  }

  // Candidates for the first name: the scene's roots, or the template root's children.
  std::vector<std::pair<int, int>> current;
  if (scenePath) {
    // All scene trees are searched together, so roots of the same name in two scene files make a
    // path ambiguous.
    for (int id : _library->sceneTrees) {
      const AuthoredTree& t = *_library->trees[static_cast<std::size_t>(id)];
      for (int root : t.Roots())
        if (t.nodes[static_cast<std::size_t>(root)].name == segments[0]) current.emplace_back(id, root);
    }
  } else {
    const AuthoredTree& t = *_tree;
    for (int child : t.nodes[static_cast<std::size_t>(scope)].children)
      if (t.nodes[static_cast<std::size_t>(child)].name == segments[0]) current.emplace_back(t.id, child);
  }
  std::string walked;
  // At the top of each round, `current` holds the objects that match segments[i]. It must come
  // down to exactly one before the walk goes to its children. For "Cups/Cup0", round 0 settles
  // Cups and gathers its children named Cup0, and round 1 settles that one.
  for (std::size_t i = 0;; ++i) {
    walked += (i == 0 ? "" : "/") + segments[i];
    if (current.empty()) {
      if (scenePath && i == 0 && _library->unread.scene) return std::nullopt;  // may be in the file not read
      // The full path is added only when the walk stopped early. The second comparison allows for
      // the leading slash that was dropped from a scene path.
      Error(at, std::string(scenePath ? "no scene object at \"" : "no object at \"") + walked + "\"" +
                    (walked != path && "/" + walked != path ? " (in " + shown + ")" : ""));
      return std::nullopt;
    }
    // Duplicate names are refused at every level, not only the last, because taking the first
    // match would make the result depend on the order of the objects.
    if (current.size() > 1) {
      Error(at, "path " + shown + " is ambiguous: " + std::to_string(current.size()) + " objects are named \"" +
                    segments[i] + "\" there");
      return std::nullopt;
    }
    if (i + 1 == segments.size()) break;
    // The pair is copied, not bound by reference, because `current` is cleared before treeId and
    // node are last used.
    const auto [treeId, node] = current.front();
    const AuthoredTree& t = *_library->trees[static_cast<std::size_t>(treeId)];
    current.clear();
    for (int child : t.nodes[static_cast<std::size_t>(node)].children)
      if (t.nodes[static_cast<std::size_t>(child)].name == segments[i + 1]) current.emplace_back(treeId, child);
  }
  tree = current.front().first;
  return current.front().second;
}

// Works in three steps: split the text at the colon, find the object, then choose one component on
// it if the field wants a component. A failure returns nullopt and leaves refs without a new
// entry.
std::optional<Target> FieldContext::ResolveRef(const Json& value, const std::string& at, const TypeWant& want) {
  if (!value.is_string()) {
    TypeError(at, value, "a reference (a path such as \"Cups/Cup0:CupBehaviour\") or null");
    return std::nullopt;
  }
  const std::string& text = value.get_ref<const std::string&>();
  const std::size_t colon = text.find(':');
  // Without a colon, substr takes the whole text as the path. "Cups/Cup0:CupBehaviour" splits into
  // "Cups/Cup0" and "CupBehaviour".
  const std::string objectPath = text.substr(0, colon);
  std::string typePart = colon == std::string::npos ? std::string() : text.substr(colon + 1);
  // Refuses ":Type", "path:" and a second colon as in "a:b:c".
  if (objectPath.empty() || (colon != std::string::npos && (typePart.empty() || typePart.find(':') != std::string::npos))) {
    Error(at, "malformed reference \"" + text + "\": expected \"path\" or \"path:Component\"");
    return std::nullopt;
  }
  // A path counts from the scene if it starts with a slash, and also when there is no template
  // root to start from.
  const bool scenePath = objectPath[0] == '/' || _tree == nullptr || Scope(at) < 0;
  Target target;
  const std::optional<int> node = FindObject(objectPath, scenePath, at, target.tree);
  if (!node) return std::nullopt;
  target.node = *node;

  // For an object or a Transform, target.component stays -1. The suffix ":Transform" is accepted
  // for a Transform field, where it changes nothing.
  if (want.kind != TypeWant::Kind::Component) {
    if (!typePart.empty() && !(want.kind == TypeWant::Kind::Transform && typePart == "Transform")) {
      Error(at, "\"" + text + "\" names a component, but this field takes a " + want.label);
      return std::nullopt;
    }
  } else {
    // "Type" or "Type#k": the k-th component of that type on the object.
    std::optional<std::size_t> index;
    if (const std::size_t hash = typePart.find('#'); hash != std::string::npos) {
      const std::string digits = typePart.substr(hash + 1);
      typePart.resize(hash);
      // At most three digits are allowed, so the number is 999 or less and std::stoi cannot
      // overflow and throw.
      if (digits.empty() || digits.size() > 3 || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        Error(at, "malformed reference \"" + text + "\": expected a number after '#'");
        return std::nullopt;
      }
      index = static_cast<std::size_t>(std::stoi(digits));
    }
    const ComponentType* named = nullptr;
    if (!typePart.empty()) {
      named = FindComponentType(typePart);
      if (named == nullptr) {
        Error(at, "unknown component type \"" + typePart + "\" in \"" + text + "\"");
        return std::nullopt;
      }
      // The type may be named more exactly than the field asks, but it must still be one that the
      // field can hold.
      if (!named->IsA(want.type)) {
        Error(at, "\"" + text + "\" names a " + typePart + ", but this field takes a " + want.label);
        return std::nullopt;
      }
    }
    // Dereferenced without a test because FindObject has just returned this tree and node.
    const AuthoredNode& authored = *NodeAt(*_library, target);
    std::vector<int> candidates;
    for (std::size_t i = 0; i < authored.components.size(); ++i) {
      const ComponentType* type = authored.components[i].type;
      if (type == nullptr) continue;
      // A named type must match exactly, so types derived from it are not counted. Without a name,
      // each component that fits the wanted type counts.
      if (named != nullptr ? type == named : type->IsA(want.type)) candidates.push_back(static_cast<int>(i));
    }
    const std::string what = named != nullptr ? named->name : want.label;
    if (candidates.empty()) {
      Error(at, "\"" + objectPath + "\" has no " + what);
      return std::nullopt;
    }
    // An index, even #0, settles the choice between several matches. Without one, a single match
    // is required.
    if (!index && candidates.size() > 1) {
      Error(at, "\"" + text + "\" is ambiguous: \"" + objectPath + "\" has " + std::to_string(candidates.size()) + " " +
                    what + " components; name one as \"" + what + "#k\"");
      return std::nullopt;
    }
    // k starts at 0 and counts only the candidates. With components A, B, A and the suffix "A#1",
    // candidates is {0, 2} and the target is component 2.
    const std::size_t k = index.value_or(0);
    if (k >= candidates.size()) {
      Error(at, "\"" + objectPath + "\" has only " + std::to_string(candidates.size()) + " " + what + " component" +
                    (candidates.size() == 1 ? "" : "s"));
      return std::nullopt;
    }
    target.component = candidates[k];
  }
  // The key is the pointer with the base cut off: with base "/uiController",
  // "/uiController/PanelLists/InGamePanel" is stored as "/PanelLists/InGamePanel". Checks across
  // components look references up by these keys.
  if (_component != nullptr && at.size() >= _base.size()) _component->refs[at.substr(_base.size())] = target;
  return target;
}

std::optional<engine::TemplatePtr> FieldContext::ResolveTemplate(const Json& value, const std::string& at,
                                                                  const TypeWant& want) const {
  if (!value.is_string()) {
    TypeError(at, value, "a template name");
    return std::nullopt;
  }
  const std::string& name = value.get_ref<const std::string&>();
  const auto it = _library->templateIds.find(name);
  if (it == _library->templateIds.end()) {
    // A known part is reported even when some template file was not read, since its name cannot be
    // a template in that file. Any other unknown name stays unreported then, because the unread
    // file may define it.
    if (_library->parts.count(name) != 0 || !_library->unread.templates) Error(at, NoTemplateNamed(*_library, name));
    return std::nullopt;
  }
  const AuthoredTree& tree = *_library->trees[static_cast<std::size_t>(it->second)];
  const auto& root = tree.nodes.front().components;
  // Only the root's components are looked at, so one of the wanted type deeper in the template
  // does not count.
  if (std::none_of(root.begin(), root.end(), [&](const AuthoredComponent& c) { return c.type != nullptr && c.type->IsA(want.type); })) {
    Error(at, "template \"" + name + "\" (" + tree.file + ") has no " + want.label + " on its root");
    return std::nullopt;
  }
  // at() throws if the name is absent, so a name in templateIds must have its entry in templates
  // before fields are read.
  return _library->templates.at(name);
}

std::optional<engine::MaterialPtr> FieldContext::ResolveMaterial(const Json& value, const std::string& at) const {
  if (!value.is_string()) {
    TypeError(at, value, "a material name");
    return std::nullopt;
  }
  const std::string& name = value.get_ref<const std::string&>();
  const auto it = _library->materials.find(name);
  if (it == _library->materials.end()) {
    // Quiet when materials.json could not be read, as that failure already has its own report.
    if (!_library->unread.materials) Error(at, "no material named \"" + name + "\"");
    return std::nullopt;
  }
  return it->second;
}

// Only builds the text and reports nothing, so the caller decides whether and where to show it.
std::string NoTemplateNamed(const Library& library, const std::string& name) {
  if (library.parts.count(name) != 0)
    return "\"" + name + "\" is a part (game.json \"parts\"): it is only placed inside templates";
  return "no template named \"" + name + "\"";
}

}  // namespace content
