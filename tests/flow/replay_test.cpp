// Recording and replaying runs of the shipped content: a window run driven by pointer events
// replays headless with the same lines and the same state; an edited replay is caught at the
// level the edit lands in; the refusals and the kept files.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <map>

#include "content/content_loader.h"
#include "support/shipped_game.h"
#include "flow/autoplay_bot.h"
#include "flow/kept_replays.h"
#include "flow/progress_snapshot.h"
#include "flow/replay_player.h"
#include "flow/replay_recorder.h"
#include "flow/state_hash.h"
#include "flow/window_game.h"
#include "platform/physics/bullet/bullet_physics.h"
#include "platform/render/scene_renderer.h"
#include "progress/player_data.h"
#include "support/engine_fixture.h"
#include "support/temp_folder.h"

namespace {

using Kind = engine::WindowEvent::Kind;

// The shipped content on Bullet, as the executable sets it up, handed to `play` before any frame.
void WithShippedGame(std::uint64_t seed, const engine::PreferenceMap& progress, bool minigame,
                     const std::function<void(engine::Engine&)>& play) {
  // A fatal assertion in a void helper leaves only this helper. When the game cannot be set up,
  // the test is marked failed, but the caller goes on with whatever result it started with.
  ASSERT_TRUE(MakeShippedGameWith(seed, {ProgressStore(progress), minigame}, play));
}

// Fills in only what is known before the run; the recorder adds lines, events and checks. The
// seed, progress and mode must be the ones the game was set up with, because Replay builds its
// game from these fields and from nothing else.
ReplayFile StartOf(std::uint64_t seed, const engine::PreferenceMap& progress, bool minigame, bool autoplay) {
  ReplayFile start;
  start.program = "test";
  start.content = "shipped";
  start.seed = seed;
  start.minigame = minigame;
  start.autoplay = autoplay;
  start.progress = progress;
  return start;
}

// Plays the replay in a fresh game built from the replay's own seed, progress and mode. The result
// is copied out inside the callback, since the game is only reachable there; if the set-up fails,
// an untouched default result comes back.
ReplayResult Replay(const ReplayFile& replay) {
  ReplayResult result;
  WithShippedGame(replay.seed, replay.progress, replay.minigame,
                  [&](engine::Engine& game) { result = PlayReplay(game, replay, {}); });
  return result;
}

// Drops the frame each line was recorded in, so that recorded lines can be compared with the lines
// a run printed.
std::vector<std::string> Texts(const std::vector<ReplayLine>& lines) {
  std::vector<std::string> texts;
  for (const ReplayLine& line : lines) texts.push_back(line.text);
  return texts;
}

// A window whose size and pointer events follow a script by poll.
class ScriptedWindow final : public engine::Window {
 public:
  // Keyed by the number of the poll, counted from 0. A poll without an entry delivers nothing.
  std::map<int, std::vector<engine::WindowEvent>> script;
  std::map<int, glm::ivec2> sizes;  // from that poll on

  glm::ivec2 DrawableSize() const override { return _size; }
  // Takes the size due at this poll before handing out its events, so both belong to the same
  // moment. Events are appended, which leaves what the caller already has in `out` in place. The
  // poll is counted last, so the first call reads entry 0.
  void PollEvents(std::vector<engine::WindowEvent>& out) override {
    if (const auto size = sizes.find(_poll); size != sizes.end()) _size = size->second;
    if (const auto events = script.find(_poll); events != script.end())
      out.insert(out.end(), events->second.begin(), events->second.end());
    ++_poll;
  }
  // Returns at once, so a run never waits on real time.
  void WaitForEvent(double) override {}
  void Present() override {}
  bool Visible() const override { return true; }

 private:
  int _poll = 0;
  glm::ivec2 _size{540, 960};
};

// Lets the whole window path run without a graphics device: the draw list is ignored and a picture
// read back is empty.
class NoRenderer final : public engine::SceneRenderer {
 public:
  void Draw(const engine::DrawList&, const engine::SceneSettings&, glm::ivec2, glm::ivec2) override {}
  void Finish() override {}
  engine::Picture ReadPixels() override { return {}; }
};

// The position is in the window's own pixels; the game turns it into reference pixels, which is
// what the recorder keeps.
engine::WindowEvent Pointer(Kind kind, glm::vec2 at, std::int64_t pointer) {
  engine::WindowEvent e;
  e.kind = kind;
  e.position = at;
  e.pointer = pointer;
  return e;
}

TEST(ReplayTest, AWindowRunDrivenByThePointerReplaysHeadlessWithTheSameLinesAndState) {
  struct Case {
    const char* run;
    bool minigame;
    // The bot taps at balls and presses click targets through the screen; either way it
    // presses the panels' buttons.
    bool botTaps;
    // A player's taps from the window every so many polls, held for two.
    int tapEvery;
    std::size_t levels;
  };
  const Case cases[] = {
      {"levels, a player tapping in a window that is resized", false, false, 47, 3},
      {"minigames, the bot pressing click targets on the window's screen", true, true, 0, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.run);
    const engine::PreferenceMap progress = ReadProgress(*StoreAtRegularLevel(2));
    ReplayFile recorded;
    std::vector<std::string> printed;
    ScriptedWindow window;
    window.sizes = {{0, {540, 960}}, {700, {720, 1280}}};
    for (int poll = 10, n = 0; c.tapEvery > 0 && poll < 20000; poll += c.tapEvery, ++n) {
      const glm::vec2 at(static_cast<float>(40 + (n * 97) % 460), static_cast<float>(60 + (n * 131) % 840));
      window.script[poll].push_back(Pointer(Kind::PointerDown, at, n % 3));
      // Now and then a second finger comes down while the first is held.
      if (n % 5 == 4) window.script[poll + 1].push_back(Pointer(Kind::PointerDown, at + 9.0f, 7));
      if (n % 5 == 4) window.script[poll + 2].push_back(Pointer(Kind::PointerUp, at + 9.0f, 7));
      // Now and then the system takes a touch back instead of its release.
      window.script[poll + 2].push_back(Pointer(n % 7 == 6 ? Kind::PointerCancel : Kind::PointerUp, at + 3.0f, n % 3));
    }
    WithShippedGame(21, progress, c.minigame, [&](engine::Engine& game) {
      ReplayRecorder recorder(game, StartOf(21, progress, c.minigame, true));
      auto* bot = game.Scene().CreateObject("Autoplay").AddComponent<AutoplayBot>();
      bot->Tapping = c.botTaps;
      const LevelTracker levels(game, [&](const LevelRecord& level) {
        printed.push_back(FormatLevelLine(level));
        recorder.AddLine(printed.back());
      });
      NoRenderer renderer;
      WindowGame play(game, window, renderer);
      for (int poll = 0; printed.size() < c.levels && poll < 60 * 600; ++poll) play.Frame(engine::kFrameSeconds);
      recorded = recorder.Recorded();
    });
    ASSERT_EQ(printed.size(), c.levels);
    EXPECT_EQ(Texts(recorded.lines), printed);
    const auto presses = std::count_if(recorded.events.begin(), recorded.events.end(),
                                       [](const ReplayEvent& e) { return e.kind == ReplayEvent::Kind::Press; });
    EXPECT_GT(presses, 2);
    if (c.tapEvery > 0) {
      // The first tap, at (40, 60) on the 540x960 window, in reference pixels.
      const auto first = std::find_if(recorded.events.begin(), recorded.events.end(),
                                      [](const ReplayEvent& e) { return e.kind == ReplayEvent::Kind::Press; });
      EXPECT_EQ(first->point, glm::vec2(80.0f, 120.0f));
      const auto screens = std::count_if(recorded.events.begin(), recorded.events.end(),
                                         [](const ReplayEvent& e) { return e.kind == ReplayEvent::Kind::Screen; });
      EXPECT_EQ(screens, 2) << "the window's size at the start and after the resize";
      const auto cancels = std::count_if(recorded.events.begin(), recorded.events.end(),
                                         [](const ReplayEvent& e) { return e.kind == ReplayEvent::Kind::Cancel; });
      EXPECT_GT(cancels, 0) << "a cancelled touch is kept as a cancel, not as a move";
    }

    // Through the file, as a player would pass it on.
    const ReplayDecode decoded = DecodeReplay(EncodeReplay(recorded));
    ASSERT_TRUE(decoded.replay) << decoded.error;
    const ReplayResult replayed = Replay(*decoded.replay);
    EXPECT_TRUE(replayed.matches) << DescribeReplayResult(replayed, recorded);
    EXPECT_EQ(replayed.lines, printed);
    EXPECT_FALSE(replayed.divergedBy) << "first differs by frame " << replayed.divergedBy.value_or(0);
    EXPECT_EQ(replayed.matchedAt, recorded.checks.back().frame);
  }
}

// Records a bot run of regular play, never minigames, with RunHeadless in charge of the frames.
// Autoplay is set in both the replay's start and the run's options, so the file tells how the run
// was made.
ReplayFile RecordHeadless(std::uint64_t seed, const engine::PreferenceMap& progress, int levels) {
  ReplayFile recorded;
  WithShippedGame(seed, progress, false, [&](engine::Engine& game) {
    ReplayRecorder recorder(game, StartOf(seed, progress, false, true));
    HeadlessRunOptions run;
    run.autoplay = true;
    run.levels = levels;
    RunHeadless(game, run, [&](const std::string& line) { recorder.AddLine(line); });
    recorded = recorder.Recorded();
  });
  return recorded;
}

// Index of the first press strictly between the two frames; presses on either bound do not count.
// Without one it returns the number of events, which is no valid index, so callers compare before
// they use it.
std::size_t FirstPressIn(const ReplayFile& replay, std::uint64_t after, std::uint64_t before) {
  for (std::size_t i = 0; i < replay.events.size(); ++i) {
    const ReplayEvent& e = replay.events[i];
    if (e.kind == ReplayEvent::Kind::Press && e.frame > after && e.frame < before) return i;
  }
  return replay.events.size();
}

TEST(ReplayTest, AnEditedReplayIsCaughtAtTheLevelTheEditLandsIn) {
  // A first start: the tutorial and three short levels, on a seed whose levels take different
  // times, so that a level played late cannot print its recorded line again by chance.
  const ReplayFile recorded = RecordHeadless(5, {}, 4);
  ASSERT_EQ(recorded.lines.size(), 4u);
  {
    const ReplayResult same = Replay(recorded);
    ASSERT_TRUE(same.matches) << DescribeReplayResult(same, recorded);
    EXPECT_FALSE(same.divergedBy);
  }

  struct Case {
    const char* edit;
    std::size_t level;  // the level the edit lands in, from 0
    // Changes the replay; returns the frame from which its state must differ (0: it must not).
    std::function<std::uint64_t(ReplayFile&)> apply;
  };
  const Case cases[] = {
      {"a tap half a second later", 2,
       [](ReplayFile& r) {
         const std::size_t press = FirstPressIn(r, r.lines[1].frame, r.lines[2].frame);
         EXPECT_LT(press, r.events.size());
         const std::uint64_t frame = r.events[press].frame;
         for (ReplayEvent& e : r.events)
           if (e.frame == frame) e.frame += 30;
         std::stable_sort(r.events.begin(), r.events.end(),
                          [](const ReplayEvent& a, const ReplayEvent& b) { return a.frame < b.frame; });
         // The hands start to move a frame after the frame the tap counts in.
         return frame + 2;
       }},
      // The first regular level's panel is never left, so the level after it never comes. The
      // bot's last tap before a level's recorded line is its press on the game-over button, where
      // the button is drawn; the tap lands beside the button instead.
      {"a game-over button's tap beside the button", 2,
       [](ReplayFile& r) {
         std::size_t press = r.events.size();
         for (std::size_t i = FirstPressIn(r, r.lines[0].frame, r.lines[1].frame); i < r.events.size(); ++i)
           if (r.events[i].kind == ReplayEvent::Kind::Press && r.events[i].frame < r.lines[1].frame) press = i;
         EXPECT_LT(press, r.events.size());
         if (press >= r.events.size()) return std::uint64_t{0};
         const std::uint64_t frame = r.events[press].frame;
         for (ReplayEvent& e : r.events)
           if (e.frame == frame && e.kind != ReplayEvent::Kind::Screen) e.point = {20.0f, 960.0f};
         return frame + 1;
       }},
      {"a result line written otherwise", 3,
       [](ReplayFile& r) {
         r.lines[3].text += "!";
         return std::uint64_t{0};
       }},
      {"a level more than the run played", 4,
       [](ReplayFile& r) {
         r.lines.push_back({r.frames, "level 9 regular won in 1.00 s"});
         return std::uint64_t{0};
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.edit);
    ReplayFile edited = recorded;
    const std::uint64_t divergesFrom = c.apply(edited);
    const ReplayDecode decoded = DecodeReplay(EncodeReplay(edited));
    ASSERT_TRUE(decoded.replay) << decoded.error;
    const ReplayResult result = Replay(*decoded.replay);
    EXPECT_FALSE(result.matches);
    ASSERT_EQ(result.differingLevel, c.level) << DescribeReplayResult(result, edited);
    // The levels before it played as recorded, and the replay stopped at it.
    const std::vector<std::string> texts = Texts(recorded.lines);
    const std::vector<std::string> before(texts.begin(), texts.begin() + static_cast<long>(std::min<std::size_t>(c.level, 4)));
    EXPECT_EQ(std::vector<std::string>(result.lines.begin(), result.lines.begin() + static_cast<long>(before.size())),
              before);
    EXPECT_LE(result.lines.size(), c.level + 1);
    if (divergesFrom == 0) {
      EXPECT_FALSE(result.divergedBy) << "the inputs are untouched: so is the state";
    } else {
      ASSERT_TRUE(result.divergedBy);
      EXPECT_GE(*result.divergedBy, divergesFrom);
      EXPECT_LT(*result.divergedBy, divergesFrom + kStateCheckFrames);
      EXPECT_EQ(result.matchedAt, *result.divergedBy - kStateCheckFrames);
      const std::string said = DescribeReplayResult(result, edited);
      EXPECT_NE(said.find("the " + std::to_string(c.level + 1)), std::string::npos) << said;
      EXPECT_NE(said.find("the state first differs by frame " + std::to_string(*result.divergedBy)), std::string::npos)
          << said;
    }
  }
}

TEST(ReplayTest, AReplayStoppedByItsGameSecondsLimitHasFailed) {
  const ReplayFile recorded = RecordHeadless(3, {}, 2);
  ASSERT_EQ(recorded.lines.size(), 2u);
  // The game seconds the whole replay takes.
  const double whole = Replay(recorded).summary.gameSeconds;
  ASSERT_GT(whole, 3.0);
  const struct {
    const char* limit;
    double seconds;
    bool stopped;
  } cases[] = {
      {"none", 0.0, false},
      {"two seconds", 2.0, true},
      {"just short of the end", whole - 0.5, true},
      {"the run's own length", whole, false},
      {"longer than the run", whole + 60.0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.limit);
    ReplayLimits limits;
    limits.maxGameSeconds = c.seconds;
    ReplayResult result;
    WithShippedGame(recorded.seed, recorded.progress, false,
                    [&](engine::Engine& game) { result = PlayReplay(game, recorded, {}, limits); });
    const std::string said = DescribeReplayResult(result, recorded, limits);
    EXPECT_EQ(result.matches, !c.stopped) << said;
    EXPECT_EQ(result.stoppedAt.has_value(), c.stopped) << said;
    if (!c.stopped) continue;
    EXPECT_LT(*result.stoppedAt, recorded.frames);
    EXPECT_FALSE(result.differingLevel) << "the levels it played are the recording's";
    EXPECT_EQ(said.rfind("replay stopped at its limit of ", 0), 0u) << said;
    EXPECT_NE(said.find(" of " + std::to_string(recorded.frames) + ","), std::string::npos) << said;
    EXPECT_EQ(said.find('\n'), std::string::npos);
  }
  // A record of no frames (not one a file gives: its end is frame 1 or later) plays none.
  ReplayFile none = recorded;
  none.events.clear();
  none.checks.clear();
  none.lines.clear();
  none.frames = 0;
  const ReplayResult nothing = Replay(none);
  EXPECT_TRUE(nothing.matches);
  EXPECT_EQ(nothing.summary.gameSeconds, 0.0);
}

TEST(ReplayTest, ReplaysOfAnotherVersionOrOtherContentAreToldApart) {
  ReplayFile replay;
  replay.program = "0.1.0";
  replay.content = "sha256:aa";
  EXPECT_EQ(ReplayMismatch(replay, "0.1.0", "sha256:aa", "content"), "");
  EXPECT_EQ(ReplayMismatch(replay, "0.2.0", "sha256:aa", "content"), "recorded by cupmatch 0.1.0, and this is cupmatch 0.2.0");
  // The last argument is where the content was loaded from; it shows up in the message only.
  EXPECT_EQ(ReplayMismatch(replay, "0.1.0", "sha256:bb", "levels"),
            "recorded on other content (sha256:aa) than the content in levels (sha256:bb)");
}

// Only the game's own keys are taken, so the unrelated entry is left out. Values keep their kind,
// a number or a text, and a second trip through ProgressStore changes nothing.
TEST(ReplayTest, ProgressIsTakenAndGivenBackByTheKeysTheGameKeeps) {
  engine::MemoryPreferenceStore store;
  store.SetInt(PlayerData::kPlayerLevelKey, 7);
  store.SetString(PlayerData::kPlayerNicknameKey, "Ann");
  store.SetInt("SomethingElse", 3);
  const engine::PreferenceMap progress = ReadProgress(store);
  const engine::PreferenceMap expected = {{PlayerData::kPlayerLevelKey, 7}, {PlayerData::kPlayerNicknameKey, std::string("Ann")}};
  EXPECT_EQ(progress, expected);
  EXPECT_EQ(ReadProgress(*ProgressStore(progress)), expected);
}

// FNV-1a over the bytes, as StateHash promises it.
std::uint64_t Fnv1a(const std::vector<std::uint8_t>& bytes) {
  std::uint64_t hash = 0xcbf29ce484222325ull;
  for (const std::uint8_t b : bytes) hash = (hash ^ b) * 0x100000001b3ull;
  return hash;
}

TEST(StateHashTest, ValuesGoInAsBytesOfAFixedWidthLowByteFirst) {
  // The desktop's size_t has 8 bytes, the browser's 4: a count goes in as 8 in both.
  const struct {
    const char* value;
    std::function<void(StateHash&)> add;
    std::vector<std::uint8_t> bytes;
  } cases[] = {
      {"a count", [](StateHash& h) { h.AddCount(std::size_t{0x0102}); }, {0x02, 0x01, 0, 0, 0, 0, 0, 0}},
      {"a byte", [](StateHash& h) { h.Add(std::uint8_t{7}); }, {0x07}},
      {"a 32-bit number", [](StateHash& h) { h.Add(std::uint32_t{0x01020304}); }, {0x04, 0x03, 0x02, 0x01}},
      {"a float", [](StateHash& h) { h.Add(1.0f); }, {0x00, 0x00, 0x80, 0x3f}},
      {"a double", [](StateHash& h) { h.Add(-2.0); }, {0, 0, 0, 0, 0, 0, 0x00, 0xc0}},
      {"a point", [](StateHash& h) { h.Add(glm::vec3(1.0f, 0.0f, -2.0f)); },
       {0x00, 0x00, 0x80, 0x3f, 0, 0, 0, 0, 0x00, 0x00, 0x00, 0xc0}},
  };
  for (const auto& c : cases) {
    StateHash hash;
    c.add(hash);
    EXPECT_EQ(hash.Value(), Fnv1a(c.bytes)) << c.value;
  }
}

class StateHashSceneTest : public EngineFixture {};

TEST_F(StateHashSceneTest, ASmallSceneHasTheSameHashInEveryBuild) {
  // Pinned: a change here makes every recorded replay differ from its first state check.
  engine::GameObject& cup = Make("Cup");
  cup.GetTransform().SetLocalPosition({1.5f, -2.0f, 0.25f});
  Make("Ball", &cup.GetTransform()).SetActive(false);
  Make("Board");
  EXPECT_EQ(HashGameState(*world), 0x9b2229cfcaa4c8e1ull);
}

TEST(ReplayTest, ARunStartedInTheSameSecondAsTheLastIsKeptOverIt) {
  // Runs one after the other, each kept as the window keeps it: a new name, written, then the
  // oldest pruned. The newest must survive whatever its seed.
  const struct {
    const char* runs;
    std::vector<std::uint64_t> seeds;
  } cases[] = {
      {"the same seed twice", {9, 9}},
      {"a seed that sorts before the last", {9, 10}},
      {"three seeds", {5, 40, 100}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.runs);
    TempFolder folder;
    std::vector<std::filesystem::path> kept;
    for (const std::uint64_t seed : c.seeds) {
      kept.push_back(NewKeptReplayFile(folder.path, seed));
      std::ofstream(kept.back()) << "x";
      ASSERT_TRUE(KeepNewestReplays(folder.path, 1).empty());
      EXPECT_TRUE(std::filesystem::exists(kept.back())) << kept.back() << " was pruned, the newest";
    }
  }
  // The same moment to the microsecond, then a clock set back an hour.
  TempFolder folder;
  const auto now = std::chrono::system_clock::now();
  for (const auto at : {now, now, now - std::chrono::hours(1)}) {
    const std::filesystem::path kept = NewKeptReplayFile(folder.path, 7, at);
    EXPECT_FALSE(std::filesystem::exists(kept)) << kept;
    std::ofstream(kept) << "x";
    ASSERT_TRUE(KeepNewestReplays(folder.path, 1).empty());
    EXPECT_TRUE(std::filesystem::exists(kept)) << kept << " was pruned, the newest";
  }
}

TEST(ReplayTest, TheWindowKeepsItsNewestReplays) {
  TempFolder folder;
  for (const char* name : {"20261224-100000-seed1.replay", "20261224-100500-seed2.replay", "20261224-110000-seed3.replay",
                           "notes.txt"})
    std::ofstream(folder.path / name) << "x";
  // Only a name is made here. Were the file created too, there would be four replays, and keeping
  // two could not spare both seed2 and seed3 below.
  const std::filesystem::path next = NewKeptReplayFile(folder.path, 9);
  EXPECT_EQ(next.parent_path(), folder.path);
  EXPECT_EQ(next.extension(), ".replay");
  EXPECT_NE(next.filename().string().find("-seed9"), std::string::npos);
  // Three replays with room for two: the oldest goes. The text file neither counts towards the two
  // nor is removed.
  EXPECT_TRUE(KeepNewestReplays(folder.path, 2).empty());
  EXPECT_FALSE(std::filesystem::exists(folder.path / "20261224-100000-seed1.replay"));
  EXPECT_TRUE(std::filesystem::exists(folder.path / "20261224-100500-seed2.replay"));
  EXPECT_TRUE(std::filesystem::exists(folder.path / "20261224-110000-seed3.replay"));
  EXPECT_TRUE(std::filesystem::exists(folder.path / "notes.txt")) << "only replays are pruned";

  ReplayFile replay;
  replay.program = "0.1.0";
  replay.content = "sha256:aa";
  replay.frames = 3;
  EXPECT_EQ(WriteReplay(folder.path / "new" / "a.replay", replay), "") << "the folder is made";
  // A replay without lines, events or checks can still be written and read back.
  EXPECT_TRUE(ReadReplayFile(folder.path / "new" / "a.replay").replay);
}

}  // namespace
