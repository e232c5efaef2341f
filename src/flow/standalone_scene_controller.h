#pragma once
// The normal game: the tutorial until it is won once, then the regular levels by the stored
// level, wrapping around when the list runs out.
#include "flow/base_scene_controller.h"

class StandaloneSceneController final : public BaseSceneController {
 public:
  void StartGame() override;

 private:
  // Null when no template can be chosen (after logging why).
  const engine::Template<LevelBehaviour>* GetLevelToLoad();
  LevelDataPtr GetLevelDataToLoad();
};
