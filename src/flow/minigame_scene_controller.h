#pragma once
// The minigame mode: places the minigame templates one after another by the stored level. A
// minigame is placed, not initialised: its click targets report the result through the UI.
#include <vector>

#include "flow/base_scene_controller.h"

class MinigameSceneController final : public BaseSceneController {
 public:
  void StartGame() override;

 private:
  void StartNextMinigame();
  void PlaceNextMinigame();
  const engine::Template<LevelBehaviour>* GetNextMinigame();

  engine::Ref<LevelBehaviour> _currentMinigame;
};

// One minigame's own lists of level templates and records.
class MinigameBase : public engine::Component {
 public:
  std::vector<engine::Template<LevelBehaviour>> Levels;
  std::vector<LevelDataPtr> LevelDatas;

  virtual void Initialize();
  virtual void Dispose();

  template <class Visit>
  void Reflect(Visit&& visit) {
    visit("_currentChar", _currentChar);
    visit("Levels", Levels);
    visit("LevelDatas", LevelDatas);
  }

 protected:
  // A uniformly drawn entry; null (after logging) when the list is empty.
  const engine::Template<LevelBehaviour>* GetLevelToLoad() const;
  LevelDataPtr GetLevelData() const;

  engine::Ref<engine::GameObject> _currentChar;
  engine::Ref<LevelBehaviour> CurrentLevel;

 private:
  void OnLevelCompleted(bool isSuccess);
};
