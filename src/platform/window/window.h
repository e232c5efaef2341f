#pragma once
// A window with an OpenGL context, as the game loop sees it. The SDL one is in window/sdl; a test
// can stand in with a scripted one.
#include <cstdint>
#include <vector>

#include <glm/glm.hpp>

#include "platform/core/input.h"

namespace engine {

struct WindowEvent {
  // PointerCancel: the platform took the pointer's press away (a cancelled touch); no tap.
  enum class Kind { Quit, PointerDown, PointerUp, PointerCancel, Hidden, Shown, Resized };
  Kind kind = Kind::Quit;
  // Pointer events: where, in drawable pixels with the origin at the bottom left (as screen
  // points count), and which pointer (the mouse, or one finger).
  glm::vec2 position{0.0f};
  std::int64_t pointer = 0;
};

class Window {
 public:
  virtual ~Window() = default;
  // The size of the picture the window shows, in pixels.
  virtual glm::ivec2 DrawableSize() const = 0;
  // Appends the events that arrived since the last call.
  virtual void PollEvents(std::vector<WindowEvent>& out) = 0;
  // Sleeps until an event arrives or `seconds` pass: how a paused game waits.
  virtual void WaitForEvent(double seconds) = 0;
  // Shows the back buffer; with vsync, waits for the display.
  virtual void Present() = 0;
  // Neither minimised nor hidden.
  virtual bool Visible() const = 0;
  // The drawable pixels along each edge that a notch, rounded corners or a home bar may hide.
  virtual ScreenInsets SafeInsets() const { return {}; }
};

}  // namespace engine
