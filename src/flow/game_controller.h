#pragma once
// The game's entry: initialises analytics and the scene's level-sequencing controller on
// creation, and starts the first level on its first frame.
#include "flow/base_scene_controller.h"
#include "util/singleton.h"

class GameController final : public Singleton<GameController> {
 public:
  engine::Ref<BaseSceneController> SceneController;

  int WinReward() const { return _winReward; }

  template <class Visit>
  void Reflect(Visit&& visit) {
    visit("SceneController", SceneController);
    visit("_winReward", _winReward);
  }

 protected:
  void OnCreate() override;
  void OnStart() override;

 private:
  int _winReward = 0;
};
