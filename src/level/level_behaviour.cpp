/*
 * Checks a level's content, sets up its parts and then runs play until a result is reported.
 * Initialize refuses bad data before it stores the record, and the stored record is what marks the
 * level as playing. From then on a coroutine fires the launchers in turn, while events bring in
 * cup colours, the player's death and balls that leave the play volume. A win or a loss goes
 * through a delayed report to CompleteLevel, which stops the shots before it tells the listeners.
 * Dispose sets a flag that makes reports still waiting do nothing.
 */
#include "level/level_behaviour.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "level/ball_board_factory.h"
#include "level/ball_factory.h"
#include "platform/engine/engine.h"
#include "platform/core/game_object.h"
#include "platform/core/log.h"
#include "platform/physics/physics.h"
#include "util/coroutine_controller.h"

namespace {

constexpr float kWinReportDelay = 1.5f;
constexpr float kLossReportDelay = 2.5f;

// The record's dynamic type decides, not its `IsTutorial` field, which a plain LevelData does not
// have.
bool IsTutorial(const LevelData& levelData) { return dynamic_cast<const TutorialLevelData*>(&levelData) != nullptr; }

std::string Join(const std::vector<std::string>& parts) {
  std::string text;
  for (const auto& part : parts) text += (text.empty() ? "" : "; ") + part;
  return text;
}

}  // namespace

void LevelBehaviour::Initialize() {}

void LevelBehaviour::Initialize(LevelDataPtr levelData) {
  const std::string cannotStart = "Level '" + GetGameObject().Name() + "' cannot start: ";
  if (_disposed || _currentLevelData) {
    engine::Log::Error(cannotStart + (_disposed ? "it has been disposed." : "it is already playing."));
    return;
  }
  if (!levelData) {
    engine::Log::Error(cannotStart + "it was given no level data.");
    return;
  }
  // Everything is checked before anything changes, so a refused level stays idle.
  if (const std::vector<std::string> problems = FindProblems(*levelData); !problems.empty()) {
    engine::Log::Error(cannotStart + Join(problems) + ".");
    return;
  }
  // Every ball of the level then comes from the pool, the board's too, and no shot builds one.
  const int mostOut = MostBallsOfAColourOut();
  BallFactory::Instance().FillPools(mostOut);
  BallBoardBehaviour* board = BallBoardFactory::Instance().GetBoard(levelData->BallCountType, _ballBoardParent.Get());
  if (board == nullptr) {
    engine::Log::Error(cannotStart + "no ball board could be made.");
    return;
  }
  // The first check ran without a board and passed -1 for its slots; only now can the colours be
  // compared with the real slot count. The new board is destroyed on failure, and since
  // `_currentLevelData` is still unset the level can be given another record.
  const std::vector<std::string> boardProblems =
      ValidateLevelData(*levelData, _cupController->CupCount(), board->SlotCount());
  if (!boardProblems.empty()) {
    engine::Log::Error(cannotStart + Join(boardProblems) + ".");
    engine::Destroy(board->GetGameObject());
    return;
  }

  // `levelData` is empty after this move, so everything below reads the member. Setting it also
  // makes a second Initialize refuse.
  _currentLevelData = std::move(levelData);
  _ballBoard = board;
  board->Initialize(BallFactory::Instance().GetBalls(_currentLevelData->BallColors));
  std::vector<BallColor> wanted(kCupSlots, BallColor::None);
  for (std::size_t i = 0; i < wanted.size(); ++i) wanted[i] = TargetAt(*_currentLevelData, i);
  _cupController->Initialize(_currentLevelData->CupIndices, wanted);
  _player->Initialize();
  // The board has just taken its balls out of the pools, so they are filled again to leave the
  // full number for shots.
  BallFactory::Instance().FillPools(mostOut);
  // Each launcher gets the total over all catalogue colours, not a share of it: 7 balls of a
  // colour and 6 colours give 42.
  for (const auto& launcher : _ballLaunchers) launcher->Initialize(mostOut * static_cast<int>(BallFactory::Instance().BallColorPairs.Count()));
  CupController::CupColorsChanged.Subscribe<&LevelBehaviour::OnCupColorsChanged>(this);
  PlayerBehaviour::PlayerDied.Subscribe<&LevelBehaviour::OnPlayerDied>(this);
  engine::Engine::Current().Physics().BodyLeftPlay.Subscribe<&LevelBehaviour::OnBodyLeftPlay>(this);
  StartLevel();
}

// Gathers every problem it finds instead of stopping at the first, so one log line can name them
// all. It changes nothing in the level.
std::vector<std::string> LevelBehaviour::FindProblems(const LevelData& levelData) const {
  std::vector<std::string> problems;
  if (!_player) problems.push_back("it has no character");
  if (!_ballBoardParent) problems.push_back("it has no ball board parent");
  if (_ballLaunchers.empty()) problems.push_back("it has no ball launchers");
  for (std::size_t i = 0; i < _ballLaunchers.size(); ++i)
    if (!_ballLaunchers[i]) problems.push_back("ball launcher " + std::to_string(i) + " is missing");
  if (!_cupController) {
    problems.push_back("it has no cup row");
  } else {
    for (std::string& problem : ValidateLevelData(levelData, _cupController->CupCount(), -1))
      problems.push_back(std::move(problem));
  }

  const auto type = static_cast<int>(levelData.BallCountType);
  // An unknown type is ValidateLevelData's to report, so it is not also blamed on a missing board.
  // Without a cup row that check does not run, but the level is refused anyway.
  const bool knownType = type == 1 || type == 3 || type == 4 || type == 5;
  if (knownType && !BallBoardFactory::Instance().HasBoard(levelData.BallCountType))
    problems.push_back("there is no ball board for BallCountType " + ToString(levelData.BallCountType));

  const BallColorDictionary& catalogue = BallFactory::Instance().BallColorPairs;
  std::vector<BallColor> needed = levelData.BallColors;
  // A tutorial fires a fixed list, so those colours must exist as well as the board's. Other
  // levels fire random balls and need at least one catalogue entry.
  if (IsTutorial(levelData)) {
    needed.insert(needed.end(), TutorialBallColors().begin(), TutorialBallColors().end());
  } else if (catalogue.Empty()) {
    problems.push_back("the ball catalogue is empty, so no random ball can be shot");
  }
  // Keeps a missing colour to one message even when it is needed more than once, as Orange is in
  // the tutorial's list.
  std::vector<BallColor> reported;
  for (BallColor color : needed) {
    if (color == BallColor::None || std::find(reported.begin(), reported.end(), color) != reported.end()) continue;
    const engine::Template<BallBehaviour>* ballTemplate = catalogue.TryGet(color);
    // An entry can exist and still hold no template, so both are tested.
    if (ballTemplate != nullptr && *ballTemplate) continue;
    reported.push_back(color);
    problems.push_back("the ball catalogue has no ball for " + ToString(color));
  }
  return problems;
}

// For example, a volume 20 high under gravity 10 gives 2 * sqrt(40 / 10) = 4 seconds of flight.
// With a shot every 3 seconds that is floor(4 / 3) + 1 = 2 balls in flight, and a row of 5 cups
// makes it 7. Hidden cups count too.
int LevelBehaviour::MostBallsOfAColourOut() const {
  // A ball is out of the pool until it leaves the play volume or a later ball takes its cup. With
  // no floor, one that stays in the volume can at most rise from its bottom to its top and fall
  // all the way back: 2 sqrt(2 h / g) for a volume h high. A shot leaves every kShotInterval, so
  // that many seconds overlap floor(t / interval) + 1 shots; each cup holds one more ball.
  float bottom = 0.0f, top = 0.0f;
  // Tells the first corner apart, which must set both bounds. Starting from 0 would stretch the
  // span of a volume that lies wholly above or below zero.
  bool any = false;
  for (const engine::PlayVolume* volume : GetGameObject().GetComponentsInChildren<engine::PlayVolume>(true)) {
    const engine::BoxShape& box = volume->Box();
    // The three bits of `corner` choose the signs of x, y and z, so 5 (binary 101) is (+, -, +).
    // All eight corners are transformed because in a rotated volume any of them may be the
    // highest. Several volumes merge into one span from the lowest corner to the highest.
    for (int corner = 0; corner < 8; ++corner) {
      const glm::vec3 sign((corner & 1) ? 1.0f : -1.0f, (corner & 2) ? 1.0f : -1.0f, (corner & 4) ? 1.0f : -1.0f);
      const float y = volume->GetTransform().TransformPoint(box.center + sign * box.halfExtents).y;
      bottom = any ? std::min(bottom, y) : y;
      top = any ? std::max(top, y) : y;
      any = true;
    }
  }
  const float gravity = std::abs(engine::Engine::Current().Physics().Gravity().y);
  // Without a volume (or gravity) nothing takes a ball back, and no number would do.
  int inFlight = 1;
  if (any && gravity > 0.0f) {
    const float longestFlight = 2.0f * std::sqrt(2.0f * (top - bottom) / gravity);
    inFlight = static_cast<int>(std::floor(longestFlight / kShotInterval)) + 1;
  }
  const int cups = _cupController ? _cupController->CupCount() : 0;
  return inFlight + cups;
}

void LevelBehaviour::StartLevel() {
  _player->StartLevel();
  _ballLaunchCoroutine = engine::Engine::Current().Routines().Start(GetGameObject(), BallLauncherCoroutine());
}

// Shots leave at about 0.5, 3.5 and 6.5 seconds and so on. Neither loop ends by itself;
// CompleteLevel or Dispose stops the routine. The modulo needs at least one launcher, which
// FindProblems has ensured.
engine::Routine LevelBehaviour::BallLauncherCoroutine() {
  co_await engine::WaitForSeconds{kFirstShotDelay};
  std::int32_t index = 0;
  if (IsTutorial(*_currentLevelData)) {
    const std::vector<BallColor> tutorialBallColors = TutorialBallColors();
    for (;;) {
      // One counter picks both colour and launcher: with two launchers, shot 4 is entry 4, Red,
      // from launcher 0. A launcher that is gone still uses up its turn, so the rhythm and the
      // colour order hold.
      const BallColor color = tutorialBallColors[static_cast<std::size_t>(index) % tutorialBallColors.size()];
      const engine::Ref<BallLauncherBehaviour> launcher =
          _ballLaunchers[static_cast<std::size_t>(index) % _ballLaunchers.size()];
      ++index;
      if (BallLauncherBehaviour* l = launcher.Get()) l->ShootBall(color);
      co_await engine::WaitForSeconds{kShotInterval};
    }
  }
  for (;;) {
    const engine::Ref<BallLauncherBehaviour> launcher =
        _ballLaunchers[static_cast<std::size_t>(index) % _ballLaunchers.size()];
    ++index;
    if (BallLauncherBehaviour* l = launcher.Get()) l->ShootRandomBall();
    co_await engine::WaitForSeconds{kShotInterval};
  }
}

void LevelBehaviour::OnCupColorsChanged(const std::vector<BallColor>& ballColors) {
  if (!_currentLevelData) return;
  // The whole row is compared after each drop, so a wrong colour in one slot holds back the win
  // until another ball replaces it.
  if (!MatchesTarget(*_currentLevelData, ballColors)) return;
  // The celebration starts at the winning ball; the result panel follows later.
  if (!_celebrated) {
    _celebrated = true;
    if (PlayerBehaviour* player = _player.Get()) player->Celebrate();
  }
  ReportAfter(kWinReportDelay, true);
}

void LevelBehaviour::OnPlayerDied() { ReportAfter(kLossReportDelay, false); }

// Bodies that are not balls are ignored. A ball that is some cup's current one stays out of the
// pool, because that cup still holds it.
void LevelBehaviour::OnBodyLeftPlay(engine::RigidBody& body) {
  BallBehaviour* ball = body.GetGameObject().GetComponent<BallBehaviour>();
  if (ball == nullptr || _disposed) return;
  if (const CupController* row = _cupController.Get())
    for (const auto& cup : row->Cups())
      if (cup && cup->CurrentBall() == ball) return;
  // The launchers are asked in turn, and the first to accept the ball ends the search.
  for (const auto& ref : _ballLaunchers)
    if (BallLauncherBehaviour* launcher = ref.Get(); launcher != nullptr && launcher->TakeBack(*ball)) return;
}

void LevelBehaviour::ReportAfter(float seconds, bool isSuccess) {
  // A deferred action cannot be cancelled: a level disposed or gone by then ignores its report.
  CoroutineController::DoAfterGivenTime(seconds, [level = engine::Ref<LevelBehaviour>(this), isSuccess] {
    LevelBehaviour* self = level.Get();
    if (self != nullptr && !self->_disposed) self->CompleteLevel(isSuccess);
  });
}

// Shots stop before the event is raised, so listeners react to a level that no longer fires. The
// level itself stays until Dispose.
void LevelBehaviour::CompleteLevel(bool isSuccess) {
  _ballLaunchCoroutine.Stop();
  LevelCompleted.Raise(isSuccess);
}

void LevelBehaviour::Dispose() {
  if (_disposed) return;
  // Set before the teardown, so a repeated call returns at once and a body leaving play meanwhile
  // is ignored.
  _disposed = true;
  // A level that never started has not initialized these parts, so they are not disposed either.
  if (_currentLevelData) {
    if (BallBoardBehaviour* board = _ballBoard.Get()) board->Dispose();
    if (CupController* cups = _cupController.Get()) cups->Dispose();
    if (PlayerBehaviour* player = _player.Get()) player->Dispose();
    for (const auto& ref : _ballLaunchers)
      if (BallLauncherBehaviour* launcher = ref.Get()) launcher->Dispose();
  }
  CupController::CupColorsChanged.Unsubscribe<&LevelBehaviour::OnCupColorsChanged>(this);
  PlayerBehaviour::PlayerDied.Unsubscribe<&LevelBehaviour::OnPlayerDied>(this);
  engine::Engine::Current().Physics().BodyLeftPlay.Unsubscribe<&LevelBehaviour::OnBodyLeftPlay>(this);
  // Destruction waits for the end of the frame; no shot may leave a disposed launcher meanwhile.
  _ballLaunchCoroutine.Stop();
  engine::Destroy(GetGameObject());
}
