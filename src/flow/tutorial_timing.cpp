/*
 * Measures the tutorial by playing it over and over, each time through its own makeGame call. One
 * idle run finds the frame at which the character is hit; then each frame up to that one gets a
 * run with a single tap there. The longest stretch of consecutive winning frames becomes the
 * scoring window. Both kinds of run begin with StartTutorial, so their frames count from the same
 * moment.
 */
#include "flow/tutorial_timing.h"

#include <cstdio>

#include "flow/autoplay_bot.h"
#include "flow/base_scene_controller.h"
#include "level/level_behaviour.h"
#include "level/player_behaviour.h"
#include "platform/engine/engine.h"
#include "progress/player_data.h"

namespace {

// Real seconds to wait for the tutorial to be in play, and to follow one sample.
constexpr double kStartLimit = 5.0;
constexpr double kIdleLimit = 60.0;
// A tap that brings no result within this time counts as not winning.
constexpr double kResultLimit = 30.0;

// Runs frames until the tutorial is in play; none when it is not.
LevelBehaviour* StartTutorial(engine::Engine& engine, engine::SteppedClock& clock) {
  // The controller picks its level by this stored progress, so it is set before any frame runs.
  PlayerData::IsTutorialCompleted(false);
  PlayerData::PlayerLevel(1);
  bool prepared = false;
  const auto sub = BaseSceneController::LevelPrepared.SubscribeScoped([&] { prepared = true; });
  const double until = engine.Time().unscaledTime + kStartLimit;
  while (!prepared && engine.Time().unscaledTime < until) clock.AdvanceFrames(1);
  const auto* controller = engine.Scene().FindObjectOfType<BaseSceneController>();
  LevelBehaviour* level = prepared && controller != nullptr ? controller->GetCurrentLevel() : nullptr;
  if (level == nullptr || level->CurrentLevelData() == nullptr) return nullptr;
  // With no tutorial levels the controller marks the tutorial completed and starts a regular
  // level, so being prepared is not enough: the data's type tells which one came up.
  return dynamic_cast<const TutorialLevelData*>(level->CurrentLevelData()) != nullptr ? level : nullptr;
}

// Frames from the start until the character is hit, with nobody tapping.
std::optional<int> IdleFrames(const GameMaker& makeGame) {
  std::optional<int> frames;
  makeGame(1, [&](engine::Engine& engine) {
    engine::SteppedClock clock(engine);
    if (StartTutorial(engine, clock) == nullptr) return;
    bool hit = false;
    const auto died = PlayerBehaviour::PlayerDied.SubscribeScoped([&] { hit = true; });
    const double until = engine.Time().unscaledTime + kIdleLimit;
    for (int frame = 1; engine.Time().unscaledTime < until; ++frame) {
      clock.AdvanceFrames(1);
      if (hit) {
        frames = frame;
        return;
      }
    }
  });
  return frames;
}

// Whether one tap `tapFrame` frames after the start wins the level.
bool TapWins(const GameMaker& makeGame, int tapFrame) {
  bool won = false;
  makeGame(1, [&](engine::Engine& engine) {
    engine::SteppedClock clock(engine);
    if (StartTutorial(engine, clock) == nullptr) return;
    std::optional<bool> result;
    const auto completed = LevelBehaviour::LevelCompleted.SubscribeScoped([&](bool success) {
      // The first result decides; a later one cannot overturn it.
      if (!result) result = success;
    });
    // Frames count from 1, so a `tapFrame` of 1 taps before any further frame has run.
    clock.AdvanceFrames(tapFrame - 1);
    TapScreen(engine);
    const double until = engine.Time().unscaledTime + kResultLimit;
    while (!result && engine.Time().unscaledTime < until) clock.AdvanceFrames(1);
    won = result.value_or(false);
  });
  return won;
}

std::string Fixed(double value, int decimals) {
  char text[32];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

}  // namespace

std::optional<TutorialRealTime> MeasureTutorialRealTime(const GameMaker& makeGame) {
  const std::optional<int> idle = IdleFrames(makeGame);
  if (!idle) return std::nullopt;
  // The stepped clock's frames are of real time, whatever the time scale.
  const double frameSeconds = static_cast<double>(engine::kFrameSeconds);
  TutorialRealTime timing;
  timing.idleSurvivalSeconds = *idle * frameSeconds;
  int run = 0;
  for (int frame = 1; frame <= *idle; ++frame) {
    run = TapWins(makeGame, frame) ? run + 1 : 0;
    // Strictly greater, so of two equally long runs the earlier stays. With wins at frames 10, 11
    // and 12, `run` is 3 at frame 12 and the start is 12 - 3 + 1 = 10.
    if (run * frameSeconds * 1000.0 > timing.scoringMs) {
      timing.scoringMs = run * frameSeconds * 1000.0;
      timing.firstScoringMs = (frame - run + 1) * frameSeconds * 1000.0;
    }
  }
  return timing;
}

std::string FormatTutorialRealTimeJson(const TutorialRealTime& timing) {
  return "{\"scoringMs\": " + Fixed(timing.scoringMs, 1) + ", \"fromMs\": " + Fixed(timing.firstScoringMs, 1) +
         ", \"idleSurvivalSeconds\": " + Fixed(timing.idleSurvivalSeconds, 2) + "}";
}
