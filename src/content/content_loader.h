#pragma once
// Loading the authored scene from a content folder (the format is described in content/README.md).
//
//   ContentLoadResult loaded = content::LoadContent("content", options);
//   for (const auto& line : loaded.problems) ...;           // "<file>: <json path>[ (line N)]: <problem>"
//   if (loaded.Ok()) content::InstallContent(loaded, engine.Scene(), options);
//
// LoadContent reads and checks every file and reports every problem it finds; it makes nothing
// in any scene. InstallContent makes the scene from a clean result, in the game's start-up order.
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/object.h"
#include "platform/core/object_template.h"
#include "platform/audio/sound_recipe.h"
#include "platform/core/scene.h"
#include "platform/render/scene_settings.h"

class AssetController;
class BallBoardFactory;
class BallFactory;
class BaseSceneController;
class GameController;
class UIController;

namespace content {

class LoadedContent;

enum class SceneControllerKind { Standalone, Minigame };

// What game.json says about the game as a whole.
struct GameSettings {
  int winReward = 0;
  SceneControllerKind sceneController = SceneControllerKind::Standalone;
  // The screen for headless runs; InstallContent gives it to the engine.
  float screenWidth = 1080.0f;
  float screenHeight = 1920.0f;
  // scene.json "settings"; the defaults where it sets none.
  engine::SceneSettings scene;
};

struct ContentLoadResult {
  std::vector<std::string> problems;
  // Set only when there are no problems.
  std::shared_ptr<const LoadedContent> content;

  bool Ok() const { return problems.empty() && content != nullptr; }
};

struct InstallOptions {
  // Plays the minigame mode whatever game.json says (levels.json "Minigames" must not be empty).
  bool minigame = false;
};

// Checks the content for the install it will be given: a result without problems installs
// with the same options.
ContentLoadResult LoadContent(const std::filesystem::path& folder, const InstallOptions& options = {});

const GameSettings& Settings(const LoadedContent& content);
// sounds.json's recipes; empty when the folder has none.
const engine::SoundBank& Sounds(const LoadedContent& content);
// A template by its name (balls, boards and object-tree templates alike); null when there is none.
engine::TemplatePtr FindTemplate(const LoadedContent& content, std::string_view name);

// The objects InstallContent made; all empty when it was given a result with problems.
struct InstalledContent {
  engine::Ref<GameController> game;
  engine::Ref<BaseSceneController> sceneController;
  engine::Ref<UIController> ui;
  engine::Ref<BallFactory> balls;
  engine::Ref<BallBoardFactory> boards;
  engine::Ref<AssetController> assets;

  explicit operator bool() const;
};

// Makes, in this order: the object pool with its registrations, the three catalogues, the scene
// objects of scene.json, the UI of ui.json with the UI controller, the scene controller with its
// level lists, and last the game controller, so that the UI controller's first-frame
// subscriptions come before the game's first StartGame. All references are wired before any
// component's creation callback runs. Refuses (and logs) a result that has problems. The scene
// keeps the loaded content alive as long as it needs it.
InstalledContent InstallContent(const ContentLoadResult& result, engine::Scene& scene, const InstallOptions& options = {});

}  // namespace content
