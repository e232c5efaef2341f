#pragma once
// The root of a level: wires the board, cups, character and launchers for one play, runs the
// launch schedule, and reports the result through LevelCompleted.
#include <string>
#include <vector>

#include "level/ball_board_behaviour.h"
#include "level/ball_launcher_behaviour.h"
#include "level/cup_controller.h"
#include "level/level_data.h"
#include "level/player_behaviour.h"
#include "platform/core/component.h"
#include "platform/core/event.h"
#include "platform/core/routine.h"
#include "platform/core/transform.h"

class LevelBehaviour final : public engine::Component {
 public:
  static inline engine::StaticEvent<bool> LevelCompleted;
  // The launch schedule: the first shot leaves this long after the level starts, then one every
  // kShotInterval seconds, the launchers taking turns.
  static constexpr float kFirstShotDelay = 0.5f;
  static constexpr float kShotInterval = 3.0f;

  // Sets the level up and starts play; bad content is logged and leaves the level idle.
  void Initialize(LevelDataPtr levelData);
  // The level stands idle.
  void Initialize();
  // Tears the level down and destroys its object.
  void Dispose();
  void CompleteLevel(bool isSuccess);

  // The most balls of one colour the level can have out of the pool at once (every shot may be
  // that colour): those in flight and those lying in its cups. Its pools are filled to it.
  int MostBallsOfAColourOut() const;

  // What is on screen, for players that read the scene (the bot, the level analysis).
  const LevelData* CurrentLevelData() const { return _currentLevelData.get(); }
  const std::vector<engine::Ref<BallLauncherBehaviour>>& BallLaunchers() const { return _ballLaunchers; }
  CupController* Cups() const { return _cupController.Get(); }
  PlayerBehaviour* Player() const { return _player.Get(); }
  BallBoardBehaviour* Board() const { return _ballBoard.Get(); }

  template <class Visit>
  void Reflect(Visit&& visit) {
    visit("_player", _player);
    visit("_cupController", _cupController);
    visit("_ballBoardParent", _ballBoardParent);
    visit("_ballLaunchers", _ballLaunchers);
  }

 private:
  void StartLevel();
  engine::Routine BallLauncherCoroutine();
  void OnCupColorsChanged(const std::vector<BallColor>& ballColors);
  void OnPlayerDied();
  // A ball that left the play volume goes back to the pool; a cup's ball stays.
  void OnBodyLeftPlay(engine::RigidBody& body);
  // Why this level cannot play the record; empty when it can.
  std::vector<std::string> FindProblems(const LevelData& levelData) const;
  void ReportAfter(float seconds, bool isSuccess);

  engine::Ref<PlayerBehaviour> _player;
  engine::Ref<CupController> _cupController;
  engine::Ref<engine::Transform> _ballBoardParent;
  std::vector<engine::Ref<BallLauncherBehaviour>> _ballLaunchers;

  engine::Ref<BallBoardBehaviour> _ballBoard;
  LevelDataPtr _currentLevelData;
  engine::RoutineHandle _ballLaunchCoroutine;
  bool _disposed = false;
  bool _celebrated = false;
};
