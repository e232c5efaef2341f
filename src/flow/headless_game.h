#pragma once
// The game without a window: the real entry, levels, UI loop, store and analytics, run on the
// stepped clock as fast as the machine allows, reporting one line per level played.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "flow/autoplay_bot.h"
#include "platform/engine/engine.h"

inline constexpr double kOpenRunSeconds = 3600.0;

struct HeadlessRunOptions {
  // Stop once this many game-over panels have been left (0: run until the time limit).
  int levels = 0;
  bool autoplay = false;
  // Whether the bot taps during play; without, it only presses the panels' buttons.
  bool autoplayTaps = true;
  float tapJitterMs = AutoplayBot::kDefaultTapJitterMs;
  // A time limit in game seconds; 0 for none. A run of no set number of levels has nothing else
  // to end it, so without a limit it stops after kOpenRunSeconds.
  double maxGameSeconds = 0.0;
  // Stop after this many frames (0: no such stop), or once `stopWhen` says so after a frame.
  std::uint64_t maxFrames = 0;
  std::function<bool()> stopWhen;
};

struct LevelRecord {
  int storedLevel = 0;
  bool tutorial = false;
  bool won = false;
  double seconds = 0.0;  // game time from the level's start to its game-over panel
};

struct HeadlessRunSummary {
  std::vector<LevelRecord> levels;
  int won = 0;
  int lost = 0;
  int softCurrency = 0;
  double gameSeconds = 0.0;
  double wallSeconds = 0.0;
  bool timedOut = false;  // the time limit ended the run
  // Saves of the progress during the run, and whether the last one reached the disk.
  int saves = 0;
  int failedSaves = 0;
  bool progressSaved = true;
};

// The game seconds a run with these options may take at most; 0 for no limit.
double RunTimeLimit(const HeadlessRunOptions& options);

// "level 3 regular won in 12.5 s"
std::string FormatLevelLine(const LevelRecord& record);
std::string FormatSummary(const HeadlessRunSummary& summary);

// Follows the game's levels in any runner: `onLevel` receives each level once its game-over
// panel has been left, as the headless report counts it. A run of `levels` (0: no set number)
// is done once it has played them.
class LevelTracker {
 public:
  LevelTracker(engine::Engine& engine, std::function<void(const LevelRecord&)> onLevel, int levels = 0);
  // Its handlers hold it by address.
  LevelTracker(const LevelTracker&) = delete;
  LevelTracker& operator=(const LevelTracker&) = delete;

  int Played() const { return _played; }
  bool Done() const { return _levels > 0 && _played >= _levels; }

 private:
  engine::Engine& _engine;
  std::function<void(const LevelRecord&)> _onLevel;
  int _levels = 0;
  int _played = 0;
  LevelRecord _current;
  bool _resultShown = false;
  engine::ScopedSubscription _prepared;
  engine::ScopedSubscription _shown;
  engine::ScopedSubscription _left;
};

// The bot that `options` ask for, with its taps and timing, in the game's scene; null when they
// ask for none. Every runner adds it so, that a flag means the same in each.
AutoplayBot* AddRunBot(engine::Engine& engine, const HeadlessRunOptions& options);

// Runs the game that is set up in `engine`'s scene (the game controller and the UI), adding the
// bot when asked. `onLine` receives each level line as it is decided.
HeadlessRunSummary RunHeadless(engine::Engine& engine, const HeadlessRunOptions& options,
                               const std::function<void(const std::string&)>& onLine);
