// LoadContent: reads every file of a content folder, checks it, and keeps what InstallContent
// needs. The order of reading is here; each data file's reading is in its own loader_*.cpp.
#include "content/loader.h"

#include "content/component_rules.h"
#include "content/content_loader.h"
#include "content/json_values.h"
#include "content/trees.h"

namespace content {

namespace fs = std::filesystem;

// Reads all the files before interpreting any. Each later step is skipped when its own file gave
// no document, so one run still reports the problems of the others.
void Loader::Run() {
  const std::optional<Json> game = ReadFile("game.json", true);
  const std::optional<Json> materials = ReadFile("materials.json", true);
  const std::optional<Json> balls = ReadFile("balls.json", true);
  const std::optional<Json> boards = ReadFile("boards.json", true);
  const std::optional<Json> levels = ReadFile("levels.json", true);
  const std::optional<Json> ui = ReadFile("ui.json", true);
  const std::optional<Json> scene = ReadFile("scene.json", false);
  const std::optional<Json> sounds = ReadFile("sounds.json", false);

  if (game) {
    ReportUnknownKeys(*game, "", {"_winReward", "sceneController", "crossfade", "coinBurst", "screen", "pools", "templates", "parts"},
                      R("game.json"), "game.json");
  }
  if (materials) ReadMaterials(*materials);
  // Object trees first, fields after: references point across trees.
  if (balls) ReadBalls(*balls);
  if (boards) ReadBoards(*boards);
  if (game) ReadTemplateFiles(*game);
  if (scene) {
    ReadSceneTree(*scene, "scene.json");
    ReadSceneSettings(*scene);
  }
  // The -1 stands for no UI tree. It does not reach ReadUiController, which is called only when
  // ui.json was read.
  const int uiTree = ui ? ReadSceneTree(*ui, "ui.json") : -1;
  // By now the template files and both scene trees have been read, so a field may refer to a tree
  // that comes later in the list. Trees marked incomplete are left out of this pass.
  for (const auto& tree : _authored)
    if (!tree->incomplete) ReadComponents(*tree, _lib, _diag);

  if (game) ReadGame(*game);
  if (ui) ReadUiController(*ui, uiTree);
  if (levels) ReadLevels(*levels);
  CheckComponentRules(_lib, _authored, _diag);
  CheckBalls();
  if (sounds) ReadSounds(*sounds);
}

// The id is the tree's position in _lib.trees: with three trees present, the new one gets 3.
// InstallContent indexes the vector by it, so trees must not be removed or reordered. The caller
// still has to name the tree and enter it in the other lists.
std::shared_ptr<AuthoredTree> Loader::NewTree(const std::string& file, bool scene) {
  auto tree = std::make_shared<AuthoredTree>();
  tree->id = static_cast<int>(_lib.trees.size());
  tree->file = file;
  tree->scene = scene;
  _lib.trees.push_back(tree);
  return tree;
}

// Template names are shared by all files. The first user keeps the name, and its file is
// remembered so that the report on a second use can say where the name was taken.
bool Loader::ClaimTemplateName(const std::string& name, const std::string& file, const Reporter& r,
                               const std::string& at) {
  if (const auto it = _templateFiles.find(name); it != _templateFiles.end()) {
    r.Error(at, "template name \"" + name + "\" is already used in " + it->second);
    return false;
  }
  _templateFiles[name] = file;
  return true;
}

// Files the tree under its name in both maps, so the name must be set before this call. An equal
// name would silently replace the earlier entry, which ClaimTemplateName's answer lets the caller
// avoid. The template receives the scene index that InstallContent fills later.
void Loader::AddTemplate(const std::shared_ptr<AuthoredTree>& tree) {
  _lib.templateIds[tree->name] = tree->id;
  _lib.templates[tree->name] = MakeTreeTemplate(tree, _lib.scene);
}

// Reads the object tree of scene.json or ui.json; the two differ only in the other key they allow.
// When "objects" is missing, the problem is reported and the id of an empty tree is returned.
int Loader::ReadSceneTree(const Json& doc, const std::string& file) {
  const Reporter r = R(file);
  if (file == "ui.json")
    ReportUnknownKeys(doc, "", {"uiController", "objects"}, r, file);
  else
    ReportUnknownKeys(doc, "", {"settings", "objects"}, r, file);
  auto tree = NewTree(file, true);
  // InstallContent creates the trees in the order of this list, so scene.json's objects come
  // before those of ui.json.
  _lib.sceneTrees.push_back(tree->id);
  _authored.push_back(tree);
  if (const Json* objects = RequiredList(doc, "objects", r, "", "a list of objects")) {
    TreeReader reader(*tree, _lib, _sources, _diag);
    for (std::size_t i = 0; i < objects->size(); ++i) reader.ReadSceneObject((*objects)[i], Child("/objects", i));
  }
  return tree->id;
}

void Loader::CheckBalls() {
  if (_ballsAuthored && _content.balls.empty())
    R("balls.json").Error("/balls", "is empty: launchers need at least one ball to draw from");
}

// Content is handed over only when there is not a single problem line. An exception also adds a
// line, so a half-filled LoadedContent never reaches the caller.
ContentLoadResult LoadContent(const fs::path& folder, const InstallOptions& options) {
  Diagnostics diagnostics;
  auto content = std::make_shared<LoadedContent>();
  try {
    Loader(folder, options, diagnostics, *content).Run();
  } catch (const std::exception& e) {
    // Every fault of the data is meant to be a line; one that is not must still not end the program.
    diagnostics.Add(folder.string(), "", std::string("the check stopped on an unexpected fault: ") + e.what());
  }
  ContentLoadResult result;
  result.problems = diagnostics.Lines();
  if (result.problems.empty()) result.content = std::move(content);
  return result;
}

// This and the next function return references into `content`, which the caller must keep alive
// while using them.
const GameSettings& Settings(const LoadedContent& content) { return content.settings; }
const engine::SoundBank& Sounds(const LoadedContent& content) { return content.sounds; }

// Gives null for an unknown name. The view is copied into a string for the lookup.
engine::TemplatePtr FindTemplate(const LoadedContent& content, std::string_view name) {
  const auto it = content.library.templates.find(std::string(name));
  return it == content.library.templates.end() ? nullptr : it->second;
}

}  // namespace content
