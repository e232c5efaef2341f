/*
 * Translates SDL events into the engine's window events and gives nothing for the rest. Positions
 * come out in drawable pixels from the bottom left, while SDL counts from the top. No state is
 * kept, so the sizes passed in must be those current for the event.
 */
#include "platform/window/sdl/sdl_events.h"

namespace engine {
namespace {

WindowEvent Pointer(WindowEvent::Kind kind, glm::vec2 position, std::int64_t pointer) {
  WindowEvent e;
  e.kind = kind;
  e.position = position;
  e.pointer = pointer;
  return e;
}

WindowEvent Plain(WindowEvent::Kind kind) {
  WindowEvent e;
  e.kind = kind;
  return e;
}

// The mouse's pointer id: fingers have SDL's ids, which are not negative in practice.
constexpr std::int64_t kMouse = -1;

}  // namespace

std::optional<WindowEvent> TranslateSdlEvent(const SDL_Event& event, glm::ivec2 windowSize, glm::ivec2 drawableSize) {
  const glm::vec2 drawable(drawableSize);
  // Mouse positions come in window units, which differ from pixels on high-density screens. With
  // an 800 by 600 window and a 1600 by 1200 drawable, a click at (100, 50) lands at (200, 1100).
  // An empty window falls back to 1, avoiding a division by zero.
  const glm::vec2 scale = windowSize.x > 0 && windowSize.y > 0 ? drawable / glm::vec2(windowSize) : glm::vec2(1.0f);
  switch (event.type) {
    case SDL_QUIT: return Plain(WindowEvent::Kind::Quit);
    case SDL_WINDOWEVENT:
      switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE: return Plain(WindowEvent::Kind::Quit);
        case SDL_WINDOWEVENT_HIDDEN:
        case SDL_WINDOWEVENT_MINIMIZED: return Plain(WindowEvent::Kind::Hidden);
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_RESTORED: return Plain(WindowEvent::Kind::Shown);
        case SDL_WINDOWEVENT_SIZE_CHANGED: return Plain(WindowEvent::Kind::Resized);
        default: return std::nullopt;
      }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      // SDL also reports touches as mouse events; dropping those keeps one tap from arriving
      // twice.
      if (event.button.which == SDL_TOUCH_MOUSEID || event.button.button != SDL_BUTTON_LEFT) return std::nullopt;
      const glm::vec2 at(static_cast<float>(event.button.x) * scale.x,
                         drawable.y - static_cast<float>(event.button.y) * scale.y);
      return Pointer(event.type == SDL_MOUSEBUTTONDOWN ? WindowEvent::Kind::PointerDown : WindowEvent::Kind::PointerUp,
                     at, kMouse);
    }
    case SDL_FINGERDOWN:
    case SDL_FINGERUP: {
      // The reverse case: a mouse click that SDL reports as a finger.
      if (event.tfinger.touchId == SDL_MOUSE_TOUCHID) return std::nullopt;
      // Fingers come in 0 to 1 across the window, from the top.
      const glm::vec2 at(event.tfinger.x * drawable.x, (1.0f - event.tfinger.y) * drawable.y);
      return Pointer(event.type == SDL_FINGERDOWN ? WindowEvent::Kind::PointerDown : WindowEvent::Kind::PointerUp, at,
                     static_cast<std::int64_t>(event.tfinger.fingerId));
    }
    default: return std::nullopt;
  }
}

}  // namespace engine
