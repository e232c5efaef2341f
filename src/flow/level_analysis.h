#pragma once
// How forgiving each level is, measured on the game itself:
//   - for every launcher, which tap moments after its first shot send that ball into a cup (and
//     keep it there) and which keep it off the character: one tap, swept a frame at a time, each
//     from the same fresh state in which only that shot is in play;
//   - every shot of a level as play brings it: the level played by the bot without a tap error,
//     and at each launch that shot's tap moment swept from the very state play left (the balls
//     already in the cups, the cups' colours), each sample in a copy of the running game;
//   - how long a player who never taps lasts;
//   - how the person-like bot fares over many seeds: wins within a time limit, losses, games
//     with neither, the time a win takes, and balls that a cup switched off on re-entering it.
// The games run in child processes, a copy of this one each (POSIX fork): one engine runs per
// process, and a copy is also the one way to take a game's state as it stands.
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
  // Whether to sweep each launcher's first shot, to sweep every shot of a game in play, and to
  // play the bot's games.
  bool sweep = true;
  bool inPlay = true;
  bool botGames = true;
  // Child processes that run at once; results are the same for any number.
  int jobs = 1;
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
  // Balls are taken to land where they come down through this height (about the cups' rims).
  static constexpr float kLandingHeight = 0.8f;
  int launcher = 0;
  // One letter per tap moment from frame 1: 'x' hits the character, '.' saves it, a digit puts
  // the ball into that cup slot for good, '!' puts it into a cup that loses it again.
  std::string taps;
  TapWindow scoring;  // the longest run into one cup
  TapWindow saving;   // the longest run that saves
  // Per tap moment, where the ball came down after the tap (x, z), if it did: where a cup would
  // catch it. For laying levels out.
  std::vector<std::optional<std::pair<float, float>>> landings;
};

struct BotGames {
  int games = 0;
  int won = 0;
  int lost = 0;
  std::vector<double> winSeconds;  // ascending
  int cupEntries = 0;
  int keptEntries = 0;  // entries whose ball was still in the cup a second later
  // Balls that entered the cup whose current ball they were and were switched off for it.
  int reentries = 0;
  // Games neither won nor lost within the limit.
  int Unresolved() const { return games - won - lost; }
  double WinRate() const;
  double LossRate() const;
  double UnresolvedRate() const;
  std::optional<double> MedianWinSeconds() const;
  std::optional<double> P90WinSeconds() const;
};

// One shot of a level in play, its tap moment swept from the state play left at its launch.
struct ShotSweep {
  int shot = 0;  // in launch order, from 0
  int launcher = 0;
  double launchedAt = 0.0;  // game seconds after the level started
  int ballsInCups = 0;  // earlier balls lying in a cup's trigger at the launch
  std::string taps;  // as LaunchSweep::taps
  TapWindow scoring;
  TapWindow saving;
  int reentries = 0;  // tap moments whose ball re-entered its cup and was switched off
  int cupEntries = 0;  // the swept ball's entries over all tap moments
  int keptEntries = 0;
};

// Every shot of one game of the level, played by the bot at kInPlayJitterMs.
struct InPlaySweep {
  static constexpr float kInPlayJitterMs = 0.0f;
  std::vector<ShotSweep> shots;
  int TapMoments() const;
  int Reentries() const;
  int CupEntries() const;
  int KeptEntries() const;
  // Over the shots' longest runs; none without shots.
  std::optional<double> ShortestScoringMs() const;
  std::optional<double> MedianScoringMs() const;
  std::optional<double> ShortestSavingMs() const;
  std::optional<double> MedianSavingMs() const;
};

struct TutorialRealTime;

struct LevelAnalysis {
  int storedLevel = 0;  // 0: the tutorial
  std::string name;
  int step = 0;  // the difficulty step, from 1; 0 for the tutorial
  bool hard = false;
  std::vector<LaunchSweep> launches;
  InPlaySweep inPlay;
  std::optional<double> idleLossSeconds;  // none when an idle player is not beaten in the limit
  BotGames bot;
  std::shared_ptr<const TutorialRealTime> tutorialRealTime;  // the tutorial's, swept (flow/tutorial_timing.h)
  std::vector<std::pair<std::string, FramingFigures>> framing;  // by screen shape
};

// The regular levels of one step: the step their records name, else their place in threes.
struct DifficultyStep {
  int step = 0;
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
  int reentries = 0;  // in the bot's games
};

// The step of regular level `storedLevel` (from 1) when its record names none: in threes.
int DefaultStep(int storedLevel);

// Nothing when no game could be made.
std::optional<ContentAnalysis> AnalyzeLevels(const GameMaker& makeGame, const AnalysisOptions& options);

// A fixed-width table, one line per level, then the steps and the cups' catch.
std::string FormatAnalysisTable(const ContentAnalysis& analysis);
std::string FormatAnalysisJson(const ContentAnalysis& analysis);

// One sample of each kind, for tests and tools. Each runs in a fresh game from `makeGame`.
std::optional<LaunchSweep> SweepLaunch(const GameMaker& makeGame, int storedLevel, int launcher);
// Plays the level with the bot at InPlaySweep::kInPlayJitterMs on `seed` until its result or
// `limitSeconds`, sweeping each shot as it is launched; nothing when no game could be made.
std::optional<InPlaySweep> SweepInPlay(const GameMaker& makeGame, int storedLevel, std::uint64_t seed = 1,
                                       double limitSeconds = 120.0);
