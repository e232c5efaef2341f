#pragma once
// The base of the level-sequencing controllers: reports each level to analytics, opens the
// game-over panel when a level ends, advances the stored progress after a won level, and
// restarts play behind the crossfade. Which level comes next is the subclasses' choice.
#include <vector>

#include "level/level_behaviour.h"
#include "level/level_data.h"
#include "platform/core/event.h"
#include "platform/core/object_template.h"

class BaseSceneController : public engine::Component {
 public:
  static inline engine::StaticEvent<> LevelPrepared;
  static inline engine::StaticEvent<> LevelChangeRequested;

  std::vector<engine::Template<LevelBehaviour>> TutorialLevels;
  std::vector<TutorialLevelDataPtr> TutorialLevelDatas;
  std::vector<engine::Template<LevelBehaviour>> Levels;
  std::vector<LevelDataPtr> LevelDatas;

  virtual void Initialize();
  // Subclasses set up the next level first, then run this body.
  virtual void StartGame();

  LevelBehaviour* GetCurrentLevel() const { return CurrentLevel.Get(); }

  template <class Visit>
  void Reflect(Visit&& visit) {
    visit("TutorialLevels", TutorialLevels);
    visit("TutorialLevelDatas", TutorialLevelDatas);
    visit("Levels", Levels);
    visit("LevelDatas", LevelDatas);
  }

 protected:
  LevelBehaviour* SpawnLevel(const engine::Template<LevelBehaviour>& levelToLoad, bool resetPosition, bool resetScale);
  // The entry of a list that the stored level selects: (level - 1) mod count, never negative,
  // even for a damaged stored level below 1.
  static std::size_t WrapIndex(long long value, std::size_t count);
  // A start that found nothing to play ends the hand-over: the next cover must not try again,
  // and the cover comes down over what is there.
  void AbandonHandOver();

  engine::Ref<LevelBehaviour> CurrentLevel;

 private:
  void RegisterEvents();
  void UnregisterEvents();
  void OnLevelCompleted(bool isSuccess);
  void OnCrossFadeStart();
  void OnGameOverButtonPressed(bool isSuccessButton);
};
