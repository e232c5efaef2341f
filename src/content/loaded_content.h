#pragma once
// What LoadContent hands to InstallContent: the checked content, ready to be built.
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "content/content_loader.h"
#include "content/model.h"
#include "level/level_data.h"
#include "platform/audio/sound_recipe.h"

namespace content {

class LoadedContent {
 public:
  GameSettings settings;
  Library library;

  // The catalogues, in authored order.
  std::vector<std::pair<BallColor, engine::TemplatePtr>> balls;
  std::map<BallCountType, engine::TemplatePtr> boards;
  std::vector<std::pair<BallColor, engine::MaterialPtr>> colorMaterials;
  engine::MaterialPtr defaultCupMaterial;

  // The scene controller's lists; in the minigame mode `Levels` is the minigame list.
  std::vector<engine::TemplatePtr> tutorialLevels;
  std::vector<TutorialLevelDataPtr> tutorialLevelDatas;
  std::vector<engine::TemplatePtr> levels;
  std::vector<LevelDataPtr> levelDatas;
  std::vector<engine::TemplatePtr> minigames;

  std::vector<std::pair<engine::TemplatePtr, int>> pools;
  // Set on the UI controller: ui.json's references, then game.json's crossfade.
  std::vector<FieldPlan> uiController;

  // sounds.json: rendered when a runner gives the game its audio.
  engine::SoundBank sounds;
};

}  // namespace content
