/*
 * Steps the game one frame at a time until its levels are played or a limit ends the run, and
 * reports each level and a final summary. LevelTracker turns three game events into one
 * LevelRecord per level and hands it to RunHeadless, which stores it, counts it and formats its
 * line. The tracker is built before the first frame is stepped, so that it sees the first level
 * being prepared. AddRunBot and RunTimeLimit turn the options into the bot and the limit.
 */
#include "flow/headless_game.h"

#include <chrono>
#include <cstdio>

#include "flow/autoplay_bot.h"
#include "flow/base_scene_controller.h"
#include "platform/core/random.h"
#include "progress/player_data.h"
#include "ui/game_over_panel.h"
#include "ui/ui.h"
#include "ui/ui_controller.h"
#include "util/list_extensions.h"

// Two decimals whatever the value: stored level 3 won after 12.5 s gives "level 3 regular won in
// 12.50 s".
std::string FormatLevelLine(const LevelRecord& record) {
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.2f", record.seconds);
  return "level " + std::to_string(record.storedLevel) + (record.tutorial ? " tutorial " : " regular ") +
         (record.won ? "won" : "lost") + " in " + seconds + " s";
}

std::string FormatSummary(const HeadlessRunSummary& s) {
  char text[256];
  std::snprintf(text, sizeof text,
                "played %zu level%s: %d won, %d lost; soft currency %d; %.2f game seconds in %.3f wall seconds%s",
                s.levels.size(), s.levels.size() == 1 ? "" : "s", s.won, s.lost, s.softCurrency, s.gameSeconds,
                s.wallSeconds, s.timedOut ? " (stopped at the time limit)" : "");
  std::string summary = text;
  if (s.failedSaves > 0) {
    summary += "; " + std::to_string(s.failedSaves) + " of " + std::to_string(s.saves) + " saves failed" +
               (s.progressSaved ? ", the last one worked" : ", progress not saved");
  }
  return summary;
}

LevelTracker::LevelTracker(engine::Engine& engine, std::function<void(const LevelRecord&)> onLevel, int levels)
    : _engine(engine), _onLevel(std::move(onLevel)), _levels(levels) {
  // Subscribed after the game's own handlers: progress is written when these run.
  _prepared = BaseSceneController::LevelPrepared.SubscribeScoped([this] {
    // Until the panel shows, `seconds` holds the level's start time; the handler below turns it
    // into a duration. Prepared at 7.0 and shown at 19.5, it ends as 12.5.
    _current = LevelRecord{PlayerData::PlayerLevel(), !PlayerData::IsTutorialCompleted(), false, _engine.Time().time};
    _resultShown = false;
  });
  _shown = UI::ContentChanged.SubscribeScoped([this](ContentTypes type) {
    // A second change to the panel must not get through: it would subtract the duration from the
    // clock as if it were the start time.
    if (type != ContentTypes::GameOverPanel || _resultShown) return;
    const auto* content = UIController::Instance().PanelLists.TryGet(ContentTypes::GameOverPanel);
    const auto* panel = content ? dynamic_cast<const GameOverPanel*>(content->Get()) : nullptr;
    _current.won = panel != nullptr && panel->ShowsSuccess();
    _current.seconds = _engine.Time().time - _current.seconds;
    _resultShown = true;
  });
  _left = GameOverPanel::GameOverAnimationsEnded.SubscribeScoped([this](bool) {
    // An end of the panel's animations counts a level once at most, and only after its result was
    // read.
    if (!_resultShown) return;
    _resultShown = false;
    ++_played;
    if (_onLevel) _onLevel(_current);
  });
}

// An explicit limit wins. Without one, a run of 5 levels has none (0) and a run of no set number
// gets kOpenRunSeconds.
double RunTimeLimit(const HeadlessRunOptions& options) {
  if (options.maxGameSeconds > 0.0) return options.maxGameSeconds;
  return options.levels > 0 ? 0.0 : kOpenRunSeconds;
}

AutoplayBot* AddRunBot(engine::Engine& engine, const HeadlessRunOptions& options) {
  if (!options.autoplay) return nullptr;
  auto* bot = engine.Scene().CreateObject("Autoplay").AddComponent<AutoplayBot>();
  bot->Tapping = options.autoplayTaps;
  bot->TapJitterMs = options.tapJitterMs;
  return bot;
}

HeadlessRunSummary RunHeadless(engine::Engine& engine, const HeadlessRunOptions& options,
                               const std::function<void(const std::string&)>& onLine) {
  HeadlessRunSummary summary;
  const double startedAt = engine.Time().time;
  const std::uint64_t startFrame = engine.Time().frameCount;

  const LevelTracker tracker(
      engine,
      [&](const LevelRecord& level) {
        summary.levels.push_back(level);
        (level.won ? summary.won : summary.lost) += 1;
        if (onLine) onLine(FormatLevelLine(level));
      },
      options.levels);
  AddRunBot(engine, options);

  const engine::SaveTally savesBefore = engine.Preferences().Saves();
  const auto wallStart = std::chrono::steady_clock::now();
  engine::SteppedClock clock(engine);
  const double limit = RunTimeLimit(options);
  // Played levels are checked before the limit, so a run that finishes exactly at the limit is not
  // marked as timed out. The frame cap and `stopWhen` end the run without that mark too.
  while (!tracker.Done()) {
    if (limit > 0.0 && engine.Time().time - startedAt >= limit) {
      summary.timedOut = true;
      break;
    }
    if (options.maxFrames > 0 && engine.Time().frameCount - startFrame >= options.maxFrames) break;
    clock.AdvanceFrames(1);
    if (options.stopWhen && options.stopWhen()) break;
  }
  // The tallies run on from before this run, so the counts are differences; `unsaved` is a state
  // and is taken as it stands at the end.
  const engine::SaveTally savesAfter = engine.Preferences().Saves();
  summary.saves = savesAfter.saves - savesBefore.saves;
  summary.failedSaves = savesAfter.failed - savesBefore.failed;
  summary.progressSaved = !savesAfter.unsaved;
  summary.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
  summary.gameSeconds = engine.Time().time - startedAt;
  summary.softCurrency = PlayerData::PlayerSoftCurrency();
  return summary;
}
