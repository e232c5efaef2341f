#include "flow/level_analysis.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <variant>

#include "flow/autoplay_bot.h"
#include "flow/base_scene_controller.h"
#include "flow/tutorial_timing.h"
#include "level/ball_behaviour.h"
#include "level/cup_behaviour.h"
#include "level/cup_controller.h"
#include "level/level_behaviour.h"
#include "level/player_behaviour.h"
#include "platform/engine/engine.h"
#include "platform/core/game_object.h"
#include "progress/player_data.h"

namespace {

// A cup entry counts as a catch when the ball is still in that cup this long after.
constexpr double kKeptAfter = 1.0;
// A swept shot is watched this long after its launch at most, past the next shot's launch
// (LevelBehaviour::kShotInterval later), counted in the game's frames.
constexpr double kWatchSeconds = 4.0;
constexpr int kWatchFrames = static_cast<int>(kWatchSeconds / engine::kFrameSeconds + 0.5);
// Tap moments tried after a launch when the untouched shot never reaches the character.
constexpr int kMaxSweepFrames = 90;
// Game seconds to wait for the first level to be in play.
constexpr double kStartLimit = 5.0;

void SetProgress(int storedLevel) {
  PlayerData::IsTutorialCompleted(storedLevel > 0);
  PlayerData::PlayerLevel(storedLevel > 0 ? storedLevel : 1);
}

// Runs frames until the game has a level in play.
LevelBehaviour* StartPlay(engine::Engine& engine, engine::SteppedClock& clock) {
  bool prepared = false;
  const auto sub = BaseSceneController::LevelPrepared.SubscribeScoped([&] { prepared = true; });
  const double until = engine.Time().time + kStartLimit;
  while (!prepared && engine.Time().time < until) clock.AdvanceFrames(1);
  if (!prepared) return nullptr;
  const auto* controller = engine.Scene().FindObjectOfType<BaseSceneController>();
  LevelBehaviour* level = controller != nullptr ? controller->GetCurrentLevel() : nullptr;
  return level != nullptr && level->CurrentLevelData() != nullptr ? level : nullptr;
}

float BallRadius(const BallBehaviour& ball) {
  const engine::Collider* collider = ball.GetCollider();
  if (collider == nullptr) return 0.0f;
  const auto* sphere = std::get_if<engine::SphereShape>(&collider->Shape());
  const glm::vec3 scale = ball.GetTransform().LossyScale();
  return sphere != nullptr ? sphere->radius * std::max({scale.x, scale.y, scale.z}) : 0.0f;
}

// Whether the ball touches the cup's trigger volume: still in play and in the cup.
bool BallInCup(const CupBehaviour& cup, const BallBehaviour& ball) {
  const engine::Collider* trigger = cup.Trigger();
  if (trigger == nullptr || !ball.GetGameObject().ActiveInHierarchy()) return false;
  const glm::vec3 local = trigger->GetTransform().InverseTransformPoint(ball.GetTransform().Position());
  const glm::vec3 scale = glm::max(glm::abs(trigger->GetTransform().LossyScale()), glm::vec3(1e-6f));
  const glm::vec3 margin = glm::vec3(BallRadius(ball)) / scale;
  glm::vec3 centre(0.0f), half(0.0f);
  if (const auto* box = std::get_if<engine::BoxShape>(&trigger->Shape())) {
    centre = box->center;
    half = box->halfExtents;
  } else if (const auto* sphere = std::get_if<engine::SphereShape>(&trigger->Shape())) {
    centre = sphere->center;
    half = glm::vec3(sphere->radius);
  } else if (const auto* capsule = std::get_if<engine::CapsuleShape>(&trigger->Shape())) {
    centre = capsule->center;
    half = glm::vec3(capsule->radius);
    half[capsule->axis] = capsule->height / 2.0f;
  } else {
    return false;
  }
  const glm::vec3 d = glm::abs(local - centre);
  return d.x <= half.x + margin.x && d.y <= half.y + margin.y && d.z <= half.z + margin.z;
}

// Every cup entry of a level, and a second later whether its ball is still in that cup.
class CupWatch {
 public:
  explicit CupWatch(LevelBehaviour& level) {
    CupController* row = level.Cups();
    if (row == nullptr) return;
    const auto& cups = row->Cups();
    for (std::size_t i = 0; i < cups.size(); ++i) {
      CupBehaviour* cup = cups[i].Get();
      if (cup == nullptr) continue;
      const int slot = static_cast<int>(i);
      _subscriptions.push_back(cup->BallDropped.SubscribeScoped([this, slot](CupBehaviour& into, BallBehaviour& ball) {
        _entries.push_back({slot, engine::Ref<CupBehaviour>(&into), engine::Ref<BallBehaviour>(&ball),
                            engine::Time::Now(), std::nullopt});
      }));
    }
  }

  struct Entry {
    int cup = -1;
    engine::Ref<CupBehaviour> into;
    engine::Ref<BallBehaviour> ball;
    double at = 0.0;
    std::optional<bool> kept;
  };

  // Decides the entries whose second has passed.
  void Update(double now) {
    for (Entry& entry : _entries) {
      if (entry.kept || now < entry.at + kKeptAfter - 1e-9) continue;
      const CupBehaviour* cup = entry.into.Get();
      const BallBehaviour* ball = entry.ball.Get();
      entry.kept = cup != nullptr && ball != nullptr && BallInCup(*cup, *ball);
    }
  }

  const std::vector<Entry>& Entries() const { return _entries; }
  int Decided() const {
    return static_cast<int>(std::count_if(_entries.begin(), _entries.end(), [](const Entry& e) { return e.kept.has_value(); }));
  }
  int Kept() const {
    return static_cast<int>(std::count_if(_entries.begin(), _entries.end(), [](const Entry& e) { return e.kept.value_or(false); }));
  }

 private:
  std::vector<engine::ScopedSubscription> _subscriptions;
  std::vector<Entry> _entries;
};

struct TapOutcome {
  bool hit = false;
  int hitFrame = -1;  // frames after the launch
  int cup = -1;
  bool kept = false;
  char Letter() const {
    if (hit) return 'x';
    if (cup >= 0) return kept ? static_cast<char>('0' + cup) : '!';
    return '.';
  }
};

// Plays the level until `launcher`'s first shot, with every other shot taken out of play as it
// leaves, then taps once `tapFrame` frames after that launch (never for 0) and follows the ball.
std::optional<TapOutcome> SweepSample(engine::Engine& engine, int launcher, int tapFrame) {
  engine::SteppedClock clock(engine);
  LevelBehaviour* level = StartPlay(engine, clock);
  if (level == nullptr) return std::nullopt;
  const engine::Ref<LevelBehaviour> levelRef(level);
  const auto& launchers = level->BallLaunchers();
  if (launcher < 0 || launcher >= static_cast<int>(launchers.size())) return std::nullopt;

  bool hit = false;
  const auto died = PlayerBehaviour::PlayerDied.SubscribeScoped([&] { hit = true; });
  CupWatch cups(*level);
  std::vector<std::size_t> seen(launchers.size(), 0);
  int shots = 0;
  engine::Ref<BallBehaviour> swept;
  const double giveUp =
      engine.Time().time + double{LevelBehaviour::kFirstShotDelay} + double{LevelBehaviour::kShotInterval} * launcher + 2.0;
  int frame = 0;  // frames since the swept launch
  TapOutcome outcome;
  for (;;) {
    if (swept) {
      ++frame;
      if (frame == tapFrame) TapScreen(engine);
    }
    clock.AdvanceFrames(1);
    if (!levelRef) return std::nullopt;
    for (std::size_t j = 0; j < launchers.size(); ++j) {
      const BallLauncherBehaviour* l = launchers[j].Get();
      if (l == nullptr) continue;
      while (seen[j] < l->LaunchedBalls().size()) {
        BallBehaviour* ball = l->LaunchedBalls()[seen[j]++].Get();
        if (ball == nullptr) continue;
        if (shots++ == launcher && !swept) {
          swept = ball;
        } else {
          ball->DisableBall();
        }
      }
    }
    const double now = engine.Time().time;
    cups.Update(now);
    if (!swept) {
      if (now > giveUp) return std::nullopt;
      continue;
    }
    if (hit) {
      outcome.hit = true;
      outcome.hitFrame = frame;
      return outcome;
    }
    for (const CupWatch::Entry& entry : cups.Entries()) {
      if (entry.ball != swept) continue;
      if (!entry.kept) break;
      outcome.cup = entry.cup;
      outcome.kept = *entry.kept;
      return outcome;
    }
    const BallBehaviour* ball = swept.Get();
    const bool inCupWatch = std::any_of(cups.Entries().begin(), cups.Entries().end(),
                                        [&](const CupWatch::Entry& e) { return e.ball == swept; });
    if (!inCupWatch && (ball == nullptr || !ball->GetGameObject().ActiveInHierarchy())) return outcome;
    if (frame > kWatchFrames && !inCupWatch) return outcome;
  }
}

TapWindow LongestRun(const std::string& taps, bool scoring) {
  TapWindow best;
  std::size_t i = 0;
  while (i < taps.size()) {
    const char c = taps[i];
    const bool counts = scoring ? (c >= '0' && c <= '9') : c != 'x';
    if (!counts) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < taps.size() && (scoring ? taps[j] == c : taps[j] != 'x')) ++j;
    if (static_cast<int>(j - i) > best.frames) {
      best.firstFrame = static_cast<int>(i) + 1;
      best.frames = static_cast<int>(j - i);
      best.cup = scoring ? c - '0' : -1;
    }
    i = j;
  }
  return best;
}

std::optional<LaunchSweep> Sweep(const GameMaker& makeGame, int storedLevel, int launcher) {
  auto sample = [&](int tapFrame) {
    std::optional<TapOutcome> outcome;
    makeGame(1, [&](engine::Engine& engine) {
      SetProgress(storedLevel);
      outcome = SweepSample(engine, launcher, tapFrame);
    });
    return outcome;
  };
  const std::optional<TapOutcome> untouched = sample(0);
  if (!untouched) return std::nullopt;
  const int frames = untouched->hit ? std::min(untouched->hitFrame, kMaxSweepFrames) : kMaxSweepFrames;
  LaunchSweep sweep;
  sweep.launcher = launcher;
  for (int k = 1; k <= frames; ++k) {
    const std::optional<TapOutcome> outcome = sample(k);
    sweep.taps.push_back(outcome ? outcome->Letter() : '?');
  }
  sweep.scoring = LongestRun(sweep.taps, true);
  sweep.saving = LongestRun(sweep.taps, false);
  return sweep;
}

int LauncherCount(const GameMaker& makeGame, int storedLevel, std::string& name) {
  int count = 0;
  makeGame(1, [&](engine::Engine& engine) {
    SetProgress(storedLevel);
    engine::SteppedClock clock(engine);
    if (LevelBehaviour* level = StartPlay(engine, clock)) {
      count = static_cast<int>(level->BallLaunchers().size());
      name = level->GetGameObject().Name();
    }
  });
  return count;
}

struct GameResult {
  std::optional<bool> won;
  double seconds = 0.0;
  int cupEntries = 0;
  int keptEntries = 0;
};

// Plays the level from its start until its first result or the limit, with the bot or idle.
GameResult PlayLevel(engine::Engine& engine, bool withBot, float jitterMs, double limit) {
  GameResult result;
  engine::SteppedClock clock(engine);
  LevelBehaviour* level = StartPlay(engine, clock);
  if (level == nullptr) return result;
  const double startedAt = engine.Time().time;
  const auto completed = LevelBehaviour::LevelCompleted.SubscribeScoped([&](bool won) {
    if (!result.won) {
      result.won = won;
      result.seconds = engine.Time().time - startedAt;
    }
  });
  CupWatch cups(*level);
  if (withBot) {
    auto* bot = engine.Scene().CreateObject("Autoplay").AddComponent<AutoplayBot>();
    bot->TapJitterMs = jitterMs;
  }
  while (!result.won && engine.Time().time - startedAt < limit) {
    clock.AdvanceFrames(1);
    cups.Update(engine.Time().time);
  }
  // Entries in the last second before the result are still decided on what follows.
  const double until = engine.Time().time + kKeptAfter;
  while (cups.Decided() < static_cast<int>(cups.Entries().size()) && engine.Time().time < until) {
    clock.AdvanceFrames(1);
    cups.Update(engine.Time().time);
  }
  result.cupEntries = cups.Decided();
  result.keptEntries = cups.Kept();
  return result;
}

void Add(BotGames& into, const BotGames& games) {
  into.games += games.games;
  into.won += games.won;
  into.lost += games.lost;
  into.winSeconds.insert(into.winSeconds.end(), games.winSeconds.begin(), games.winSeconds.end());
  std::sort(into.winSeconds.begin(), into.winSeconds.end());
  into.cupEntries += games.cupEntries;
  into.keptEntries += games.keptEntries;
}

std::optional<double> Percentile(const std::vector<double>& sorted, double p) {
  if (sorted.empty()) return std::nullopt;
  // Nearest rank: the smallest value with at least p of the values at or below it.
  const auto rank = static_cast<std::size_t>(std::ceil(p * static_cast<double>(sorted.size())));
  return sorted[std::clamp<std::size_t>(rank, 1, sorted.size()) - 1];
}

std::string Fixed(double value, int decimals) {
  char text[32];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

std::string Seconds(const std::optional<double>& value) { return value ? Fixed(*value, 1) : "-"; }

std::string Pad(std::string text, std::size_t width) {
  if (text.size() < width) text.insert(0, width - text.size(), ' ');
  return text;
}

std::string JsonNumber(const std::optional<double>& value, int decimals) {
  return value ? Fixed(*value, decimals) : "null";
}

}  // namespace

double TapWindow::Ms() const { return frames * double{engine::kFrameSeconds} * 1000.0; }
double TapWindow::StartMs() const { return firstFrame * double{engine::kFrameSeconds} * 1000.0; }

double BotGames::WinRate() const { return games > 0 ? static_cast<double>(won) / games : 0.0; }
double BotGames::LossRate() const { return games > 0 ? static_cast<double>(lost) / games : 0.0; }
std::optional<double> BotGames::MedianWinSeconds() const { return Percentile(winSeconds, 0.5); }
std::optional<double> BotGames::P90WinSeconds() const { return Percentile(winSeconds, 0.9); }

std::optional<LaunchSweep> SweepLaunch(const GameMaker& makeGame, int storedLevel, int launcher) {
  return Sweep(makeGame, storedLevel, launcher);
}

std::optional<ContentAnalysis> AnalyzeLevels(const GameMaker& makeGame, const AnalysisOptions& options) {
  ContentAnalysis analysis;
  analysis.options = options;
  std::vector<int> levels = options.levels;
  if (levels.empty()) {
    bool made = false;
    int regular = 0;
    bool tutorial = false;
    makeGame(1, [&](engine::Engine& engine) {
      made = true;
      engine::SteppedClock clock(engine);
      clock.AdvanceFrames(1);
      if (const auto* controller = engine.Scene().FindObjectOfType<BaseSceneController>()) {
        regular = static_cast<int>(controller->Levels.size());
        tutorial = !controller->TutorialLevels.empty();
      }
    });
    if (!made) return std::nullopt;
    if (tutorial) levels.push_back(0);
    for (int n = 1; n <= regular; ++n) levels.push_back(n);
  }

  for (int storedLevel : levels) {
    LevelAnalysis level;
    level.storedLevel = storedLevel;
    const int launchers = LauncherCount(makeGame, storedLevel, level.name);
    if (options.sweep)
      for (int i = 0; i < launchers; ++i)
        if (std::optional<LaunchSweep> sweep = Sweep(makeGame, storedLevel, i)) level.launches.push_back(*sweep);
    if (options.sweep && storedLevel == 0)
      if (const auto timing = MeasureTutorialRealTime(makeGame)) level.tutorialRealTime = std::make_shared<TutorialRealTime>(*timing);

    makeGame(1, [&](engine::Engine& engine) {
      SetProgress(storedLevel);
      engine::SteppedClock clock(engine);
      if (StartPlay(engine, clock) == nullptr) return;
      for (const ScreenShape& shape : FramingShapes())
        if (const auto figures = MeasureFraming(engine, shape.aspect)) level.framing.emplace_back(shape.name, *figures);
    });

    makeGame(1, [&](engine::Engine& engine) {
      SetProgress(storedLevel);
      const GameResult idle = PlayLevel(engine, false, 0.0f, options.winLimitSeconds);
      if (idle.won && !*idle.won) level.idleLossSeconds = idle.seconds;
    });

    if (options.botGames) {
      for (int seed = 1; seed <= options.seeds; ++seed) {
        makeGame(static_cast<std::uint64_t>(seed), [&](engine::Engine& engine) {
          SetProgress(storedLevel);
          const GameResult game = PlayLevel(engine, true, options.tapJitterMs, options.winLimitSeconds);
          ++level.bot.games;
          if (game.won && *game.won) {
            ++level.bot.won;
            level.bot.winSeconds.push_back(game.seconds);
          } else if (game.won) {
            ++level.bot.lost;
          }
          level.bot.cupEntries += game.cupEntries;
          level.bot.keptEntries += game.keptEntries;
        });
      }
      std::sort(level.bot.winSeconds.begin(), level.bot.winSeconds.end());
    }
    analysis.cupEntries += level.bot.cupEntries;
    analysis.keptEntries += level.bot.keptEntries;
    analysis.levels.push_back(std::move(level));
  }

  for (const LevelAnalysis& level : analysis.levels) {
    if (level.storedLevel < 1) continue;
    const int first = (level.storedLevel - 1) / 3 * 3 + 1;
    if (analysis.steps.empty() || analysis.steps.back().firstLevel != first)
      analysis.steps.push_back({first, first, {}});
    analysis.steps.back().lastLevel = level.storedLevel;
    Add(analysis.steps.back().bot, level.bot);
  }
  return analysis;
}

std::string FormatAnalysisTable(const ContentAnalysis& analysis) {
  std::string out;
  out += "level     launcher  score ms (cup, from ms)  save ms  idle loss s  bot win %  median s  p90 s  loss %\n";
  for (const LevelAnalysis& level : analysis.levels) {
    const std::string name = level.storedLevel == 0 ? "tutorial" : std::to_string(level.storedLevel);
    const std::string bot = Pad(Fixed(100.0 * level.bot.WinRate(), 0), 9) + "  " +
                            Pad(Seconds(level.bot.MedianWinSeconds()), 8) + "  " +
                            Pad(Seconds(level.bot.P90WinSeconds()), 5) + "  " + Pad(Fixed(100.0 * level.bot.LossRate(), 0), 6);
    const std::string idle = Pad(Seconds(level.idleLossSeconds), 11);
    if (level.launches.empty()) {
      out += name + std::string(10 - std::min<std::size_t>(name.size(), 9), ' ') + Pad("-", 8) + "  " + Pad("-", 23) +
             "  " + Pad("-", 7) + "  " + idle + "  " + bot + "\n";
      continue;
    }
    for (std::size_t i = 0; i < level.launches.size(); ++i) {
      const LaunchSweep& sweep = level.launches[i];
      const std::string label = i == 0 ? name : "";
      std::string score = Fixed(sweep.scoring.Ms(), 0);
      if (sweep.scoring.frames > 0)
        score += " (" + std::to_string(sweep.scoring.cup) + ", " + Fixed(sweep.scoring.StartMs(), 0) + ")";
      out += label + std::string(10 - std::min<std::size_t>(label.size(), 9), ' ') + Pad(std::to_string(sweep.launcher), 8) +
             "  " + Pad(score, 23) + "  " + Pad(Fixed(sweep.saving.Ms(), 0), 7) +
             (i == 0 ? "  " + idle + "  " + bot : "") + "\n";
    }
  }
  if (!analysis.steps.empty()) {
    out += "\nstep      levels    bot win %  median s  loss %\n";
    for (const DifficultyStep& step : analysis.steps) {
      const std::string levels = std::to_string(step.firstLevel) + "-" + std::to_string(step.lastLevel);
      out += Pad(std::to_string((step.firstLevel - 1) / 3 + 1), 4) + "      " + levels +
             std::string(10 - std::min<std::size_t>(levels.size(), 9), ' ') + Pad(Fixed(100.0 * step.bot.WinRate(), 0), 9) +
             "  " + Pad(Seconds(step.bot.MedianWinSeconds()), 8) + "  " + Pad(Fixed(100.0 * step.bot.LossRate(), 0), 6) + "\n";
    }
  }
  if (analysis.cupEntries > 0)
    out += "\ncup entries still in their cup 1 s later: " + std::to_string(analysis.keptEntries) + " of " +
           std::to_string(analysis.cupEntries) + " (" +
           Fixed(100.0 * analysis.keptEntries / analysis.cupEntries, 0) + "%)\n";
  return out;
}

std::string FormatAnalysisJson(const ContentAnalysis& analysis) {
  auto window = [](const TapWindow& w) {
    return "{\"ms\": " + Fixed(w.Ms(), 1) + ", \"fromMs\": " + Fixed(w.StartMs(), 1) +
           (w.cup >= 0 ? ", \"cup\": " + std::to_string(w.cup) : std::string()) + "}";
  };
  auto bot = [](const BotGames& b) {
    std::string text = "{\"games\": " + std::to_string(b.games) + ", \"won\": " + std::to_string(b.won) +
                       ", \"lost\": " + std::to_string(b.lost) + ", \"medianWinSeconds\": " +
                       JsonNumber(b.MedianWinSeconds(), 2) + ", \"p90WinSeconds\": " + JsonNumber(b.P90WinSeconds(), 2) +
                       ", \"cupEntries\": " + std::to_string(b.cupEntries) + ", \"keptEntries\": " +
                       std::to_string(b.keptEntries) + ", \"winSeconds\": [";
    for (std::size_t i = 0; i < b.winSeconds.size(); ++i) text += (i ? ", " : "") + Fixed(b.winSeconds[i], 2);
    return text + "]}";
  };
  const AnalysisOptions& o = analysis.options;
  std::string out = "{\"seeds\": " + std::to_string(o.seeds) + ", \"tapJitterMs\": " + Fixed(o.tapJitterMs, 1) +
                    ", \"winLimitSeconds\": " + Fixed(o.winLimitSeconds, 1) + ", \"levels\": [";
  for (std::size_t i = 0; i < analysis.levels.size(); ++i) {
    const LevelAnalysis& level = analysis.levels[i];
    out += std::string(i ? ",\n " : "\n ") + "{\"storedLevel\": " + std::to_string(level.storedLevel) +
           ", \"tutorial\": " + (level.storedLevel == 0 ? "true" : "false") + ", \"name\": \"" + level.name +
           "\", \"idleLossSeconds\": " + JsonNumber(level.idleLossSeconds, 2) +
           (level.tutorialRealTime ? ", \"tutorialRealTime\": " + FormatTutorialRealTimeJson(*level.tutorialRealTime) : "") +
           ", \"launchers\": [";
    for (std::size_t j = 0; j < level.launches.size(); ++j) {
      const LaunchSweep& s = level.launches[j];
      out += std::string(j ? ", " : "") + "{\"launcher\": " + std::to_string(s.launcher) + ", \"scoring\": " +
             window(s.scoring) + ", \"saving\": " + window(s.saving) + ", \"taps\": \"" + s.taps + "\"}";
    }
    out += "], \"bot\": " + bot(level.bot) + ", \"framing\": {";
    for (std::size_t j = 0; j < level.framing.size(); ++j) {
      const FramingFigures& f = level.framing[j].second;
      out += std::string(j ? ", " : "") + "\"" + level.framing[j].first + "\": {\"inside\": " + (f.inside ? "true" : "false") +
             ", \"widthShare\": " + Fixed(f.widthShare, 3) + ", \"floorShare\": " + Fixed(f.floorShare, 3) +
             ", \"characterShare\": " + Fixed(f.characterShare, 3) + "}";
    }
    out += "}}";
  }
  out += "],\n \"steps\": [";
  for (std::size_t i = 0; i < analysis.steps.size(); ++i) {
    const DifficultyStep& step = analysis.steps[i];
    out += std::string(i ? ", " : "") + "{\"firstLevel\": " + std::to_string(step.firstLevel) + ", \"lastLevel\": " +
           std::to_string(step.lastLevel) + ", \"bot\": " + bot(step.bot) + "}";
  }
  out += "],\n \"cupEntries\": " + std::to_string(analysis.cupEntries) + ", \"keptEntries\": " +
         std::to_string(analysis.keptEntries) + "}\n";
  return out;
}
