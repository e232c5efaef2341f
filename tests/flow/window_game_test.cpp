// The window runner on a scripted window and a recording renderer: presses from the window reach
// the engine once per tap, the real-time loop stands while hidden and clamps stalls, and pictures
// are made on the fixed step.
#include <gtest/gtest.h>

#include <chrono>
#include <deque>

#include "flow/window_game.h"
#include "platform/render/rendering.h"
#include "support/engine_fixture.h"

namespace {

using engine::WindowEvent;
using Kind = engine::WindowEvent::Kind;

// Each frame's poll hands out the next batch of scripted events.
class ScriptedWindow final : public engine::Window {
 public:
  std::deque<std::vector<WindowEvent>> script;
  bool visible = true;
  int presented = 0;
  int waits = 0;
  std::function<void()> onPresent;
  std::function<void()> onWait;

  glm::ivec2 DrawableSize() const override { return {200, 400}; }
  void PollEvents(std::vector<WindowEvent>& out) override {
    if (script.empty()) return;
    for (const WindowEvent& e : script.front()) {
      if (e.kind == Kind::Hidden) visible = false;
      if (e.kind == Kind::Shown) visible = true;
      out.push_back(e);
    }
    script.pop_front();
  }
  void WaitForEvent(double) override {
    ++waits;
    if (onWait) onWait();
  }
  void Present() override {
    ++presented;
    if (onPresent) onPresent();
  }
  bool Visible() const override { return visible; }
};

class RecordingRenderer final : public engine::SceneRenderer {
 public:
  std::vector<glm::ivec2> sizes;
  std::function<void()> onDraw;
  void Draw(const engine::DrawList&, const engine::SceneSettings&, glm::ivec2 size, glm::ivec2) override {
    sizes.push_back(size);
    if (onDraw) onDraw();
  }
  void Finish() override {}
  engine::Picture ReadPixels() override {
    engine::Picture image;
    image.width = 2;
    image.height = 2;
    image.rgba.assign(16, 7);
    return image;
  }
};

WindowEvent Pointer(Kind kind, glm::vec2 at, std::int64_t pointer) {
  WindowEvent e;
  e.kind = kind;
  e.position = at;
  e.pointer = pointer;
  return e;
}

WindowEvent Plain(Kind kind) {
  WindowEvent e;
  e.kind = kind;
  return e;
}

// Counts the frames on which the primary button's press began, and where.
class PressWatcher final : public engine::Component {
 public:
  std::vector<glm::vec2> presses;
  std::vector<float> deltas;

 protected:
  void OnUpdate() override {
    deltas.push_back(engine::Time::DeltaTime());
    if (engine::Input::PrimaryPressedThisFrame()) presses.push_back(engine::Input::PointerPosition());
  }
};

// A clock that moves only when told; every picture takes one frame of 1/60 s to show.
struct ManualClock {
  WindowGame::Clock::time_point now{};
};

WindowGame::Clock::duration Seconds(double s) {
  return std::chrono::duration_cast<WindowGame::Clock::duration>(std::chrono::duration<double>(s));
}

class WindowGameTest : public EngineFixture {
 protected:
  WindowGameTest() : game(*world, window, renderer) {
    watcher = Make("watcher").AddComponent<PressWatcher>();
    game.SetClock([this] { return clock.now; });
    renderer.onDraw = [this] { framesAtPicture.push_back(watcher->deltas.size()); };
    window.onPresent = [this] { clock.now += Seconds(1.0 / 60.0); };
  }

  // The game frames run for each picture drawn.
  std::vector<std::size_t> FramesPerPicture() const {
    std::vector<std::size_t> frames;
    std::size_t before = 0;
    for (std::size_t at : framesAtPicture) {
      frames.push_back(at - before);
      before = at;
    }
    return frames;
  }

  ManualClock clock;
  ScriptedWindow window;
  RecordingRenderer renderer;
  WindowGame game;
  PressWatcher* watcher = nullptr;
  std::vector<std::size_t> framesAtPicture;
};

TEST_F(WindowGameTest, EveryTapIsOnePressAtItsPoint) {
  window.script = {
      {Pointer(Kind::PointerDown, {10, 20}, -1)},
      {Pointer(Kind::PointerUp, {10, 20}, -1)},
      // A second finger comes down while the first is held: a tap of its own.
      {Pointer(Kind::PointerDown, {30, 40}, 1)},
      {Pointer(Kind::PointerDown, {50, 60}, 2)},
      {Pointer(Kind::PointerUp, {50, 60}, 2), Pointer(Kind::PointerUp, {30, 40}, 1)},
      // An up with no down before it, and a whole tap within one frame.
      {Pointer(Kind::PointerUp, {1, 1}, 9)},
      {Pointer(Kind::PointerDown, {70, 80}, -1), Pointer(Kind::PointerUp, {70, 80}, -1)},
      {},
  };
  for (int i = 0; i < 8; ++i) game.Frame(1.0f / 60.0f);
  const std::vector<glm::vec2> expected = {{10, 20}, {30, 40}, {50, 60}, {70, 80}};
  EXPECT_EQ(watcher->presses, expected);
  EXPECT_FALSE(world->Input().PrimaryHeld());
  // The engine's screen is the window's picture, drawn once per frame.
  EXPECT_EQ(world->Settings().screenWidth, 200.0f);
  EXPECT_EQ(world->Settings().screenHeight, 400.0f);
  EXPECT_EQ(renderer.sizes.size(), 8u);
  EXPECT_EQ(window.presented, 8);
}

TEST_F(WindowGameTest, TheLoopStandsWhileHiddenAndGoesOnWithoutCatchingUp) {
  // Five seconds pass while hidden: two waits of 2.5 s.
  window.script = {{}, {}, {Plain(Kind::Hidden)}, {}, {Plain(Kind::Shown)}, {}, {}, {Plain(Kind::Quit)}};
  window.onWait = [&] { clock.now += Seconds(2.5); };
  game.Run();
  EXPECT_TRUE(game.QuitRequested());
  EXPECT_EQ(window.waits, 2);
  // Nothing runs or is drawn while hidden; shown again, the first picture has no frame to
  // catch up on, and the frames after it keep the clock's pace.
  EXPECT_EQ(FramesPerPicture(), (std::vector<std::size_t>{0, 1, 1, 0, 1}));
}

TEST_F(WindowGameTest, AStallCountsAsTheLongestFrameNotAsItsLength) {
  window.script = {{}, {}, {}, {}, {Plain(Kind::Quit)}};
  // The second picture takes 0.3 s to show.
  window.onPresent = [&] { clock.now += Seconds(window.presented == 2 ? 0.3 : 1.0 / 60.0); };
  game.Run(0.1f);
  // The stall counts as 0.1 s: six frames of the stepped clock's length, not eighteen.
  EXPECT_EQ(FramesPerPicture(), (std::vector<std::size_t>{0, 1, 6, 1}));
  for (float delta : watcher->deltas) EXPECT_FLOAT_EQ(delta, engine::kFrameSeconds);
}

TEST_F(WindowGameTest, TheLoopEndsWhenItsRunIsDoneThoughTheWindowStaysOpen) {
  game.SetStopWhen([&] { return renderer.sizes.size() == 3; });
  game.Run();
  EXPECT_EQ(renderer.sizes.size(), 3u);
  EXPECT_FALSE(game.QuitRequested());
}

// Game frames follow the real clock in whole frames of the stepped clock: a display faster than
// them draws some pictures without a frame, a slower one runs several frames per picture, and a
// display's timing wobble around the frame length still gives one frame per picture.
TEST_F(WindowGameTest, GameFramesKeepToTheSteppedClock) {
  struct Case {
    const char* display;
    std::vector<float> deltas;
    // Game frames run for each picture.
    std::vector<std::size_t> frames;
  };
  const float f = engine::kFrameSeconds;
  const std::vector<Case> cases = {
      {"at the frame rate", {f, f, f, f}, {1, 1, 1, 1}},
      {"twice as fast", {f / 2, f / 2, f / 2, f / 2}, {1, 0, 1, 0}},
      {"half as fast", {2 * f, 2 * f, 2 * f}, {2, 2, 2}},
      {"wobbling", {1.3f * f, 0.7f * f, 1.2f * f, 0.8f * f, 1.4f * f, 0.6f * f}, {1, 1, 1, 1, 1, 1}},
  };
  for (const Case& c : cases) {
    WindowGame fresh(*world, window, renderer);
    watcher->deltas.clear();
    renderer.sizes.clear();
    std::vector<std::size_t> frames;
    for (float delta : c.deltas) {
      const std::size_t before = watcher->deltas.size();
      fresh.Frame(delta);
      frames.push_back(watcher->deltas.size() - before);
    }
    EXPECT_EQ(frames, c.frames) << c.display;
    EXPECT_EQ(renderer.sizes.size(), c.deltas.size()) << c.display << ": one picture per call";
    for (float delta : watcher->deltas) EXPECT_FLOAT_EQ(delta, f) << c.display;
  }
}

TEST_F(WindowGameTest, PicturesArePlayedOnTheFixedStep) {
  const engine::Picture picture = game.RunFixedFrames(30);
  EXPECT_NEAR(world->Time().time, 30.0 / 60.0, 1e-6);
  EXPECT_EQ(renderer.sizes.size(), 30u);
  EXPECT_EQ(picture.width, 2);
  for (float delta : watcher->deltas) EXPECT_FLOAT_EQ(delta, world->Time().fixedDeltaTime);
}

// A capture reads each picture between its drawing and its showing, and a run of fixed frames
// that has what it came for stops short of its count.
TEST_F(WindowGameTest, EachPictureIsHandedOnBeforeItIsShownAndFixedFramesStopWhenTold) {
  std::vector<std::pair<std::size_t, int>> seen;  // pictures drawn and shown at each call
  game.SetOnPicture([&] { seen.emplace_back(renderer.sizes.size(), window.presented); });
  game.SetStopWhen([&] { return seen.size() >= 10; });
  game.RunFixedFrames(30);
  ASSERT_EQ(seen.size(), 10u);
  for (std::size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i].first, i + 1) << "picture " << i << " is drawn";
    EXPECT_EQ(seen[i].second, static_cast<int>(i)) << "picture " << i << " is not shown yet";
  }
  EXPECT_EQ(renderer.sizes.size(), 10u);
}

TEST_F(WindowGameTest, FrameTimesAreKeptWhenMeasuredAndSummarised) {
  game.SetMeasuring(true);
  game.RunFixedFrames(5);
  EXPECT_EQ(game.Times().update.size(), 5u);
  EXPECT_EQ(game.Times().draw.size(), 5u);
  FrameTimes times;
  for (int i = 1; i <= 100; ++i) {
    times.update.push_back(i);
    times.draw.push_back(2.0 * i);
  }
  EXPECT_EQ(FormatFrameStats(times),
            "frames 100: update median 51.00 ms, p99 99.00 ms, max 100.00 ms; "
            "draw median 102.00 ms, p99 198.00 ms, max 200.00 ms");
  EXPECT_EQ(FormatFrameStats(FrameTimes{}), "frames 0: update no frames; draw no frames");
}

}  // namespace
