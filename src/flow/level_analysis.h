#pragma once
// How forgiving each level is, measured on the game itself:
//   - for every launcher, which tap moments after its first shot send that ball into a cup (and
//     keep it there) and which keep it off the character: one tap, swept a frame at a time, each
//     from the same fresh state in which only that shot is in play;
//   - how long a player who never taps lasts;
//   - how the person-like bot fares over many seeds: wins within a time limit, losses, and the
//     time a win takes.
// Every figure is a simulation outcome: the same content and options give the same analysis.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "flow/autoplay_bot.h"
#include "flow/framing_report.h"

namespace engine {
class Engine;
}

// Makes a fresh game for `seed` (engine, physics backend, content installed, an empty store) and
// runs `play` in it before its first frame; false when no game could be made.
using GameMaker = std::function<bool(std::uint64_t seed, const std::function<void(engine::Engine&)>& play)>;

struct AnalysisOptions {
  static constexpr int kDefaultSeeds = 30;
  int seeds = kDefaultSeeds;
  float tapJitterMs = AutoplayBot::kDefaultTapJitterMs;
  double winLimitSeconds = 120.0;
  // Stored levels to analyse, 0 for the tutorial; empty for the tutorial and every level.
  std::vector<int> levels;
  // Whether to sweep the tap moment, and whether to play the bot's games.
  bool sweep = true;
  bool botGames = true;
};

// A run of consecutive tap moments, in frames after the launch.
struct TapWindow {
  int firstFrame = 0;
  int frames = 0;
  int cup = -1;  // for a scoring window, the cup slot it sends the ball into
  double Ms() const;
  double StartMs() const;
};

struct LaunchSweep {
  int launcher = 0;
  // One letter per tap moment from frame 1: 'x' hits the character, '.' saves it, a digit puts
  // the ball into that cup slot for good, '!' puts it into a cup that loses it again.
  std::string taps;
  TapWindow scoring;  // the longest run into one cup
  TapWindow saving;   // the longest run that saves
};

struct BotGames {
  int games = 0;
  int won = 0;
  int lost = 0;
  std::vector<double> winSeconds;  // ascending
  int cupEntries = 0;
  int keptEntries = 0;  // entries whose ball was still in the cup a second later
  double WinRate() const;
  double LossRate() const;
  std::optional<double> MedianWinSeconds() const;
  std::optional<double> P90WinSeconds() const;
};

struct TutorialRealTime;

struct LevelAnalysis {
  int storedLevel = 0;  // 0: the tutorial
  std::string name;
  std::vector<LaunchSweep> launches;
  std::optional<double> idleLossSeconds;  // none when an idle player is not beaten in the limit
  BotGames bot;
  std::shared_ptr<const TutorialRealTime> tutorialRealTime;  // the tutorial's, swept (flow/tutorial_timing.h)
  std::vector<std::pair<std::string, FramingFigures>> framing;  // by screen shape
};

// Regular levels in threes.
struct DifficultyStep {
  int firstLevel = 0;
  int lastLevel = 0;
  BotGames bot;  // the step's games together
};

struct ContentAnalysis {
  AnalysisOptions options;
  std::vector<LevelAnalysis> levels;
  std::vector<DifficultyStep> steps;
  int cupEntries = 0;
  int keptEntries = 0;
};

// Nothing when no game could be made.
std::optional<ContentAnalysis> AnalyzeLevels(const GameMaker& makeGame, const AnalysisOptions& options);

// A fixed-width table, one line per level, then the steps and the cups' catch.
std::string FormatAnalysisTable(const ContentAnalysis& analysis);
std::string FormatAnalysisJson(const ContentAnalysis& analysis);

// One sample of each kind, for tests and tools. Each runs in a fresh game from `makeGame`.
std::optional<LaunchSweep> SweepLaunch(const GameMaker& makeGame, int storedLevel, int launcher);
