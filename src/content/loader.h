#pragma once
// The loader's state while it reads one content folder. Its reading is split by data file:
// loader_paths.cpp (files and the names of files), loader_catalogues.cpp (materials, balls,
// boards), loader_game.cpp (game.json and its template files), loader_scene.cpp (scene.json's
// settings), loader_ui.cpp (ui.json's UI controller), loader_levels.cpp (levels.json), loader_sounds.cpp
// (sounds.json);
// component_rules.cpp holds the checks that look across components. Problems are collected, not
// thrown: a broken value is reported and left out, and the reading goes on so that one run
// reports everything it can find.
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "content/diagnostics.h"
#include "content/loaded_content.h"
#include "content/model.h"
#include "content/trees.h"

namespace content {

class Loader {
 public:
  Loader(std::filesystem::path folder, const InstallOptions& options, Diagnostics& diagnostics, LoadedContent& content)
      : _folder(std::move(folder)), _options(options), _diag(diagnostics), _content(content), _lib(content.library) {
    _lib.folder = _folder;
  }

  void Run();

 private:
  Reporter R(const std::string& file) const { return Reporter(_diag, file); }

  // loader_paths.cpp
  std::optional<Json> ReadFile(const std::string& name, bool required);
  // Notes that a file with problems could not be read, for the names that may be in it.
  std::nullopt_t Unread(const std::string& name);
  // A file named by the data: relative, inside the folder, and there.
  std::optional<std::string> ContainedFile(const Json& value, const Reporter& r, const std::string& at) const;

  // loader_catalogues.cpp
  void ReadMaterials(const Json& doc);
  engine::MaterialPtr ColorMaterial(BallColor color) const;
  void ReadBalls(const Json& doc);
  void ReadBoards(const Json& doc);

  // loader.cpp: trees and template names
  std::shared_ptr<AuthoredTree> NewTree(const std::string& file, bool scene);
  // Template names are one namespace across balls, boards and template files.
  bool ClaimTemplateName(const std::string& name, const std::string& file, const Reporter& r, const std::string& at);
  void AddTemplate(const std::shared_ptr<AuthoredTree>& tree);
  int ReadSceneTree(const Json& doc, const std::string& file);
  void CheckBalls();

  // loader_sounds.cpp
  void ReadSounds(const Json& doc);

  // loader_game.cpp
  void ReadTemplateFiles(const Json& game);
  void ReadGame(const Json& game);

  // loader_scene.cpp
  void ReadSceneSettings(const Json& scene);

  // loader_ui.cpp
  void ReadUiController(const Json& ui, int uiTree);

  // loader_levels.cpp
  void ReadLevels(const Json& doc);
  // The tree of each entry by authored index, empty where it is reported; the templates found
  // are appended to `out`.
  std::vector<std::optional<int>> ReadTemplateList(const Json& doc, const char* key,
                                                   std::vector<engine::TemplatePtr>& out);
  // Each record by authored index, null where it is reported; the records read are appended to `out`.
  template <class Record>
  std::vector<std::shared_ptr<const LevelData>> ReadRecordList(const Json& doc, const char* key,
                                                               std::vector<std::shared_ptr<const Record>>& out);
  // False after reporting a colour without a ball.
  bool CheckRecordColors(const LevelData& record, const std::string& at);
  bool HasBall(BallColor color) const;
  std::optional<int> CupCount(int templateId) const;
  void CheckPair(const LevelData& record, const std::string& recordAt, int templateId);

  std::filesystem::path _folder;
  InstallOptions _options;
  Diagnostics& _diag;
  LoadedContent& _content;
  Library& _lib;
  std::vector<std::shared_ptr<AuthoredTree>> _authored;  // template files and scene files
  std::map<std::string, std::string> _templateFiles;   // template name to the file that made it
  std::map<BallCountType, int> _boardSlots;
  std::vector<FieldPlan> _crossfadePlans;
  // The template and part files, kept for the placements of scene files read after them.
  std::vector<std::unique_ptr<Json>> _templateDocuments;
  TemplateSources _sources;
  bool _ballsAuthored = false;
};

}  // namespace content
