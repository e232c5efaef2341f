// InstallContent: makes the authored scene from a clean load, in the game's start-up order.
#include "content/content_loader.h"
#include "content/loaded_content.h"
#include "content/trees.h"
#include "flow/game_controller.h"
#include "flow/minigame_scene_controller.h"
#include "flow/standalone_scene_controller.h"
#include "level/asset_controller.h"
#include "level/ball_board_factory.h"
#include "level/ball_factory.h"
#include "platform/core/authoring.h"
#include "platform/engine/engine.h"
#include "platform/core/log.h"
#include "platform/core/object_pool.h"
#include "ui/ui_controller.h"

namespace content {

namespace {

// Keeps the loaded content (the templates' trees among it) as long as the scene lives.
class ContentHolder final : public engine::Component {
 public:
  std::shared_ptr<const LoadedContent> content;
};

// Wraps each template in the typed form the scene controllers take. Order and length are kept, and
// a null entry is not dropped.
std::vector<engine::Template<LevelBehaviour>> LevelTemplates(const std::vector<engine::TemplatePtr>& list) {
  std::vector<engine::Template<LevelBehaviour>> out;
  for (const auto& t : list) out.emplace_back(t);
  return out;
}

}  // namespace

// Follows the life of the GameController, so a result that was once true turns false when that
// component is destroyed.
InstalledContent::operator bool() const { return game.IsAlive(); }

// Both refusals come before the first change to the scene, so a failed install leaves it as it was
// and returns an empty result. After them, the order of the steps counts: factories and assets,
// then the authored trees, then the controllers that refer to what was made.
InstalledContent InstallContent(const ContentLoadResult& result, engine::Scene& scene, const InstallOptions& options) {
  if (!result.Ok()) {
    engine::Log::Error("The content has " + std::to_string(result.problems.size()) +
                       " problems; nothing was installed.");
    return {};
  }
  const LoadedContent& content = *result.content;
  // The option can only switch the minigame mode on. With options.minigame false, content whose
  // settings name the Minigame controller still runs in that mode.
  const bool minigame = options.minigame || content.settings.sceneController == SceneControllerKind::Minigame;
  if (minigame && content.minigames.empty()) {
    engine::Log::Error("The minigame mode needs levels.json \"Minigames\", which is empty; nothing was installed.");
    return {};
  }
  const Library& library = content.library;
  scene.GetEngine().SetScreenSize(content.settings.screenWidth, content.settings.screenHeight);

  InstalledContent made;
  // Every reference is wired before any component's creation callback runs.
  engine::Scene::CreationBatch batch(scene);
  scene.CreateObject("Content").AddComponent<ContentHolder>()->content = result.content;

  // A pool already in the scene is reused, so the content's templates are registered there instead
  // of in a second pool.
  engine::ObjectPool* pool = scene.FindObjectOfType<engine::ObjectPool>();
  if (pool == nullptr) pool = scene.CreateObject("ObjectPool").AddComponent<engine::ObjectPool>();
  for (const auto& [source, startSize] : content.pools) pool->Register(source, startSize);

  auto& balls = *scene.CreateObject("BallFactory").AddComponent<BallFactory>();
  for (const auto& [color, source] : content.balls) balls.BallColorPairs.Set(color, engine::Template<BallBehaviour>(source));
  auto& boards = *scene.CreateObject("BallBoardFactory").AddComponent<BallBoardFactory>();
  // A board type that was not authored gives an empty template and no error. If only Single and
  // Triple are present, the x4 and x5 fields below are set to null templates.
  auto board = [&](BallCountType type) {
    const auto it = content.boards.find(type);
    return engine::Template<BallBoardBehaviour>(it == content.boards.end() ? nullptr : it->second);
  };
  engine::SetField(boards, "_x1BallBoard", board(BallCountType::Single));
  engine::SetField(boards, "_x3BallBoard", board(BallCountType::Triple));
  engine::SetField(boards, "_x4BallBoard", board(BallCountType::Quadruple));
  engine::SetField(boards, "_x5BallBoard", board(BallCountType::Quintuple));
  auto& assets = *scene.CreateObject("AssetController").AddComponent<AssetController>();
  for (const auto& [color, material] : content.colorMaterials) assets.ColorMatPairs.Set(color, material);
  assets.DefaultCupMaterial = content.defaultCupMaterial;

  // scene.json, then ui.json: all objects first, since their references cross files.
  SceneIndex& index = *library.scene;
  // The index is reached through a pointer in the library, so it can be refilled although the
  // content is const. It is emptied in place because the loader gave this same index to the
  // templates; entries from an earlier install would point into another scene.
  index.objects.clear();
  index.components.clear();
  std::vector<std::pair<const AuthoredTree*, TreeInstance>> built;
  for (int id : library.sceneTrees) {
    const AuthoredTree& tree = *library.trees[static_cast<std::size_t>(id)];
    built.emplace_back(&tree, CreateObjects(tree, scene));
    // This reference is good only within the current pass, as the next emplace_back may move the
    // elements of `built`.
    const TreeInstance& instance = built.back().second;
    // Entries are filed by tree id, then by the object's position in its tree, and components also
    // by their position on that object. The positions must match the order CreateObjects returns,
    // so no slot may be skipped.
    auto& objects = index.objects[id];
    auto& components = index.components[id];
    for (std::size_t i = 0; i < instance.objects.size(); ++i) {
      objects.emplace_back(instance.objects[i]);
      components.emplace_back(instance.components[i].begin(), instance.components[i].end());
    }
  }
  // A separate pass, because a reference in scene.json may point at an object of ui.json: the
  // index has to hold every tree before the first one is finished.
  for (const auto& [tree, instance] : built) FinishObjects(*tree, instance, &index);

  auto& ui = *scene.CreateObject("UI").AddComponent<UIController>();
  // The UI controller's plans get no tree of their own, only the filled index, so they can run
  // only after the loop above. They are applied in list order.
  BuildContext sceneOnly;
  sceneOnly.scene = &index;
  for (const auto& plan : content.uiController) plan(ui, sceneOnly);

  // Held by its base class so that the tutorial lists and level data below are set in one place
  // for both modes. Only `Levels` depends on the mode.
  BaseSceneController* controller = nullptr;
  engine::GameObject& controllerObject = scene.CreateObject("SceneController");
  if (minigame) {
    controller = controllerObject.AddComponent<MinigameSceneController>();
    controller->Levels = LevelTemplates(content.minigames);
  } else {
    controller = controllerObject.AddComponent<StandaloneSceneController>();
    controller->Levels = LevelTemplates(content.levels);
  }
  controller->TutorialLevels = LevelTemplates(content.tutorialLevels);
  controller->TutorialLevelDatas = content.tutorialLevelDatas;
  controller->LevelDatas = content.levelDatas;

  auto& game = *scene.CreateObject("GameController").AddComponent<GameController>();
  engine::SetField(game, "SceneController", engine::Ref<BaseSceneController>(controller));
  engine::SetField(game, "_winReward", content.settings.winReward);

  // All wiring has to be finished by here, because `batch` ends when the function returns.
  made.game = &game;
  made.sceneController = controller;
  made.ui = &ui;
  made.balls = &balls;
  made.boards = &boards;
  made.assets = &assets;
  return made;
}

}  // namespace content
