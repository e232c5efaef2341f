#include "flow/standalone_scene_controller.h"

#include <string>

#include "platform/engine/engine.h"
#include "platform/core/log.h"
#include "progress/player_data.h"

void StandaloneSceneController::StartGame() {
  // Check before touching anything: with nothing to play, the level in play stays.
  const bool regularPhase = PlayerData::IsTutorialCompleted() || TutorialLevels.empty();
  if (regularPhase && Levels.empty()) {
    engine::Log::Error("Cannot start a level: the scene controller's Levels list is empty.");
    AbandonHandOver();
    return;
  }
  const engine::Template<LevelBehaviour>* chosen = GetLevelToLoad();
  if (chosen == nullptr) {
    AbandonHandOver();
    return;
  }
  if (LevelBehaviour* current = CurrentLevel.Get()) current->Dispose();
  LevelDataPtr record = GetLevelDataToLoad();

  // Each level starts in a world of its own: nothing the last one left in the simulation carries over.
  if (engine::PhysicsBackend* physics = engine::Engine::Current().Physics().Backend()) physics->Reset();
  LevelBehaviour* level = SpawnLevel(*chosen, true, true);
  if (level == nullptr) {
    // Only building the template tells; the loader refuses such content before it gets here.
    engine::Log::Error("Cannot start a level: the chosen level template has no LevelBehaviour.");
    AbandonHandOver();
    return;
  }
  if (record)
    level->Initialize(record);
  else
    level->Initialize();
  CurrentLevel = level;
  BaseSceneController::StartGame();
}

const engine::Template<LevelBehaviour>* StandaloneSceneController::GetLevelToLoad() {
  if (!PlayerData::IsTutorialCompleted() && TutorialLevels.empty()) PlayerData::IsTutorialCompleted(true);
  if (PlayerData::IsTutorialCompleted()) {
    const std::size_t index = WrapIndex(static_cast<long long>(PlayerData::PlayerLevel()) - 1, Levels.size());
    if (!Levels[index]) {
      engine::Log::Error("Cannot start a level: entry " + std::to_string(index) + " of Levels is empty.");
      return nullptr;
    }
    return &Levels[index];
  }
  if (!TutorialLevels[0]) {
    engine::Log::Error("Cannot start a level: entry 0 of TutorialLevels is empty.");
    return nullptr;
  }
  return &TutorialLevels[0];
}

LevelDataPtr StandaloneSceneController::GetLevelDataToLoad() {
  if (PlayerData::IsTutorialCompleted()) {
    if (LevelDatas.empty()) return nullptr;
    return LevelDatas[WrapIndex(static_cast<long long>(PlayerData::PlayerLevel()) - 1, LevelDatas.size())];
  }
  if (TutorialLevelDatas.empty()) return nullptr;
  return TutorialLevelDatas[0];
}
