#pragma once
// Object trees: reading authored objects into trees, placing templates inside them, and
// building trees into live objects.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "content/model.h"
#include "platform/core/scene.h"

namespace content {

// What placements may name: each template file's document by its root's name, and the files
// that made the templates that cannot be placed (balls, boards).
struct TemplateSources {
  struct Source {
    std::string file;
    const Json* document = nullptr;
  };
  std::map<std::string, Source, std::less<>> files;
  std::map<std::string, std::string, std::less<>> generated;
};

// Whether a name can name an object: not empty, not ".", without '/' or ':'.
bool IsObjectName(const std::string& name);

// Reads authored objects (structure and component types; fields come later) into one tree. An
// object {"template": name, ...} places a copy of that template's tree, with its root's name,
// placement and named component fields set by the placement.
class TreeReader {
 public:
  TreeReader(AuthoredTree& tree, const Library& library, const TemplateSources& sources, Diagnostics& diagnostics)
      : _tree(tree), _library(library), _sources(sources), _diag(diagnostics) {}

  // A template file's root, the template `name`.
  void ReadTemplate(const Json& document, const std::string& name);
  // One of a scene file's root objects.
  void ReadSceneObject(const Json& value, const std::string& at);

 private:
  // The file a node's text is in, and the node its relative paths start from (-1: scene paths).
  struct Text {
    std::string file;
    int scope = -1;
  };
  // A template being placed, and where.
  struct Placing {
    std::string name;
    std::string file;
    std::string at;
  };

  void ReadNode(const Json& value, const std::string& at, int parent, const Text& text);
  void Place(const Json& value, const std::string& at, int parent, const Text& text);
  void SetFields(const Json& fields, const std::string& at, int root, const std::string& name, const Text& text);
  void ReportCycle(std::size_t first, const Placing& closing);
  bool Full();

  AuthoredTree& _tree;
  const Library& _library;
  const TemplateSources& _sources;
  Diagnostics& _diag;
  std::vector<Placing> _placing;
  bool _reportedFull = false;
};

// Reads every component's fields; run once all trees are known, since references cross them.
void ReadComponents(AuthoredTree& tree, const Library& library, Diagnostics& diagnostics);

// Makes the objects of a tree with their placement and components, without fields.
TreeInstance CreateObjects(const AuthoredTree& tree, engine::Scene& scene);
// Sets the authored fields and active flags; inside a creation batch no component has seen them.
void FinishObjects(const AuthoredTree& tree, const TreeInstance& instance, const SceneIndex* scene);

// A template that builds the tree; scene paths resolve through `scene` once it is installed.
engine::TemplatePtr MakeTreeTemplate(std::shared_ptr<const AuthoredTree> tree, std::shared_ptr<const SceneIndex> scene);

}  // namespace content
