// The key moments of play: the watcher notes each as the shipped game is played on the stepped
// clock, and the window's capture keeps the first of each kind as a picture, a few frames on,
// and lays them out as one sheet.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "flow/contact_sheet.h"
#include "flow/headless_game.h"
#include "flow/moments.h"
#include "level/cup_behaviour.h"
#include "level/cup_controller.h"
#include "level/level_behaviour.h"
#include "platform/engine/engine.h"
#include "platform/render/scene_renderer.h"
#include "platform/ui/ui_font.h"
#include "platform/ui/ui_texture.h"
#include "support/engine_fixture.h"
#include "support/shipped_game.h"
#include "support/temp_folder.h"

namespace {

std::string Names(const std::vector<MomentKind>& kinds) {
  std::string text;
  for (MomentKind kind : kinds) text += std::string(text.empty() ? "" : ", ") + LookOf(kind).name;
  return text;
}

// The shipped game from a stored level (0: a fresh game, on the tutorial) with the run's bot and a
// watcher; `prepare` runs once the level is in play.
template <class Prepare, class Play>
void PlayWatched(int stored, std::uint64_t seed, const HeadlessRunOptions& bot, Prepare&& prepare, Play&& play) {
  // Without stored preferences the game starts fresh, which is how 0 reaches the tutorial.
  ShippedGameOptions options;
  if (stored > 0) options.preferences = StoreAtRegularLevel(stored);
  const bool made = MakeShippedGameWith(seed, std::move(options), [&](engine::Engine& engine) {
    // The watcher and the bot go in before the game is run up to its first level, so both are
    // there from that level's start. A failed ASSERT in this callback leaves only the callback;
    // the failure is still recorded for the test.
    MomentWatcher* watcher = AddMomentWatcher(engine);
    AddRunBot(engine, bot);
    LevelBehaviour* level = PlayUntilLevelPrepared(engine);
    ASSERT_NE(level, nullptr);
    prepare(*level);
    play(engine, *watcher);
  });
  ASSERT_TRUE(made);
}

// With taps off the bot is still added to the run but leaves the balls alone, which gives the case
// where nobody taps.
HeadlessRunOptions Bot(float jitterMs, bool taps) {
  HeadlessRunOptions bot;
  bot.autoplay = true;
  bot.tapJitterMs = jitterMs;
  bot.autoplayTaps = taps;
  return bot;
}

TEST(MomentWatcherTest, EachPlayMakesItsMomentsInTheOrderTheyHappen) {
  // Each case is a fixed seed and tap error played for a fixed number of frames, 300 being 5 s at
  // 60 frames a second. An empty unseen list makes no claim about the other kinds.
  const struct {
    const char* play;
    int stored;
    std::uint64_t seed;
    float jitterMs;
    bool taps;
    int frames;
    std::vector<MomentKind> seen;  // in the order of their first frames
    std::vector<MomentKind> unseen;
  } cases[] = {
      {"a perfect player on the tutorial", 0, 1, 0.0f, true, 300,
       {MomentKind::Shot, MomentKind::Contact, MomentKind::Score, MomentKind::Win},
       {MomentKind::WrongColour, MomentKind::Hit}},
      {"nobody taps on the first level", 1, 1, 0.0f, false, 200, {MomentKind::Shot, MomentKind::Hit},
       {MomentKind::Contact, MomentKind::Score, MomentKind::WrongColour, MomentKind::Win}},
      {"taps 200 ms off on three cups", 4, 2, 200.0f, true, 300, {MomentKind::Shot, MomentKind::WrongColour}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.play);
    PlayWatched(
        c.stored, c.seed, Bot(c.jitterMs, c.taps), [](LevelBehaviour&) {},
        [&](engine::Engine& engine, const MomentWatcher& watcher) {
          engine::SteppedClock(engine).AdvanceFrames(c.frames);
          std::uint64_t last = 0;
          for (MomentKind kind : c.seen) {
            const std::optional<Moment> first = watcher.First(kind);
            // The list of what was seen is built only when the check fails. A missing moment ends
            // this case's checks, and the loop goes on to the next case.
            ASSERT_TRUE(first.has_value()) << LookOf(kind).name << " did not happen; seen: " << [&] {
              std::vector<MomentKind> kinds;
              for (const Moment& m : watcher.Moments()) kinds.push_back(m.kind);
              return Names(kinds);
            }();
            // Two moments may share a frame, so only a step backwards fails.
            EXPECT_GE(first->frame, last) << LookOf(kind).name << " came before the moment listed before it";
            last = first->frame;
          }
          for (MomentKind kind : c.unseen) EXPECT_FALSE(watcher.First(kind).has_value()) << LookOf(kind).name;
        });
  }
}

// Right or wrong is the cup's own wanted colour, not the goal's order.
TEST(MomentWatcherTest, ABallIsWrongForACupThatWantsAnotherColour) {
  PlayWatched(
      0, 1, Bot(0.0f, true),
      [](LevelBehaviour& level) {
        ASSERT_NE(level.Cups(), nullptr);
        // Red becomes Blue and every other wanted colour becomes Red, so the new colour always
        // differs from the old one. Cups that want nothing are left as they are.
        for (const auto& ref : level.Cups()->Cups())
          if (CupBehaviour* cup = ref.Get(); cup != nullptr && cup->WantedColor() != BallColor::None)
            cup->SetWantedColor(cup->WantedColor() == BallColor::Red ? BallColor::Blue : BallColor::Red);
      },
      [](engine::Engine& engine, const MomentWatcher& watcher) {
        // Seed, bot and frames are those of the perfect player on the tutorial, who scores. Only
        // the cups' wanted colours differ, so the missing score comes from them.
        engine::SteppedClock(engine).AdvanceFrames(300);
        EXPECT_TRUE(watcher.First(MomentKind::WrongColour).has_value());
        EXPECT_FALSE(watcher.First(MomentKind::Score).has_value());
      });
}

TEST(MomentWatcherTest, TheWatcherFollowsTheNextLevel) {
  engine::Ref<LevelBehaviour> tutorial;
  PlayWatched(
      0, 1, Bot(0.0f, true), [&](LevelBehaviour& level) { tutorial = &level; },
      [&](engine::Engine& engine, const MomentWatcher& watcher) {
        engine::SteppedClock clock(engine);
        std::uint64_t nextLevelAt = 0;
        // Steps one frame at a time to catch the frame on which another level first appears,
        // giving up after 3000 frames, or 50 s. 0 means not found yet.
        for (int i = 0; i < 3000 && nextLevelAt == 0; ++i) {
          clock.AdvanceFrames(1);
          const LevelBehaviour* now = engine.Scene().FindObjectOfType<LevelBehaviour>();
          if (now != nullptr && now != tutorial.Get()) nextLevelAt = engine.Time().frameCount;
        }
        ASSERT_GT(nextLevelAt, 0u) << "the tutorial was not followed by a level";
        clock.AdvanceFrames(900);
        // First() would return the tutorial's moments, so the whole list is searched for one of
        // each kind after the change of level.
        for (MomentKind kind : {MomentKind::Shot, MomentKind::Contact, MomentKind::Score}) {
          EXPECT_TRUE(std::any_of(watcher.Moments().begin(), watcher.Moments().end(),
                                  [&](const Moment& m) { return m.kind == kind && m.frame > nextLevelAt; }))
              << LookOf(kind).name << " on the level after the tutorial, from frame " << nextLevelAt;
        }
      });
}

// Each picture is one colour: its red is the frame it was read at.
class FrameColouredRenderer final : public engine::SceneRenderer {
 public:
  // Only a reference to the engine is kept, so the engine has to outlive the renderer.
  explicit FrameColouredRenderer(const engine::Engine& engine) : _engine(engine) {}
  void Draw(const engine::DrawList&, const engine::SceneSettings&, glm::ivec2, glm::ivec2) override {}
  void Finish() override {}
  engine::Picture ReadPixels() override {
    engine::Picture picture;
    picture.width = 20;
    picture.height = 40;
    for (int i = 0; i < picture.width * picture.height; ++i)
      picture.rgba.insert(picture.rgba.end(), {Red(_engine.Time().frameCount), 100, 200, 255});
    return picture;
  }
  // The red wraps every 256 frames: frames 10 and 266 look the same. A test can tell two frames
  // apart only while they are not a multiple of 256 apart.
  static std::uint8_t Red(std::uint64_t frame) { return static_cast<std::uint8_t>(frame % 256); }

 private:
  const engine::Engine& _engine;
};

// Where the sheet puts each cell of the renderer's 20 x 40 pictures.
struct SheetLayoutProbe {
  SheetLayout layout;
  // Follows the 1:2 shape of the 20 x 40 pictures. It is initialised from layout, which therefore
  // has to be declared first.
  int cellHeight = 2 * layout.cellWidth;
};

class MomentCaptureTest : public EngineFixture {
 protected:
  // The frame is run before the capture is told of the picture, so n pictures move the frame count
  // on by n and the last is read at the new count.
  void Pictures(int n) {
    for (int i = 0; i < n; ++i) {
      Frames(1);
      capture->AfterPicture();
    }
  }
  // The red of a written picture at its centre; -1 when there is none.
  static int RedOf(const std::filesystem::path& file) {
    std::string error;
    const auto read = engine::LoadUiTexture(file, error);
    if (read == nullptr) return -1;
    // Four bytes a pixel with red first: for a 20 x 40 picture the centre is (20 x 20 + 10) x 4 =
    // byte 1640.
    return read->pixels[(static_cast<std::size_t>(read->height / 2) * static_cast<std::size_t>(read->width) +
                         static_cast<std::size_t>(read->width / 2)) *
                        4];
  }

  // The order of these members matters: the capture is built from the folder, the renderer and the
  // watcher, so it comes last and is destroyed first. The initialisers use world, which the base
  // class must have ready by then. The optional lets a test replace the capture with a new one on
  // the same folder.
  TempFolder folder;
  FrameColouredRenderer renderer{*world};
  MomentWatcher* watcher = AddMomentWatcher(*world);
  std::optional<MomentCapture> capture{std::in_place, *watcher, renderer, folder.path};
};

TEST_F(MomentCaptureTest, TheFirstOfAKindIsKeptItsDelayOnAndOnlyOnce) {
  Pictures(3);
  const std::uint64_t at = Frame();
  watcher->Note(MomentKind::Score);
  const int delay = LookOf(MomentKind::Score).delayFrames;
  // One picture short of the delay must leave no file; the next one, at frame at + delay, writes
  // it. The red in the file then proves which frame was read, not merely that something was saved.
  Pictures(delay - 1);
  EXPECT_FALSE(std::filesystem::exists(capture->PictureFile(MomentKind::Score))) << "kept before its delay";
  Pictures(1);
  EXPECT_EQ(RedOf(capture->PictureFile(MomentKind::Score)), FrameColouredRenderer::Red(at + static_cast<std::uint64_t>(delay)));
  watcher->Note(MomentKind::Score);
  // Runs past the delay counted from the second note, by when a replacement would have been
  // written.
  Pictures(delay + 5);
  EXPECT_EQ(RedOf(capture->PictureFile(MomentKind::Score)), FrameColouredRenderer::Red(at + static_cast<std::uint64_t>(delay)))
      << "a later score replaced the first";
  for (MomentKind kind : kMomentKinds) {
    if (kind == MomentKind::Score) continue;
    EXPECT_FALSE(std::filesystem::exists(capture->PictureFile(kind))) << LookOf(kind).name;
  }
  EXPECT_FALSE(capture->Done());
}

// Several runs fill one folder: a kind an earlier run left keeps its picture, and the sheet lays
// out all six, each cell in its own picture's colour, a kind not seen left grey.
TEST_F(MomentCaptureTest, AKindAlreadyInTheFolderIsKeptAndTheSheetHoldsEveryKind) {
  engine::Picture earlier = renderer.ReadPixels();
  std::fill(earlier.rgba.begin(), earlier.rgba.end(), std::uint8_t{250});
  std::string error;
  ASSERT_TRUE(engine::WritePng(earlier, folder.path / "hit.png", error)) << error;
  // The capture is made again now that hit.png is in the folder, as a later run would find it.
  capture.emplace(*watcher, renderer, folder.path);

  // Filled by enum value but read by position in kMomentKinds further down, so the two orders have
  // to agree. -1 marks a kind with no picture.
  std::vector<int> reds(kMomentKinds.size(), -1);
  reds[static_cast<std::size_t>(MomentKind::Hit)] = 250;
  for (MomentKind kind : kMomentKinds) {
    if (kind == MomentKind::Hit || kind == MomentKind::Win) continue;
    watcher->Note(kind);
    // The expected red is worked out before any picture is taken, from the frame of the note. The
    // two pictures after each note set the kinds two frames apart, so delays can overlap and each
    // kind still has to be read at its own frame.
    reds[static_cast<std::size_t>(kind)] = FrameColouredRenderer::Red(Frame() + static_cast<std::uint64_t>(LookOf(kind).delayFrames));
    Pictures(2);
  }
  // Lets the delays still running come to their end before the files are checked.
  Pictures(40);
  EXPECT_EQ(RedOf(folder.path / "hit.png"), 250) << "the earlier run's hit was replaced";
  EXPECT_FALSE(capture->Done()) << "no win yet";
  ASSERT_TRUE(capture->Finish(engine::FindUiFont(ShippedContent())));

  std::string readError;
  const auto sheet = engine::LoadUiTexture(folder.path / "sheet.png", readError);
  ASSERT_NE(sheet, nullptr) << readError;
  const SheetLayoutProbe probe;
  for (std::size_t i = 0; i < kMomentKinds.size(); ++i) {
    const int col = static_cast<int>(i) % probe.layout.columns, row = static_cast<int>(i) / probe.layout.columns;
    const int x = probe.layout.gap + col * (probe.layout.cellWidth + probe.layout.gap) + probe.layout.cellWidth / 2;
    // A row is a picture, its caption and a gap high, with the picture on top, so half a picture
    // height down is the centre of the picture and misses the caption.
    const int y = probe.layout.gap + row * (probe.cellHeight + probe.layout.captionHeight + probe.layout.gap) +
                  probe.cellHeight / 2;
    const unsigned char* p =
        &sheet->pixels[(static_cast<std::size_t>(y) * static_cast<std::size_t>(sheet->width) + static_cast<std::size_t>(x)) * 4];
    const char* name = LookOf(kMomentKinds[i]).name;
    if (reds[i] < 0) {
      EXPECT_LT(std::abs(p[0] - p[2]), 20) << name << " not seen: a grey cell";
    } else {
      // The tolerance of 2 allows for the picture being scaled to the cell.
      EXPECT_NEAR(p[0], reds[i], 2) << name;
    }
  }

  // With the win the capture is done, and its sheet has no grey cell.
  watcher->Note(MomentKind::Win);
  // The capture still takes moments after Finish has written a sheet. The hit left by the earlier
  // run counts towards being done.
  Pictures(LookOf(MomentKind::Win).delayFrames);
  EXPECT_TRUE(capture->Done());
}

}  // namespace
