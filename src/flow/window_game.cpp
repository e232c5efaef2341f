#include "flow/window_game.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/ui/ui_draw.h"

namespace {

double Milliseconds(WindowGame::Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

std::string Describe(const char* what, std::vector<double> values) {
  if (values.empty()) return std::string(what) + " no frames";
  std::sort(values.begin(), values.end());
  const auto at = [&](double q) {
    const auto i = static_cast<std::size_t>(q * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(i, values.size() - 1)];
  };
  char text[160];
  std::snprintf(text, sizeof text, "%s median %.2f ms, p99 %.2f ms, max %.2f ms", what, at(0.5), at(0.99),
                values.back());
  return text;
}

}  // namespace

std::string FormatFrameStats(const FrameTimes& times) {
  return "frames " + std::to_string(times.update.size()) + ": " + Describe("update", times.update) + "; " +
         Describe("draw", times.draw);
}

WindowGame::WindowGame(engine::Engine& engine, engine::Window& window, engine::SceneRenderer& renderer,
                       engine::SceneSettings settings)
    : _engine(engine), _window(window), _renderer(renderer), _settings(settings) {}

void WindowGame::HandleEvents() {
  _events.clear();
  _window.PollEvents(_events);
  engine::InputState& input = _engine.Input();
  for (const engine::WindowEvent& e : _events) {
    switch (e.kind) {
      case engine::WindowEvent::Kind::Quit: _quit = true; break;
      case engine::WindowEvent::Kind::PointerDown:
        // Every finger that comes down is a tap of its own, even while another is held.
        if (!_pointersDown.empty()) input.QueueRelease();
        input.QueuePress(e.position);
        _pointersDown.push_back(e.pointer);
        break;
      case engine::WindowEvent::Kind::PointerUp:
      case engine::WindowEvent::Kind::PointerCancel: {
        const auto found = std::find(_pointersDown.begin(), _pointersDown.end(), e.pointer);
        if (found == _pointersDown.end()) break;
        _pointersDown.erase(found);
        input.SetPointerPosition(e.position);
        // A cancelled touch lets go without a click.
        if (_pointersDown.empty())
          e.kind == engine::WindowEvent::Kind::PointerCancel ? input.QueueCancel() : input.QueueRelease();
        break;
      }
      case engine::WindowEvent::Kind::Hidden:
      case engine::WindowEvent::Kind::Shown:
      case engine::WindowEvent::Kind::Resized: break;
    }
  }
}

void WindowGame::UpdateAndDraw(int frames) {
  const glm::ivec2 size = glm::max(_window.DrawableSize(), glm::ivec2(1));
  if (static_cast<float>(size.x) != _engine.Settings().screenWidth ||
      static_cast<float>(size.y) != _engine.Settings().screenHeight)
    _engine.SetScreenSize(static_cast<float>(size.x), static_cast<float>(size.y));
  if (const engine::ScreenInsets insets = _window.SafeInsets(); insets != _engine.Settings().screenInsets)
    _engine.SetScreenInsets(insets);

  const Clock::time_point start = _now();
  for (int i = 0; i < frames; ++i) _engine.RunFrame(engine::kFrameSeconds);
  const Clock::time_point updated = _now();

  engine::CollectDrawList(_engine.Scene(), _settings, _engine.Time().time, _list);
  // As the frame left it: what the logic moved, at the window's size now.
  engine::UiLayout::ApplyShown(_engine.Scene());
  engine::CollectUiDrawList(_engine.Scene(), _font, _list.ui);
  _renderer.Draw(_list, _settings, size, size);
  if (_onPicture) _onPicture();
  if (_measuring || !_firstShown) _renderer.Finish();
  const Clock::time_point drawn = _now();
  _window.Present();
  if (!_firstShown) _firstShown = _now();
  if (_measuring) {
    _times.update.push_back(Milliseconds(updated - start));
    _times.draw.push_back(Milliseconds(drawn - updated));
  }
}

void WindowGame::Frame(float delta) {
  HandleEvents();
  if (_quit) return;
  // The game runs in whole frames of the stepped clock's length, so that a window run counts its
  // inputs in the frames a replay plays them at. Rounded to the nearest, so that a display at
  // that rate gets one frame per picture however its timing wobbles.
  _behind += std::max(0.0f, delta);
  const double frames = std::floor(_behind / engine::kFrameSeconds + 0.5);
  _behind -= frames * engine::kFrameSeconds;
  UpdateAndDraw(static_cast<int>(frames));
}

void WindowGame::Run(float maxFrameSeconds) {
  Clock::time_point last = _now();
  while (!_quit) {
    if (!_window.Visible()) {
      HandleEvents();
      _window.WaitForEvent(0.25);
      // Back from hiding, the game goes on from where it stood: no catch-up.
      last = _now();
      continue;
    }
    const Clock::time_point now = _now();
    const float delta = std::min(static_cast<float>(std::chrono::duration<double>(now - last).count()), maxFrameSeconds);
    last = now;
    Frame(delta);
    if (_stopWhen && _stopWhen()) break;
  }
}

engine::Picture WindowGame::RunFixedFrames(int frames) {
  for (int i = 0; i < frames && !_quit; ++i) {
    Frame(engine::kFrameSeconds);
    if (_stopWhen && _stopWhen()) break;
  }
  return _renderer.ReadPixels();
}
