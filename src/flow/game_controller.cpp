#include "flow/game_controller.h"

#include "platform/engine/engine.h"

void GameController::OnCreate() {
  engine::Engine::Current().Analytics().Initialize();
  if (BaseSceneController* controller = SceneController.Get())
    controller->Initialize();
  else
    engine::Log::Error("The game controller has no scene controller: no level can start.");
}

void GameController::OnStart() {
  if (BaseSceneController* controller = SceneController.Get()) controller->StartGame();
}
