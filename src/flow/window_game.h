#pragma once
// The game in a window: the window's presses become the engine's pointer input, the engine runs
// in frames of the stepped clock's length as the real clock goes (or one a picture, for
// screenshots), and every picture is drawn once.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/engine.h"
#include "platform/render/draw_list.h"
#include "platform/render/scene_renderer.h"
#include "platform/render/scene_settings.h"
#include "platform/ui/ui_font.h"
#include "platform/window/window.h"

// Milliseconds per frame, in the order the frames ran.
struct FrameTimes {
  std::vector<double> update;
  std::vector<double> draw;
};

// "update median 1.20 ms, p99 2.31 ms, max 3.02 ms; draw median ..."
std::string FormatFrameStats(const FrameTimes& times);

class WindowGame {
 public:
  using Clock = std::chrono::steady_clock;
  // The real clock, or a test's.
  using Now = std::function<Clock::time_point()>;

  WindowGame(engine::Engine& engine, engine::Window& window, engine::SceneRenderer& renderer,
             engine::SceneSettings settings = {});

  void SetClock(Now now) { _now = std::move(now); }

  // The font of every text; without one texts are not drawn.
  void SetUiFont(engine::UiFont* font) { _font = font; }
  // Time each frame's update and drawing; the drawing is waited for, so it counts whole.
  void SetMeasuring(bool measuring) { _measuring = measuring; }
  // The loop ends, besides when the window is closed, once this says so after a picture (the
  // real-time loop, and the fixed frames before their count).
  void SetStopWhen(std::function<bool()> stop) { _stopWhen = std::move(stop); }
  // Called after each picture is drawn, while it can still be read from the renderer.
  void SetOnPicture(std::function<void()> onPicture) { _onPicture = std::move(onPicture); }
  // A stall counts no longer than this.
  static constexpr float kMaxFrameSeconds = 0.1f;
  // The real-time loop, until the window is closed. A frame longer than `maxFrameSeconds`
  // (a stall) counts as that long; while the window is hidden or minimised the game stands.
  void Run(float maxFrameSeconds = kMaxFrameSeconds);
  // One picture: the window's events, the game frames that `delta` more real seconds call for
  // (none when it is short of half a frame), the picture.
  void Frame(float delta);
  // `frames` frames of the fixed step, so that the picture depends on the game alone; returns
  // the last picture (fewer frames when the stop condition says so first).
  engine::Picture RunFixedFrames(int frames);

  bool QuitRequested() const { return _quit; }
  const FrameTimes& Times() const { return _times; }
  // When the first frame was on screen.
  std::optional<Clock::time_point> FirstFrameShown() const { return _firstShown; }
  const engine::DrawList& LastDrawList() const { return _list; }

 private:
  void HandleEvents();
  void UpdateAndDraw(int frames);

  engine::Engine& _engine;
  engine::Window& _window;
  engine::SceneRenderer& _renderer;
  engine::SceneSettings _settings;
  engine::DrawList _list;
  engine::UiFont* _font = nullptr;
  Now _now = [] { return Clock::now(); };
  std::function<bool()> _stopWhen;
  std::function<void()> _onPicture;
  std::vector<engine::WindowEvent> _events;
  std::vector<std::int64_t> _pointersDown;
  // Real time not yet played, in seconds; below zero when the game ran ahead by rounding.
  double _behind = 0.0;
  bool _quit = false;
  bool _measuring = false;
  FrameTimes _times;
  std::optional<Clock::time_point> _firstShown;
};
