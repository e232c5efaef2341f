/*
 * Runs the minigame mode by swapping one level instance for the next, and gives a minigame random
 * draws from its own lists. Starting a game resets the physics backend, disposes and destroys the
 * current instance, and leaves the placing of the next one to a callback that DoAfterFrame runs
 * later. An empty Levels list stops the start before any of that. MinigameBase is a separate
 * component that hears the level-completed event between Initialize and Dispose.
 */
#include "flow/minigame_scene_controller.h"

#include <string>

#include "platform/engine/engine.h"
#include "platform/core/random.h"
#include "progress/player_data.h"
#include "util/coroutine_controller.h"

void MinigameSceneController::StartGame() {
  if (Levels.empty()) {
    engine::Log::Error("Cannot start a minigame: the scene controller's Levels list is empty.");
    return;
  }
  StartNextMinigame();
  BaseSceneController::StartGame();
}

void MinigameSceneController::StartNextMinigame() {
  // Each minigame starts in a world of its own: nothing the last one left in the simulation carries over.
  if (engine::PhysicsBackend* physics = engine::Engine::Current().Physics().Backend()) physics->Reset();
  if (LevelBehaviour* current = _currentMinigame.Get()) {
    current->Dispose();
    engine::Destroy(current->GetGameObject());
  }
  // The callback holds a Ref instead of `this`, which would dangle if the controller were
  // destroyed during the wait.
  engine::Ref<MinigameSceneController> self(this);
  CoroutineController::DoAfterFrame([self] {
    // The controller may be gone by then; then there is nobody to place a minigame for.
    if (MinigameSceneController* controller = self.Get()) controller->PlaceNextMinigame();
  });
}

void MinigameSceneController::PlaceNextMinigame() {
  const engine::Template<LevelBehaviour>* next = GetNextMinigame();
  if (next == nullptr || !*next) {
    engine::Log::Error("No minigame available.");
    return;
  }
  _currentMinigame = GetGameObject().Scene().Instantiate(*next);
}

const engine::Template<LevelBehaviour>* MinigameSceneController::GetNextMinigame() {
  if (Levels.empty()) return nullptr;
  const auto& entry = Levels[WrapIndex(PlayerData::PlayerLevel(), Levels.size())];
  // An empty template is logged but still returned by address; the `!*next` test in
  // PlaceNextMinigame keeps it from being instantiated.
  if (!entry) engine::Log::Error("Next minigame to load IS NULL.");
  return &entry;
}

void MinigameBase::Initialize() { LevelBehaviour::LevelCompleted.Subscribe<&MinigameBase::OnLevelCompleted>(this); }

void MinigameBase::Dispose() {
  LevelBehaviour::LevelCompleted.Unsubscribe<&MinigameBase::OnLevelCompleted>(this);
  if (LevelBehaviour* level = CurrentLevel.Get()) level->Dispose();
}

void MinigameBase::OnLevelCompleted(bool isSuccess) {
  engine::Log::Error(std::string("LevelCompleted!: ") + (isSuccess ? "True" : "False"));
}

const engine::Template<LevelBehaviour>* MinigameBase::GetLevelToLoad() const {
  if (Levels.empty()) {
    engine::Log::Error("Cannot choose a minigame level: Levels is empty.");
    return nullptr;
  }
  // The pointer aims into Levels, so it holds only until that vector changes.
  return &Levels[static_cast<std::size_t>(engine::Random::Range(0, static_cast<int>(Levels.size())))];
}

LevelDataPtr MinigameBase::GetLevelData() const {
  if (LevelDatas.empty()) {
    engine::Log::Error("Cannot choose a minigame record: LevelDatas is empty.");
    return nullptr;
  }
  return LevelDatas[static_cast<std::size_t>(engine::Random::Range(0, static_cast<int>(LevelDatas.size())))];
}
