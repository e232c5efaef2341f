#include "flow/game_controller.h"

#include "platform/engine/engine.h"
#include "util/coroutine_controller.h"

void GameController::OnCreate() {
  // Before any level: the first deferred call is made in play.
  CoroutineController::Prepare();
  engine::Engine::Current().Analytics().Initialize();
  if (BaseSceneController* controller = SceneController.Get())
    controller->Initialize();
  else
    engine::Log::Error("The game controller has no scene controller: no level can start.");
}

void GameController::OnStart() {
  if (BaseSceneController* controller = SceneController.Get()) controller->StartGame();
}
