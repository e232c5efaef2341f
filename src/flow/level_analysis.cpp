/*
 * Measures how levels play by running them in fresh games: what each tap moment after a shot leads
 * to, how long an idle player lasts, and how often the bot wins. AnalyzeLevels starts its jobs
 * through Branches, which forks a process for each where the platform allows, and every job
 * returns its figures as text written by Packer. The results come back in the order the jobs were
 * started, and the reading loop must walk them in that same order. Inside a job, SweepShot forks
 * again, once per tap moment, and Follow plays each copy to its outcome. The formatters at the end
 * only read the finished ContentAnalysis.
 */
#include "flow/level_analysis.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <sstream>
#include <variant>

#if defined(__unix__) && !defined(__EMSCRIPTEN__)
#include <sys/wait.h>
#include <unistd.h>
// Chooses the forking half of Branches. Without it a job runs in the calling process, and
// SweepShot declines to sweep, since its samples would play the caller's own game onwards.
#define CUPMATCH_ANALYSIS_FORKS 1
#endif

#include "flow/autoplay_bot.h"
#include "flow/base_scene_controller.h"
#include "flow/tutorial_timing.h"
#include "level/ball_behaviour.h"
#include "level/cup_behaviour.h"
#include "level/cup_controller.h"
#include "level/level_behaviour.h"
#include "level/level_data.h"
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
// The added half rounds to the nearest frame, so that a quotient just below a whole number does
// not lose a frame in the cast. At 60 frames a second this would be 240.
constexpr int kWatchFrames = static_cast<int>(kWatchSeconds / engine::kFrameSeconds + 0.5);
// Tap moments tried after a launch when the untouched shot never reaches the character.
constexpr int kMaxSweepFrames = 90;
// Game seconds to wait for the first level to be in play.
constexpr double kStartLimit = 5.0;

// Level 0 stands for the tutorial: it is stored as an uncompleted tutorial with player level 1.
// Callers set this before StartPlay runs its frames, so that the level prepared there is the one
// asked for.
void SetProgress(int storedLevel) {
  PlayerData::IsTutorialCompleted(storedLevel > 0);
  PlayerData::PlayerLevel(storedLevel > 0 ? storedLevel : 1);
}

// Runs frames until the game has a level in play.
LevelBehaviour* StartPlay(engine::Engine& engine, engine::SteppedClock& clock) {
  // The event must come after this subscription: a level prepared before the call goes unnoticed
  // and the wait runs into kStartLimit. The subscription ends with the function, so later levels
  // do not touch the local flag.
  bool prepared = false;
  const auto sub = BaseSceneController::LevelPrepared.SubscribeScoped([&] { prepared = true; });
  const double until = engine.Time().time + kStartLimit;
  while (!prepared && engine.Time().time < until) clock.AdvanceFrames(1);
  if (!prepared) return nullptr;
  const auto* controller = engine.Scene().FindObjectOfType<BaseSceneController>();
  LevelBehaviour* level = controller != nullptr ? controller->GetCurrentLevel() : nullptr;
  // A level without data counts as not started. Callers rely on this when they dereference
  // CurrentLevelData() without a check of their own.
  return level != nullptr && level->CurrentLevelData() != nullptr ? level : nullptr;
}

// The radius in world units, by the largest of the three scale axes: radius 0.5 under scale (1, 2,
// 1) gives 1.0. A ball with no collider or another shape gives 0, and BallInCup then tests just
// its centre.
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
  // The test runs in the trigger's own space, where its shape is aligned with the axes however the
  // cup is turned or scaled.
  const glm::vec3 local = trigger->GetTransform().InverseTransformPoint(ball.GetTransform().Position());
  // The absolute value handles mirrored axes, and the small floor keeps the division below from
  // dividing by zero on a flattened one.
  const glm::vec3 scale = glm::max(glm::abs(trigger->GetTransform().LossyScale()), glm::vec3(1e-6f));
  // The ball's world radius has to be brought into local units too: 0.2 under a trigger scale of 2
  // is a margin of 0.1.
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
    // The capsule's height is measured along its own axis, so that one half extent is replaced and
    // the other two stay at the radius.
    half[capsule->axis] = capsule->height / 2.0f;
  } else {
    return false;
  }
  // Each axis is compared on its own, so spheres and capsules are judged by the box around them,
  // widened by the ball's margin.
  const glm::vec3 d = glm::abs(local - centre);
  return d.x <= half.x + margin.x && d.y <= half.y + margin.y && d.z <= half.z + margin.z;
}

// Every cup entry of a level, and a second later whether its ball is still in that cup.
class CupWatch {
 public:
  // Subscribes to each cup of the row. The handlers hold `this`, so the watch has to stay where it
  // was built for as long as its subscriptions live. A level without a row of cups gives a watch
  // that records nothing.
  explicit CupWatch(LevelBehaviour& level) {
    CupController* row = level.Cups();
    if (row == nullptr) return;
    const auto& cups = row->Cups();
    for (std::size_t i = 0; i < cups.size(); ++i) {
      CupBehaviour* cup = cups[i].Get();
      if (cup == nullptr) continue;
      // The slot is the cup's place in the row, counted with the empty places, so that cup numbers
      // stay the same when one is missing.
      const int slot = static_cast<int>(i);
      _subscriptions.push_back(cup->BallDropped.SubscribeScoped([this, slot](CupBehaviour& into, BallBehaviour& ball) {
        // The cup's rule switches off its current ball when a ball enters, the entering one too:
        // a ball that bounced out and fell back in is gone by now.
        const auto last = std::find_if(_entries.rbegin(), _entries.rend(), [&](const Entry& e) { return e.cup == slot; });
        // Three things make a re-entry: the latest entry of this cup was by the same ball, and the
        // ball is already switched off when the handler runs. An earlier entry with another ball's
        // entry after it does not count.
        const bool reentry = last != _entries.rend() && last->ball.Get() == &ball && !ball.GetGameObject().ActiveSelf();
        _entries.push_back({slot, engine::Ref<CupBehaviour>(&into), engine::Ref<BallBehaviour>(&ball),
                            engine::Time::Now(), std::nullopt, reentry});
      }));
    }
  }

  struct Entry {
    int cup = -1;
    engine::Ref<CupBehaviour> into;
    engine::Ref<BallBehaviour> ball;
    double at = 0.0;
    // Empty while the entry's second is still running; Update fills it once and never looks at the
    // entry again.
    std::optional<bool> kept;
    bool reentry = false;
  };

  // Decides the entries whose second has passed.
  void Update(double now) {
    for (Entry& entry : _entries) {
      // The small tolerance absorbs rounding in the summed frame times: an entry at 2.0 is decided
      // at 2.9999999999 instead of a whole frame later.
      if (entry.kept || now < entry.at + kKeptAfter - 1e-9) continue;
      const CupBehaviour* cup = entry.into.Get();
      const BallBehaviour* ball = entry.ball.Get();
      // A cup or ball destroyed in the meantime reads as null through its Ref, and the entry
      // counts as not kept.
      entry.kept = cup != nullptr && ball != nullptr && BallInCup(*cup, *ball);
    }
  }

  const std::vector<Entry>& Entries() const { return _entries; }
  // Counts the entries with a verdict, whichever it was. PlayLevel compares it with the number of
  // entries to see whether some are still open.
  int Decided() const {
    return static_cast<int>(std::count_if(_entries.begin(), _entries.end(), [](const Entry& e) { return e.kept.has_value(); }));
  }
  int Kept() const {
    return static_cast<int>(std::count_if(_entries.begin(), _entries.end(), [](const Entry& e) { return e.kept.value_or(false); }));
  }
  int Reentries() const {
    return static_cast<int>(std::count_if(_entries.begin(), _entries.end(), [](const Entry& e) { return e.reentry; }));
  }

 private:
  std::vector<engine::ScopedSubscription> _subscriptions;
  std::vector<Entry> _entries;
};

// What one tap moment led to, as seen by Follow in its copy of the game. The defaults describe a
// shot that did nothing: no hit, no cup, no landing.
struct TapOutcome {
  bool hit = false;
  int hitFrame = -1;  // frames after the launch
  int cup = -1;
  bool kept = false;
  bool reentered = false;  // the ball fell back into its cup and was switched off
  int cupEntries = 0;      // the ball's entries decided while it was watched
  int keptEntries = 0;
  // Where the ball first came down through LaunchSweep::kLandingHeight after the tap.
  bool landed = false;
  float landX = 0.0f;
  float landZ = 0.0f;
  // A hit outranks a cup. A kept catch in slot 2 gives '2', an entry that did not last gives '!',
  // and a shot that never had its entry decided gives '.'. LongestRun reads these letters, so both
  // must change together.
  char Letter() const {
    if (hit) return 'x';
    if (cup >= 0) return kept ? static_cast<char>('0' + cup) : '!';
    return '.';
  }
};

// Copies of this process, each started from the state the game is in when it is made: what a
// copy does stays in it, and only the text its job returns comes back, in the order started.
class Branches {
 public:
  explicit Branches(int width) : _width(std::max(1, width)) {}
  Branches(const Branches&) = delete;
  Branches& operator=(const Branches&) = delete;
  // Collects copies still running, so that none is left unreaped when the owner returns early.
  ~Branches() { Finish(); }

  void Start(const std::function<std::string()>& job) {
    // The result's place is taken before anything can fail. If the pipe or the fork fails, or the
    // copy ends badly, the place stays empty and the later results keep their index.
    const std::size_t index = _results.size();
    _results.emplace_back();
#ifdef CUPMATCH_ANALYSIS_FORKS
    while (static_cast<int>(_running.size()) >= _width) Collect();
    // Output still in the stdio buffers would be duplicated by the fork and could be written by
    // both processes.
    std::fflush(nullptr);
    int ends[2];
    if (pipe(ends) != 0) return;
    const pid_t pid = fork();
    if (pid < 0) {
      close(ends[0]);
      close(ends[1]);
      return;
    }
    if (pid == 0) {
      close(ends[0]);
      // The copy inherits the read ends of the copies started before it and has no use for them.
      for (const Child& other : _running) close(other.fd);
      const std::string text = job();
      std::size_t written = 0;
      // A write to a pipe may take only part of the text or be interrupted by a signal, so it goes
      // on from what was written. Any other failure exits with 1, which makes Collect drop the
      // partial text.
      while (written < text.size()) {
        const ssize_t n = write(ends[1], text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) _exit(1);
        written += static_cast<std::size_t>(n);
      }
      // Nothing of this copy's (its engine, its buffers) is torn down or flushed twice.
      _exit(0);
    }
    // The parent must give up its write end: with it open, the read in Collect would never reach
    // the end of the text.
    close(ends[1]);
    _running.push_back({pid, ends[0], index});
#else
    // Without copies a job runs here, on a game it must not leave changed.
    _results[index] = job();
#endif
  }

  // Waits for every copy and hands the results over. They are moved out, so this is called once
  // per object; the destructor's own call afterwards finds nothing running.
  std::vector<std::optional<std::string>> Finish() {
#ifdef CUPMATCH_ANALYSIS_FORKS
    while (!_running.empty()) Collect();
#endif
    return std::move(_results);
  }

  // Whether a job sees a copy of the game: without it, a job may not be given the running game.
  static constexpr bool Copies() {
#ifdef CUPMATCH_ANALYSIS_FORKS
    return true;
#else
    return false;
#endif
  }

 private:
#ifdef CUPMATCH_ANALYSIS_FORKS
  struct Child {
    pid_t pid;
    int fd;
    std::size_t index;
  };

  // Takes the oldest copy, even when a later one has finished sooner, and blocks until it ends.
  // Start relies on this to free a place when the width is used up.
  void Collect() {
    const Child child = _running.front();
    _running.pop_front();
    std::string text;
    char buffer[4096];
    // The text is read to its end before waiting for the process. The other way round, a copy with
    // more text than the pipe holds would block in its write while the parent waits for it to
    // exit.
    for (;;) {
      const ssize_t n = read(child.fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      text.append(buffer, static_cast<std::size_t>(n));
    }
    close(child.fd);
    int status = 0;
    while (waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
    }
    // Only a copy that ended normally with 0 has sent its whole text; after a crash or a failed
    // write the result stays empty.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) _results[child.index] = std::move(text);
  }

  std::deque<Child> _running;
#endif
  int _width;
  std::vector<std::optional<std::string>> _results;
};

// The figures a copy sends back: numbers and strings in a line, each string by its length.
class Packer {
 public:
  // Each number is followed by a space, so that two in a row stay apart. 7, the string "a b" and
  // true pack as "7 3:a b1 ".
  Packer& operator<<(long long value) {
    _text += std::to_string(value) + ' ';
    return *this;
  }
  Packer& operator<<(int value) { return *this << static_cast<long long>(value); }
  Packer& operator<<(bool value) { return *this << static_cast<long long>(value ? 1 : 0); }
  // A decimal rendering could round; the hexadecimal form keeps each bit, as in 0.5 written
  // "0x1p-1 ".
  Packer& operator<<(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%a ", value);  // exact both ways
    _text += text;
    return *this;
  }
  Packer& operator<<(float value) { return *this << static_cast<double>(value); }
  // The length in front lets a string hold spaces or digits and needs no end mark; an empty one is
  // "0:".
  Packer& operator<<(const std::string& value) {
    _text += std::to_string(value.size()) + ':' + value;
    return *this;
  }
  std::string Text() const { return _text; }

 private:
  std::string _text;
};

// Reads values back in the order and with the types Packer wrote them; the text carries no field
// names, so a mismatch shifts everything after it. A failed read leaves numbers at 0 and the
// stream failed, which callers find out through Ok().
class Unpacker {
 public:
  explicit Unpacker(std::string text) : _in(std::move(text)) {}
  Unpacker& operator>>(int& value) {
    long long read = 0;
    _in >> read;
    value = static_cast<int>(read);
    return *this;
  }
  Unpacker& operator>>(bool& value) {
    int read = 0;
    *this >> read;
    value = read != 0;
    return *this;
  }
  // Taken as a word and given to strtod, because stream extraction of hexadecimal floats cannot be
  // relied on across standard libraries.
  Unpacker& operator>>(double& value) {
    std::string word;
    _in >> word;
    value = std::strtod(word.c_str(), nullptr);
    return *this;
  }
  Unpacker& operator>>(float& value) {
    double read = 0.0;
    *this >> read;
    value = static_cast<float>(read);
    return *this;
  }
  Unpacker& operator>>(std::string& value) {
    std::size_t size = 0;
    char colon = 0;
    // The colon must follow the length directly. The read after it is unformatted, so leading
    // spaces in the string survive.
    _in >> size >> std::noskipws >> colon >> std::skipws;
    value.assign(size, '\0');
    _in.read(value.data(), static_cast<std::streamsize>(size));
    return *this;
  }
  bool Ok() const { return !_in.fail(); }

 private:
  std::istringstream _in;
};

// The balls each launcher holds, to find the ones it shot since the last look: a ball that left
// the play volume is taken back out of its launcher's list, so places in the list do not last.
class LaunchWatch {
 public:
  // Starts with nothing held, so balls already in the launchers' lists count as new at the first
  // look. It keeps a reference to the level, which has to outlive it.
  explicit LaunchWatch(const LevelBehaviour& level) : _level(level), _held(level.BallLaunchers().size()) {}

  // Calls `shot(launcher, ball)` for each ball launched since the last look, in launcher order.
  template <class Shot>
  void Look(Shot&& shot) {
    const auto& launchers = _level.BallLaunchers();
    // Launchers beyond the number seen at construction are ignored, since they have no list to
    // compare with.
    for (std::size_t j = 0; j < launchers.size() && j < _held.size(); ++j) {
      const BallLauncherBehaviour* l = launchers[j].Get();
      if (l == nullptr) continue;
      std::vector<const BallBehaviour*> now;
      now.reserve(l->LaunchedBalls().size());
      for (const auto& ref : l->LaunchedBalls()) {
        BallBehaviour* ball = ref.Get();
        if (ball == nullptr) continue;
        now.push_back(ball);
        if (std::find(_held[j].begin(), _held[j].end(), ball) == _held[j].end()) shot(static_cast<int>(j), *ball);
      }
      // Replacing the whole list forgets balls that have left the launcher. It happens after the
      // callbacks for this launcher, so a copy of the watch taken inside one would still lack the
      // new ball.
      _held[j] = std::move(now);
    }
  }

 private:
  const LevelBehaviour& _level;
  std::vector<std::vector<const BallBehaviour*>> _held;
};

// Follows `swept`, just launched, taps once `tapFrame` frames after the launch (never for 0),
// and takes every later shot out of play as it leaves. Decides on the ball's first cup entry a
// second on, and watches on for a re-entry until the next shot's launch is past.
std::optional<TapOutcome> Follow(engine::Engine& engine, LevelBehaviour& level, LaunchWatch& launches,
                                 BallBehaviour& sweptBall, int tapFrame) {
  engine::SteppedClock clock(engine);
  // Frames run below can destroy the level or the ball; the Refs then read as null where the plain
  // references would dangle.
  const engine::Ref<LevelBehaviour> levelRef(&level);
  const engine::Ref<BallBehaviour> swept(&sweptBall);
  bool hit = false;
  const auto died = PlayerBehaviour::PlayerDied.SubscribeScoped([&] { hit = true; });
  CupWatch cups(level);
  // The copy plays on without a player: its one tap is the sweep's.
  if (auto* bot = engine.Scene().FindObjectOfType<AutoplayBot>()) engine::Destroy(bot->GetGameObject());
  TapOutcome outcome;
  bool decided = false;
  float lastHeight = sweptBall.GetTransform().Position().y;
  for (int frame = 1;; ++frame) {
    // The tap goes in before the frame is advanced, so `tapFrame` 1 acts on the first frame after
    // the launch. Frames count from 1, which is why 0 never taps.
    if (frame == tapFrame) TapScreen(engine);
    clock.AdvanceFrames(1);
    // When the level is gone, a verdict already reached still stands; without one there is no
    // outcome, and SweepShot marks the moment '?'.
    if (!levelRef) return decided ? std::optional<TapOutcome>(outcome) : std::nullopt;
    if (const BallBehaviour* ball = swept.Get(); ball != nullptr && tapFrame > 0 && frame > tapFrame && !outcome.landed) {
      const glm::vec3 at = ball->GetTransform().Position();
      // A landing is a downward crossing: above the height at the last look and at or below it
      // now. Only the first one after the tap is recorded.
      if (at.y <= LaunchSweep::kLandingHeight && lastHeight > LaunchSweep::kLandingHeight) {
        outcome.landed = true;
        outcome.landX = at.x;
        outcome.landZ = at.z;
      }
      lastHeight = at.y;
    }
    // Later shots are switched off in the frame they are found, so that neither a hit nor a cup
    // entry can come from them.
    launches.Look([](int, BallBehaviour& ball) { ball.DisableBall(); });
    cups.Update(engine.Time().time);
    // This comes before the entries are read, so a hit in the very frame in which an entry would
    // be decided wins. Once a cup has decided the outcome, a later death no longer changes it.
    if (hit && !decided) {
      outcome.hit = true;
      outcome.hitFrame = frame;
      return outcome;
    }
    bool entered = false;
    // The counts are rebuilt from the full entry list on each frame, so they start again from 0.
    outcome.cupEntries = outcome.keptEntries = 0;
    for (const CupWatch::Entry& entry : cups.Entries()) {
      if (entry.ball != swept) continue;
      if (entry.reentry) outcome.reentered = true;
      // `entered` is still false only at the swept ball's first entry, so that one alone can set
      // the cup. Later entries add to the counts but never change the verdict.
      if (!entered && entry.kept && !decided) {
        outcome.cup = entry.cup;
        outcome.kept = *entry.kept;
        decided = true;
      }
      entered = true;
      if (entry.kept) {
        ++outcome.cupEntries;
        outcome.keptEntries += *entry.kept ? 1 : 0;
      }
    }
    const BallBehaviour* ball = swept.Get();
    const bool gone = ball == nullptr || !ball->GetGameObject().ActiveInHierarchy();
    // A ball that entered but has no verdict yet passes both exits, whatever the frame. At 60
    // frames a second an entry at frame 230 is thus still decided around frame 290, past the 240
    // watched otherwise.
    if (decided && (gone || frame >= kWatchFrames)) return outcome;
    if (!entered && (gone || frame > kWatchFrames)) return outcome;
  }
}

// Finds the longest stretch of like tap moments. Scoring wants the same digit throughout; saving
// takes anything but 'x'. For "..11122x." scoring gives first frame 3, 3 frames, cup 1, and saving
// gives first frame 1, 7 frames, no cup.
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
    // The strict comparison keeps the earliest of equally long runs. Letter 0 belongs to a tap at
    // frame 1, hence the added 1.
    if (static_cast<int>(j - i) > best.frames) {
      best.firstFrame = static_cast<int>(i) + 1;
      best.frames = static_cast<int>(j - i);
      best.cup = scoring ? c - '0' : -1;
    }
    i = j;
  }
  return best;
}

// The reader below lists the same fields in the same order; a field added to one has to be added
// to the other.
Packer& operator<<(Packer& out, const TapOutcome& o) {
  return out << o.hit << o.hitFrame << o.cup << o.kept << o.reentered << o.cupEntries << o.keptEntries << o.landed
             << o.landX << o.landZ;
}
Unpacker& operator>>(Unpacker& in, TapOutcome& o) {
  return in >> o.hit >> o.hitFrame >> o.cup >> o.kept >> o.reentered >> o.cupEntries >> o.keptEntries >> o.landed >>
         o.landX >> o.landZ;
}

// The swept shot's tap moments, each from a copy of the game as it stands right after the
// launch: first untouched (how long the shot takes to reach the character), then a frame at a
// time up to that.
struct ShotTaps {
  // One letter per tap moment, the letter at index i for a tap i + 1 frames after the launch.
  // `landings` has the same length and indexing.
  std::string taps;
  std::vector<std::optional<std::pair<float, float>>> landings;
  int reentries = 0;
  int cupEntries = 0;
  int keptEntries = 0;
};

// The caller's game does not advance here: one copy plays the shot untouched to find how many
// moments there are, then each moment gets a copy of its own. A single moment that fails is
// marked; a failed untouched copy gives up the whole shot.
std::optional<ShotTaps> SweepShot(engine::Engine& engine, LevelBehaviour& level, const LaunchWatch& launches,
                                  BallBehaviour& ball) {
  if (!Branches::Copies()) return std::nullopt;
  auto sample = [&](int tapFrame) -> std::function<std::string()> {
    // `tapFrame` is captured by value because the parameter is gone once `sample` returns. The
    // rest is by reference, which holds since the job runs within this function.
    return [&, tapFrame] {
      // The copied watch already knows the swept ball, so Follow does not take it for a later shot
      // and switch it off.
      LaunchWatch later = launches;
      const std::optional<TapOutcome> outcome = Follow(engine, level, later, ball, tapFrame);
      if (!outcome) return std::string();
      Packer out;
      out << *outcome;
      return out.Text();
    };
  };
  // A copy that failed, one whose level vanished (empty text) and a text that does not parse all
  // come out as no outcome.
  auto read = [](const std::optional<std::string>& text) -> std::optional<TapOutcome> {
    if (!text || text->empty()) return std::nullopt;
    Unpacker in(*text);
    TapOutcome outcome;
    in >> outcome;
    return in.Ok() ? std::optional<TapOutcome>(outcome) : std::nullopt;
  };
  std::optional<TapOutcome> untouched;
  {
    Branches one(1);
    one.Start(sample(0));
    untouched = read(one.Finish().front());
  }
  if (!untouched) return std::nullopt;
  // A tap after the character is hit is pointless, so an untouched hit at frame 52 gives 52
  // moments. A shot that never hits gets the full kMaxSweepFrames.
  const int frames = untouched->hit ? std::min(untouched->hitFrame, kMaxSweepFrames) : kMaxSweepFrames;
  // Width 1 runs these copies one after another; in an analysis the parallel work comes from the
  // jobs of AnalyzeLevels.
  Branches copies(1);
  for (int k = 1; k <= frames; ++k) copies.Start(sample(k));
  ShotTaps shot;
  for (const std::optional<std::string>& text : copies.Finish()) {
    const std::optional<TapOutcome> outcome = read(text);
    // A failed moment still adds a letter and an empty landing, so that the index goes on telling
    // the frame.
    shot.taps.push_back(outcome ? outcome->Letter() : '?');
    shot.landings.push_back(outcome && outcome->landed ? std::optional<std::pair<float, float>>({outcome->landX, outcome->landZ})
                                                       : std::nullopt);
    if (!outcome) continue;
    shot.reentries += outcome->reentered ? 1 : 0;
    shot.cupEntries += outcome->cupEntries;
    shot.keptEntries += outcome->keptEntries;
  }
  return shot;
}

// Plays the level until `launcher`'s first shot, with every other shot taken out of play as it
// leaves, and sweeps that shot.
std::optional<LaunchSweep> SweepFirstShot(engine::Engine& engine, int launcher) {
  engine::SteppedClock clock(engine);
  LevelBehaviour* level = StartPlay(engine, clock);
  if (level == nullptr) return std::nullopt;
  const engine::Ref<LevelBehaviour> levelRef(level);
  if (launcher < 0 || launcher >= static_cast<int>(level->BallLaunchers().size())) return std::nullopt;
  LaunchWatch launches(*level);
  int shots = 0;
  engine::Ref<BallBehaviour> swept;
  // Allows the first delay, one interval for each shot before the wanted one, and 2 seconds to
  // spare. Launcher 2 is thus given the first delay plus two intervals plus 2 s.
  const double giveUp =
      engine.Time().time + double{LevelBehaviour::kFirstShotDelay} + double{LevelBehaviour::kShotInterval} * launcher + 2.0;
  while (!swept) {
    clock.AdvanceFrames(1);
    if (!levelRef || engine.Time().time > giveUp) return std::nullopt;
    // The launcher's number is used as the place of its shot in the firing order. For launcher 1,
    // shot 0 is switched off and shot 1 is kept for the sweep; the callback's launcher argument is
    // not looked at.
    launches.Look([&](int, BallBehaviour& ball) {
      if (shots++ == launcher && !swept)
        swept = &ball;
      else
        ball.DisableBall();
    });
  }
  const std::optional<ShotTaps> shot = SweepShot(engine, *level, launches, *swept.Get());
  if (!shot) return std::nullopt;
  LaunchSweep sweep;
  sweep.launcher = launcher;
  sweep.taps = shot->taps;
  sweep.landings = shot->landings;
  sweep.scoring = LongestRun(sweep.taps, true);
  sweep.saving = LongestRun(sweep.taps, false);
  return sweep;
}

// Plays a fresh game for this launcher alone, with the progress set first. The result stays empty
// when the level does not start or the shot never comes.
std::optional<LaunchSweep> Sweep(const GameMaker& makeGame, int storedLevel, int launcher) {
  std::optional<LaunchSweep> sweep;
  makeGame(1, [&](engine::Engine& engine) {
    SetProgress(storedLevel);
    sweep = SweepFirstShot(engine, launcher);
  });
  return sweep;
}

// Plays the level with the bot at the in-play jitter and sweeps each shot as it leaves, until
// the level's result is decided (a match of the goal, the character hit) or the limit.
std::optional<InPlaySweep> PlayAndSweep(engine::Engine& engine, double limit) {
  engine::SteppedClock clock(engine);
  LevelBehaviour* level = StartPlay(engine, clock);
  if (level == nullptr) return std::nullopt;
  const engine::Ref<LevelBehaviour> levelRef(level);
  const double startedAt = engine.Time().time;
  bool decided = false;
  const auto died = PlayerBehaviour::PlayerDied.SubscribeScoped([&] { decided = true; });
  // A match of the target ends the sweeping at once, without waiting for the level to announce its
  // result.
  const auto colours = CupController::CupColorsChanged.SubscribeScoped([&](const std::vector<BallColor>& colors) {
    if (const LevelData* data = level->CurrentLevelData(); data != nullptr && MatchesTarget(*data, colors)) decided = true;
  });
  engine.Scene().CreateObject("Autoplay").AddComponent<AutoplayBot>()->TapJitterMs = InPlaySweep::kInPlayJitterMs;
  LaunchWatch launches(*level);
  InPlaySweep sweep;
  while (!decided && engine.Time().time - startedAt < limit) {
    clock.AdvanceFrames(1);
    if (!levelRef) break;
    // The shots are gathered first and swept after the look. Swept inside the callback, the copies
    // would get a watch that does not yet hold the ball, and Follow would switch off the very shot
    // it is to follow.
    std::vector<std::pair<int, engine::Ref<BallBehaviour>>> fresh;
    launches.Look([&](int launcher, BallBehaviour& ball) { fresh.emplace_back(launcher, engine::Ref<BallBehaviour>(&ball)); });
    for (const auto& [launcher, ball] : fresh) {
      // A shot whose ball is already gone is passed over, as is one launched in the frame that
      // decided the level.
      if (!ball || decided) continue;
      ShotSweep shot;
      // Numbers the shots that were swept: one that is skipped or fails leaves no gap.
      shot.shot = static_cast<int>(sweep.shots.size());
      shot.launcher = launcher;
      shot.launchedAt = engine.Time().time - startedAt;
      // A cup may still name a ball that has bounced out, so each current ball is checked against
      // the cup's volume before it counts.
      if (const CupController* row = level->Cups())
        for (const auto& cup : row->Cups())
          if (const CupBehaviour* c = cup.Get(); c != nullptr && c->CurrentBall() != nullptr)
            shot.ballsInCups += BallInCup(*c, *c->CurrentBall()) ? 1 : 0;
      const std::optional<ShotTaps> taps = SweepShot(engine, *level, launches, *ball.Get());
      if (!taps) continue;
      shot.taps = taps->taps;
      shot.scoring = LongestRun(shot.taps, true);
      shot.saving = LongestRun(shot.taps, false);
      shot.reentries = taps->reentries;
      shot.cupEntries = taps->cupEntries;
      shot.keptEntries = taps->keptEntries;
      sweep.shots.push_back(std::move(shot));
    }
  }
  return sweep;
}

// `won` stays empty for a game with no result by the limit, which is neither a win nor a loss in
// the counts.
struct GameResult {
  std::optional<bool> won;
  double seconds = 0.0;
  int cupEntries = 0;
  int keptEntries = 0;
  int reentries = 0;
};

// Plays the level from its start until its first result or the limit, with the bot or idle.
GameResult PlayLevel(engine::Engine& engine, bool withBot, float jitterMs, double limit) {
  GameResult result;
  engine::SteppedClock clock(engine);
  LevelBehaviour* level = StartPlay(engine, clock);
  if (level == nullptr) return result;
  const double startedAt = engine.Time().time;
  // Takes the first result only: play goes on for up to a second afterwards, and a later event
  // must not overwrite it.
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
  // With a result at 30.0, an entry at 29.4 is decided at 30.4. The wait is capped at kKeptAfter,
  // so new entries made meanwhile cannot prolong it.
  while (cups.Decided() < static_cast<int>(cups.Entries().size()) && engine.Time().time < until) {
    clock.AdvanceFrames(1);
    cups.Update(engine.Time().time);
  }
  // Only decided entries go into the share of kept ones, whereas re-entries are known at once and
  // counted without waiting for a verdict.
  result.cupEntries = cups.Decided();
  result.keptEntries = cups.Kept();
  result.reentries = cups.Reentries();
  return result;
}

// The merged win times are sorted again because Percentile expects them in ascending order.
void Add(BotGames& into, const BotGames& games) {
  into.games += games.games;
  into.won += games.won;
  into.lost += games.lost;
  into.winSeconds.insert(into.winSeconds.end(), games.winSeconds.begin(), games.winSeconds.end());
  std::sort(into.winSeconds.begin(), into.winSeconds.end());
  into.cupEntries += games.cupEntries;
  into.keptEntries += games.keptEntries;
  into.reentries += games.reentries;
}
// Takes sorted values and returns one of them, never an average. At p 0.5, five values give rank 3
// and four give rank 2, the lower of the middle pair. The clamp keeps the rank valid for p at or
// below 0.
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

// Pads on the left, so numbers align at the right edge; longer text is left whole and pushes its
// row out.
std::string Pad(std::string text, std::size_t width) {
  if (text.size() < width) text.insert(0, width - text.size(), ' ');
  return text;
}

// A missing value becomes a bare JSON null, where Seconds puts a dash in the table.
std::string JsonNumber(const std::optional<double>& value, int decimals) {
  return value ? Fixed(*value, decimals) : "null";
}

Packer& operator<<(Packer& out, const TapWindow& w) { return out << w.firstFrame << w.frames << w.cup; }
Unpacker& operator>>(Unpacker& in, TapWindow& w) { return in >> w.firstFrame >> w.frames >> w.cup; }

// UnpackShot mirrors this order field by field. `taps` goes as a length and its letters, so its
// characters need no escaping.
void PackShot(Packer& out, const ShotSweep& s) {
  out << s.shot << s.launcher << s.launchedAt << s.ballsInCups << s.taps << s.scoring << s.saving << s.reentries << s.cupEntries
      << s.keptEntries;
}
void UnpackShot(Unpacker& in, ShotSweep& s) {
  in >> s.shot >> s.launcher >> s.launchedAt >> s.ballsInCups >> s.taps >> s.scoring >> s.saving >> s.reentries >> s.cupEntries >>
      s.keptEntries;
}

// Lists are written as a count and then their items. The stored level is not sent, since the
// reader takes it from its own list of levels.
void PackLevel(Packer& out, const LevelAnalysis& level) {
  out << level.name << level.step << level.hard << static_cast<int>(level.launches.size());
  for (const LaunchSweep& sweep : level.launches) {
    out << sweep.launcher << sweep.taps << sweep.scoring << sweep.saving << static_cast<int>(sweep.landings.size());
    // A missing landing is still written as three values, with zeros for the position, so that the
    // reader can take three each time.
    for (const auto& landing : sweep.landings)
      out << landing.has_value() << (landing ? landing->first : 0.0f) << (landing ? landing->second : 0.0f);
  }
  out << level.idleLossSeconds.has_value() << level.idleLossSeconds.value_or(0.0);
  out << (level.tutorialRealTime != nullptr);
  // Unlike the idle time above, these fields are absent when the flag is 0, and the reader skips
  // them on the same flag.
  if (level.tutorialRealTime)
    out << level.tutorialRealTime->scoringMs << level.tutorialRealTime->firstScoringMs
        << level.tutorialRealTime->idleSurvivalSeconds;
  out << static_cast<int>(level.framing.size());
  for (const auto& [shape, f] : level.framing) out << shape << f.inside << f.widthShare << f.floorShare << f.characterShare;
}

void UnpackLevel(Unpacker& in, LevelAnalysis& level) {
  int launches = 0;
  in >> level.name >> level.step >> level.hard >> launches;
  // The check of the stream stops the loop on a broken text, which would otherwise add an empty
  // item for each one announced.
  for (int i = 0; i < launches && in.Ok(); ++i) {
    LaunchSweep sweep;
    int landings = 0;
    in >> sweep.launcher >> sweep.taps >> sweep.scoring >> sweep.saving >> landings;
    for (int k = 0; k < landings && in.Ok(); ++k) {
      bool landed = false;
      float x = 0.0f, z = 0.0f;
      in >> landed >> x >> z;
      sweep.landings.push_back(landed ? std::optional<std::pair<float, float>>({x, z}) : std::nullopt);
    }
    level.launches.push_back(std::move(sweep));
  }
  bool idle = false, tutorial = false;
  double idleSeconds = 0.0;
  in >> idle >> idleSeconds >> tutorial;
  if (idle) level.idleLossSeconds = idleSeconds;
  if (tutorial) {
    TutorialRealTime timing;
    in >> timing.scoringMs >> timing.firstScoringMs >> timing.idleSurvivalSeconds;
    level.tutorialRealTime = std::make_shared<TutorialRealTime>(timing);
  }
  int shapes = 0;
  in >> shapes;
  for (int i = 0; i < shapes && in.Ok(); ++i) {
    std::string shape;
    FramingFigures f;
    in >> shape >> f.inside >> f.widthShare >> f.floorShare >> f.characterShare;
    level.framing.emplace_back(std::move(shape), f);
  }
}

// Takes its own copy of the values, because the sort that Percentile needs would reorder the
// caller's.
std::optional<double> Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return Percentile(values, 0.5);
}

}  // namespace

// At 60 frames a second, a window of 12 frames is 200 ms, and one that starts at frame 3 has a
// StartMs of 50.
double TapWindow::Ms() const { return frames * double{engine::kFrameSeconds} * 1000.0; }
double TapWindow::StartMs() const { return firstFrame * double{engine::kFrameSeconds} * 1000.0; }

// Games without a result are in the denominator, so wins and losses may add up to less than 1. No
// games gives 0, which the table has to tell apart from a real rate of 0.
double BotGames::WinRate() const { return games > 0 ? static_cast<double>(won) / games : 0.0; }
double BotGames::LossRate() const { return games > 0 ? static_cast<double>(lost) / games : 0.0; }
std::optional<double> BotGames::MedianWinSeconds() const { return Percentile(winSeconds, 0.5); }
std::optional<double> BotGames::P90WinSeconds() const { return Percentile(winSeconds, 0.9); }

double BotGames::UnresolvedRate() const { return games > 0 ? static_cast<double>(Unresolved()) / games : 0.0; }

// Groups the levels by threes when their data names no step: 1 to 3 are step 1, 4 to 6 step 2.
// Values below 1 count as level 1.
int DefaultStep(int storedLevel) { return (std::max(storedLevel, 1) - 1) / 3 + 1; }

namespace {
template <class Figure>
int SumOver(const std::vector<ShotSweep>& shots, Figure figure) {
  int sum = 0;
  for (const ShotSweep& shot : shots) sum += figure(shot);
  return sum;
}
// One value for each shot. A shot with no scoring moment is not left out, so it pulls the shortest
// and the median down.
std::vector<double> WindowsMs(const std::vector<ShotSweep>& shots, bool scoring) {
  std::vector<double> ms;
  for (const ShotSweep& shot : shots) ms.push_back((scoring ? shot.scoring : shot.saving).Ms());
  return ms;
}
// No shots gives no value, which the formatters show as a dash or null; min_element on an empty
// list could not be dereferenced.
std::optional<double> Shortest(const std::vector<double>& values) {
  if (values.empty()) return std::nullopt;
  return *std::min_element(values.begin(), values.end());
}
}  // namespace

// Each letter is one tap moment, so shots with 90 and 52 letters make 142.
int InPlaySweep::TapMoments() const {
  return SumOver(shots, [](const ShotSweep& s) { return static_cast<int>(s.taps.size()); });
}
int InPlaySweep::Reentries() const {
  return SumOver(shots, [](const ShotSweep& s) { return s.reentries; });
}
int InPlaySweep::CupEntries() const {
  return SumOver(shots, [](const ShotSweep& s) { return s.cupEntries; });
}
int InPlaySweep::KeptEntries() const {
  return SumOver(shots, [](const ShotSweep& s) { return s.keptEntries; });
}
std::optional<double> InPlaySweep::ShortestScoringMs() const { return Shortest(WindowsMs(shots, true)); }
std::optional<double> InPlaySweep::MedianScoringMs() const { return Median(WindowsMs(shots, true)); }
std::optional<double> InPlaySweep::ShortestSavingMs() const { return Shortest(WindowsMs(shots, false)); }
std::optional<double> InPlaySweep::MedianSavingMs() const { return Median(WindowsMs(shots, false)); }

std::optional<LaunchSweep> SweepLaunch(const GameMaker& makeGame, int storedLevel, int launcher) {
  return Sweep(makeGame, storedLevel, launcher);
}

// Plays one game with the given seed, the limit counted from the level's start. Where the game
// cannot be copied the sweep comes back with no shots, while an empty optional means the level was
// not played.
std::optional<InPlaySweep> SweepInPlay(const GameMaker& makeGame, int storedLevel, std::uint64_t seed, double limitSeconds) {
  std::optional<InPlaySweep> sweep;
  makeGame(seed, [&](engine::Engine& engine) {
    SetProgress(storedLevel);
    sweep = PlayAndSweep(engine, limitSeconds);
  });
  return sweep;
}

// Works in three passes: start the jobs for each level, read their results in the same order, then
// group the regular levels into difficulty steps. The seeds, limits and jitter in `options` are
// kept with the result, because the formatters print them.
std::optional<ContentAnalysis> AnalyzeLevels(const GameMaker& makeGame, const AnalysisOptions& options) {
  ContentAnalysis analysis;
  analysis.options = options;
  std::vector<int> levels = options.levels;
  // With no levels named, a first game is made just to count them. A scene with a tutorial and 3
  // regular levels gives 0, 1, 2, 3.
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
    // Only this branch can tell that no game could be made. When the levels are named, such a
    // failure shows as levels without figures.
    if (!made) return std::nullopt;
    if (tutorial) levels.push_back(0);
    for (int n = 1; n <= regular; ++n) levels.push_back(n);
  }

  // Every game is a job of its own, so that the copies keep the cores busy; each job makes its
  // own fresh games and sends its figures back.
  Branches jobs(options.jobs);
  // For each level the jobs are one for the level, one for play in progress if asked, then one per
  // seed. With both options and 3 seeds that is 5 results per level, so the second level starts at
  // index 5. The reading loop below has to follow any change here.
  for (int storedLevel : levels) {
    jobs.Start([&, storedLevel] {
      LevelAnalysis level;
      level.storedLevel = storedLevel;
      level.step = storedLevel > 0 ? DefaultStep(storedLevel) : 0;
      // Stays 0 when the level does not start, and then no launcher is swept.
      int launchers = 0;
      makeGame(1, [&](engine::Engine& engine) {
        SetProgress(storedLevel);
        engine::SteppedClock clock(engine);
        const LevelBehaviour* played = StartPlay(engine, clock);
        if (played == nullptr) return;
        launchers = static_cast<int>(played->BallLaunchers().size());
        level.name = played->GetGameObject().Name();
        const LevelData& data = *played->CurrentLevelData();
        // A step named in the level's data replaces the default; the tutorial keeps 0 and belongs
        // to no step.
        if (storedLevel > 0 && data.Step) level.step = *data.Step;
        level.hard = data.Hard;
        for (const ScreenShape& shape : FramingShapes())
          if (const auto figures = MeasureFraming(engine, shape.aspect)) level.framing.emplace_back(shape.name, *figures);
      });
      if (options.sweep)
        for (int i = 0; i < launchers; ++i)
          if (std::optional<LaunchSweep> sweep = Sweep(makeGame, storedLevel, i)) level.launches.push_back(*sweep);
      if (options.sweep && storedLevel == 0)
        if (const auto timing = MeasureTutorialRealTime(makeGame)) level.tutorialRealTime = std::make_shared<TutorialRealTime>(*timing);
      // Nobody taps in this game. Just a loss is recorded: a win or a game that runs to the limit
      // leaves the idle time empty.
      makeGame(1, [&](engine::Engine& engine) {
        SetProgress(storedLevel);
        const GameResult idle = PlayLevel(engine, false, 0.0f, options.winLimitSeconds);
        if (idle.won && !*idle.won) level.idleLossSeconds = idle.seconds;
      });
      Packer out;
      PackLevel(out, level);
      return out.Text();
    });
    if (options.inPlay)
      jobs.Start([&, storedLevel] {
        const std::optional<InPlaySweep> sweep = SweepInPlay(makeGame, storedLevel, 1, options.winLimitSeconds);
        Packer out;
        // The count is written even when there is no sweep, so the reader finds a 0 instead of an
        // empty text.
        out << static_cast<int>(sweep ? sweep->shots.size() : 0);
        if (sweep)
          for (const ShotSweep& shot : sweep->shots) PackShot(out, shot);
        return out.Text();
      });
    if (options.botGames)
      for (int seed = 1; seed <= options.seeds; ++seed)
        jobs.Start([&, storedLevel, seed] {
          GameResult game;
          makeGame(static_cast<std::uint64_t>(seed), [&](engine::Engine& engine) {
            SetProgress(storedLevel);
            game = PlayLevel(engine, true, options.tapJitterMs, options.winLimitSeconds);
          });
          Packer out;
          // The three outcomes go as one number, 1 for won, 0 for lost and -1 for no result.
          out << (game.won ? (*game.won ? 1 : 0) : -1) << game.seconds << game.cupEntries << game.keptEntries << game.reentries;
          return out.Text();
        });
  }

  const std::vector<std::optional<std::string>> results = jobs.Finish();
  std::size_t next = 0;
  for (int storedLevel : levels) {
    LevelAnalysis level;
    level.storedLevel = storedLevel;
    // The index moves on even when the job left no text. Such a level keeps its stored number and
    // otherwise default figures.
    if (const std::optional<std::string>& text = results[next++]) {
      Unpacker in(*text);
      UnpackLevel(in, level);
    }
    if (options.inPlay) {
      if (const std::optional<std::string>& text = results[next]) {
        Unpacker in(*text);
        int shots = 0;
        in >> shots;
        for (int k = 0; k < shots && in.Ok(); ++k) {
          ShotSweep shot;
          UnpackShot(in, shot);
          level.inPlay.shots.push_back(std::move(shot));
        }
      }
      // Moved outside the check of the text: an empty result still takes up its place, and
      // skipping it would hand the next job's text to the wrong reader.
      ++next;
    }
    if (options.botGames) {
      for (int seed = 1; seed <= options.seeds; ++seed) {
        const std::optional<std::string>& text = results[next++];
        // Counted before the text is checked, so a game whose job failed is part of the total
        // without being won or lost.
        ++level.bot.games;
        if (!text) continue;
        Unpacker in(*text);
        int won = -1;
        double seconds = 0.0;
        int entries = 0, kept = 0, reentries = 0;
        in >> won >> seconds >> entries >> kept >> reentries;
        if (won == 1) {
          ++level.bot.won;
          level.bot.winSeconds.push_back(seconds);
        } else if (won == 0) {
          ++level.bot.lost;
        }
        level.bot.cupEntries += entries;
        level.bot.keptEntries += kept;
        level.bot.reentries += reentries;
      }
      // MedianWinSeconds and P90WinSeconds read this list by rank, so it has to be in order; the
      // results arrive by seed.
      std::sort(level.bot.winSeconds.begin(), level.bot.winSeconds.end());
    }
    analysis.cupEntries += level.bot.cupEntries;
    analysis.keptEntries += level.bot.keptEntries;
    analysis.reentries += level.bot.reentries;
    analysis.levels.push_back(std::move(level));
  }

  for (const LevelAnalysis& level : analysis.levels) {
    // The tutorial stays out of the steps, though its entries are in the totals above.
    if (level.storedLevel < 1) continue;
    auto step = std::find_if(analysis.steps.begin(), analysis.steps.end(), [&](const DifficultyStep& s) { return s.step == level.step; });
    if (step == analysis.steps.end()) {
      // A new step starts with both ends at this level, and the lines below widen them. Levels 4
      // and 6 in one step give a range of 4 to 6 whether or not 5 was analysed.
      analysis.steps.push_back({level.step, level.storedLevel, level.storedLevel, {}});
      step = std::prev(analysis.steps.end());
    }
    step->firstLevel = std::min(step->firstLevel, level.storedLevel);
    step->lastLevel = std::max(step->lastLevel, level.storedLevel);
    Add(step->bot, level.bot);
  }
  std::sort(analysis.steps.begin(), analysis.steps.end(), [](const DifficultyStep& a, const DifficultyStep& b) { return a.step < b.step; });
  return analysis;
}

// Builds the text in up to four parts: a row per launcher, the shots swept in play, the steps, and
// the shares of kept entries. The last three appear only when there are figures for them.
std::string FormatAnalysisTable(const ContentAnalysis& analysis) {
  const AnalysisOptions& o = analysis.options;
  std::string out = "the bot: " + Fixed(o.tapJitterMs, 0) + " ms tap error, " + std::to_string(o.seeds) + " seeds, " +
                    Fixed(o.winLimitSeconds, 0) + " s limit\n\n";
  out += "level     launcher  score ms (cup, from ms)  save ms  idle loss s  bot win %  median s  p90 s  loss %  unres %"
         "  re-entries  step\n";
  for (const LevelAnalysis& level : analysis.levels) {
    const std::string name = level.storedLevel == 0 ? "tutorial" : std::to_string(level.storedLevel);
    const std::string step = level.storedLevel == 0 ? "-" : std::to_string(level.step) + (level.hard ? " hard" : "");
    // Without games (--measure without games) there is no rate to show, not a rate of 0.
    const bool played = level.bot.games > 0;
    const auto rate = [&](double share) { return played ? Fixed(100.0 * share, 0) : std::string("-"); };
    const std::string bot = Pad(rate(level.bot.WinRate()), 9) + "  " + Pad(Seconds(level.bot.MedianWinSeconds()), 8) +
                            "  " + Pad(Seconds(level.bot.P90WinSeconds()), 5) + "  " + Pad(rate(level.bot.LossRate()), 6) +
                            "  " + Pad(rate(level.bot.UnresolvedRate()), 7) + "  " +
                            Pad(played ? std::to_string(level.bot.reentries) : std::string("-"), 10) + "  " + Pad(step, 4);
    const std::string idle = Pad(Seconds(level.idleLossSeconds), 11);
    if (level.launches.empty()) {
      // The name column is 10 wide, and the cap of 9 leaves at least one space after a long name:
      // "tutorial" gets 2. Without the cap, the unsigned subtraction would wrap for names over 10
      // letters.
      out += name + std::string(10 - std::min<std::size_t>(name.size(), 9), ' ') + Pad("-", 8) + "  " + Pad("-", 23) +
             "  " + Pad("-", 7) + "  " + idle + "  " + bot + "\n";
      continue;
    }
    // The idle and bot figures belong to the level, not to a launcher, so they stand in its first
    // row and the further rows leave them and the name blank.
    for (std::size_t i = 0; i < level.launches.size(); ++i) {
      const LaunchSweep& sweep = level.launches[i];
      const std::string label = i == 0 ? name : "";
      // At 60 frames a second, 12 frames from frame 3 into cup 1 read "200 (1, 50)". Without a
      // window just the length is shown, as there is no cup to name.
      std::string score = Fixed(sweep.scoring.Ms(), 0);
      if (sweep.scoring.frames > 0)
        score += " (" + std::to_string(sweep.scoring.cup) + ", " + Fixed(sweep.scoring.StartMs(), 0) + ")";
      out += label + std::string(10 - std::min<std::size_t>(label.size(), 9), ' ') + Pad(std::to_string(sweep.launcher), 8) +
             "  " + Pad(score, 23) + "  " + Pad(Fixed(sweep.saving.Ms(), 0), 7) +
             (i == 0 ? "  " + idle + "  " + bot : "") + "\n";
    }
  }
  const bool inPlay = std::any_of(analysis.levels.begin(), analysis.levels.end(),
                                  [](const LevelAnalysis& l) { return !l.inPlay.shots.empty(); });
  int sweptEntries = 0, sweptKept = 0;
  if (inPlay) {
    out += "\nevery shot in play, the bot at " + Fixed(InPlaySweep::kInPlayJitterMs, 0) +
           " ms playing seed 1, each shot's tap swept from where play left it\n";
    out += "level     shots  score ms shortest  median  save ms shortest  median  re-entries (of taps)  kept %\n";
    for (const LevelAnalysis& level : analysis.levels) {
      const InPlaySweep& s = level.inPlay;
      if (s.shots.empty()) continue;
      const std::string name = level.storedLevel == 0 ? "tutorial" : std::to_string(level.storedLevel);
      auto ms = [](const std::optional<double>& v) { return v ? Fixed(*v, 0) : std::string("-"); };
      const std::string reentries = std::to_string(s.Reentries()) + " (" + std::to_string(s.TapMoments()) + ")";
      // The share of kept entries is shown as a dash when there were none, which also avoids
      // dividing by zero.
      out += name + std::string(10 - std::min<std::size_t>(name.size(), 9), ' ') + Pad(std::to_string(s.shots.size()), 5) +
             "  " + Pad(ms(s.ShortestScoringMs()), 17) + "  " + Pad(ms(s.MedianScoringMs()), 6) + "  " +
             Pad(ms(s.ShortestSavingMs()), 16) + "  " + Pad(ms(s.MedianSavingMs()), 6) + "  " + Pad(reentries, 20) + "  " +
             Pad(s.CupEntries() > 0 ? Fixed(100.0 * s.KeptEntries() / s.CupEntries(), 0) : "-", 6) + "\n";
      // Summed while the rows are written, for the closing line on swept shots. They stay apart
      // from the bot's entries, since one swept shot is played many times over.
      sweptEntries += s.CupEntries();
      sweptKept += s.KeptEntries();
    }
  }
  if (!analysis.steps.empty()) {
    out += "\nstep      levels    bot win %  median s  loss %  unres %\n";
    for (const DifficultyStep& step : analysis.steps) {
      // Shows the lowest and highest level met in the step, so a single level reads "4-4".
      const std::string levels = std::to_string(step.firstLevel) + "-" + std::to_string(step.lastLevel);
      out += Pad(std::to_string(step.step), 4) + "      " + levels +
             std::string(10 - std::min<std::size_t>(levels.size(), 9), ' ') + Pad(Fixed(100.0 * step.bot.WinRate(), 0), 9) +
             "  " + Pad(Seconds(step.bot.MedianWinSeconds()), 8) + "  " + Pad(Fixed(100.0 * step.bot.LossRate(), 0), 6) +
             "  " + Pad(Fixed(100.0 * step.bot.UnresolvedRate(), 0), 7) + "\n";
    }
  }
  if (analysis.cupEntries > 0 || sweptEntries > 0) out += "\n";
  if (analysis.cupEntries > 0)
    out += "cup entries still in their cup 1 s later: " + std::to_string(analysis.keptEntries) + " of " +
           std::to_string(analysis.cupEntries) + " (" +
           Fixed(100.0 * analysis.keptEntries / analysis.cupEntries, 0) + "%)\n";
  if (sweptEntries > 0)
    out += "the same over every shot swept in play: " + std::to_string(sweptKept) + " of " + std::to_string(sweptEntries) +
           " (" + Fixed(100.0 * sweptKept / sweptEntries, 0) + "%)\n";
  if (analysis.cupEntries > 0)
    out += "re-entries (a ball switched off by its own cup) in the bot's games: " + std::to_string(analysis.reentries) + "\n";
  return out;
}

// Writes one object with a level on each line, then the steps and the totals. Values that could
// not be measured appear as null, so that a reader can tell them from 0.
std::string FormatAnalysisJson(const ContentAnalysis& analysis) {
  auto window = [](const TapWindow& w) {
    // The cup is left out when it is negative, as it is for saving windows and for scoring windows
    // that were never found.
    return "{\"ms\": " + Fixed(w.Ms(), 1) + ", \"fromMs\": " + Fixed(w.StartMs(), 1) +
           (w.cup >= 0 ? ", \"cup\": " + std::to_string(w.cup) : std::string()) + "}";
  };
  // Used for levels and steps alike, so both have the same keys. The win times are listed in full,
  // in ascending order.
  auto bot = [](const BotGames& b) {
    std::string text = "{\"games\": " + std::to_string(b.games) + ", \"won\": " + std::to_string(b.won) +
                       ", \"lost\": " + std::to_string(b.lost) + ", \"unresolved\": " + std::to_string(b.Unresolved()) +
                       ", \"reentries\": " + std::to_string(b.reentries) + ", \"medianWinSeconds\": " +
                       JsonNumber(b.MedianWinSeconds(), 2) + ", \"p90WinSeconds\": " + JsonNumber(b.P90WinSeconds(), 2) +
                       ", \"cupEntries\": " + std::to_string(b.cupEntries) + ", \"keptEntries\": " +
                       std::to_string(b.keptEntries) + ", \"winSeconds\": [";
    for (std::size_t i = 0; i < b.winSeconds.size(); ++i) text += (i ? ", " : "") + Fixed(b.winSeconds[i], 2);
    return text + "]}";
  };
  auto spread = [](const std::optional<double>& shortest, const std::optional<double>& median) {
    return "{\"shortest\": " + JsonNumber(shortest, 1) + ", \"median\": " + JsonNumber(median, 1) + "}";
  };
  const AnalysisOptions& o = analysis.options;
  std::string out = "{\"seeds\": " + std::to_string(o.seeds) + ", \"tapJitterMs\": " + Fixed(o.tapJitterMs, 1) +
                    ", \"winLimitSeconds\": " + Fixed(o.winLimitSeconds, 1) + ", \"levels\": [";
  // These totals are added up level by level and written at the very end as the inPlay keys,
  // beside the bot's own.
  int sweptEntries = 0, sweptKept = 0, sweptReentries = 0;
  for (std::size_t i = 0; i < analysis.levels.size(); ++i) {
    const LevelAnalysis& level = analysis.levels[i];
    out += std::string(i ? ",\n " : "\n ") + "{\"storedLevel\": " + std::to_string(level.storedLevel) +
           ", \"tutorial\": " + (level.storedLevel == 0 ? "true" : "false") + ", \"name\": \"" + level.name +
           "\", \"step\": " + std::to_string(level.step) + ", \"hard\": " + (level.hard ? "true" : "false") +
           ", \"idleLossSeconds\": " + JsonNumber(level.idleLossSeconds, 2) +
           (level.tutorialRealTime ? ", \"tutorialRealTime\": " + FormatTutorialRealTimeJson(*level.tutorialRealTime) : "") +
           ", \"launchers\": [";
    for (std::size_t j = 0; j < level.launches.size(); ++j) {
      const LaunchSweep& s = level.launches[j];
      out += std::string(j ? ", " : "") + "{\"launcher\": " + std::to_string(s.launcher) + ", \"scoring\": " +
             window(s.scoring) + ", \"saving\": " + window(s.saving) + ", \"taps\": \"" + s.taps + "\", \"landings\": [";
      // Null stands for a tap with no landing, so that index k here and letter k of "taps" mean
      // the same tap moment.
      for (std::size_t k = 0; k < s.landings.size(); ++k)
        out += std::string(k ? ", " : "") +
               (s.landings[k] ? "[" + Fixed(s.landings[k]->first, 3) + ", " + Fixed(s.landings[k]->second, 3) + "]" : "null");
      out += "]}";
    }
    const InPlaySweep& p = level.inPlay;
    // Written for each level, even with no shots: the spreads are then null, the counts 0 and the
    // list empty.
    out += "], \"inPlay\": {\"botTapJitterMs\": " + Fixed(InPlaySweep::kInPlayJitterMs, 1) +
           ", \"scoringMs\": " + spread(p.ShortestScoringMs(), p.MedianScoringMs()) +
           ", \"savingMs\": " + spread(p.ShortestSavingMs(), p.MedianSavingMs()) +
           ", \"tapMoments\": " + std::to_string(p.TapMoments()) + ", \"reentries\": " + std::to_string(p.Reentries()) +
           ", \"cupEntries\": " + std::to_string(p.CupEntries()) + ", \"keptEntries\": " + std::to_string(p.KeptEntries()) +
           ", \"shots\": [";
    for (std::size_t j = 0; j < p.shots.size(); ++j) {
      const ShotSweep& s = p.shots[j];
      out += std::string(j ? ", " : "") + "{\"shot\": " + std::to_string(s.shot) + ", \"launcher\": " +
             std::to_string(s.launcher) + ", \"launchedAtSeconds\": " + Fixed(s.launchedAt, 2) +
             ", \"ballsInCups\": " + std::to_string(s.ballsInCups) + ", \"scoring\": " +
             window(s.scoring) + ", \"saving\": " + window(s.saving) + ", \"reentries\": " + std::to_string(s.reentries) +
             ", \"cupEntries\": " + std::to_string(s.cupEntries) + ", \"keptEntries\": " + std::to_string(s.keptEntries) +
             ", \"taps\": \"" + s.taps + "\"}";
    }
    sweptEntries += p.CupEntries();
    sweptKept += p.KeptEntries();
    sweptReentries += p.Reentries();
    out += "]}, \"bot\": " + bot(level.bot) + ", \"framing\": {";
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
    out += std::string(i ? ", " : "") + "{\"step\": " + std::to_string(step.step) + ", \"firstLevel\": " +
           std::to_string(step.firstLevel) + ", \"lastLevel\": " + std::to_string(step.lastLevel) + ", \"bot\": " +
           bot(step.bot) + "}";
  }
  // The entries of the bot's games and those of the swept copies go under separate keys, because
  // they are counted over different kinds of play.
  out += "],\n \"cupEntries\": " + std::to_string(analysis.cupEntries) + ", \"keptEntries\": " +
         std::to_string(analysis.keptEntries) + ", \"reentries\": " + std::to_string(analysis.reentries) +
         ", \"inPlayCupEntries\": " + std::to_string(sweptEntries) + ", \"inPlayKeptEntries\": " +
         std::to_string(sweptKept) + ", \"inPlayReentries\": " + std::to_string(sweptReentries) + "}\n";
  return out;
}
