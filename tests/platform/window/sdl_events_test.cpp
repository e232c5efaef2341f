// SDL's events as the game's window events: positions flipped to a bottom-left origin and scaled
// to drawable pixels, one press per tap, and the window's state.
#include <gtest/gtest.h>

#include "platform/window/sdl/sdl_events.h"

namespace {

using Kind = engine::WindowEvent::Kind;

// An SDL_Event is a union: the type says which member is valid, so it has to match the button
// fields filled in here. The point is in window units from the top left, and "which" names the
// mouse, with SDL_TOUCH_MOUSEID marking a click that SDL made from a touch.
SDL_Event Mouse(Uint32 type, int x, int y, Uint8 button = SDL_BUTTON_LEFT, Uint32 which = 0) {
  SDL_Event e{};
  e.type = type;
  e.button.x = x;
  e.button.y = y;
  e.button.button = button;
  e.button.which = which;
  return e;
}

// Finger positions are fractions of the window from 0 to 1, again from the top left. The finger's
// id is what the translated event carries as its pointer, while the touch id tells a real touch
// from one made from the mouse.
SDL_Event Finger(Uint32 type, float x, float y, SDL_TouchID touch = 3, SDL_FingerID finger = 7) {
  SDL_Event e{};
  e.type = type;
  e.tfinger.x = x;
  e.tfinger.y = y;
  e.tfinger.touchId = touch;
  e.tfinger.fingerId = finger;
  return e;
}

SDL_Event WindowChange(Uint8 change) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = change;
  return e;
}

// Mouse points are flipped and then scaled by drawable over window: (100, 50) becomes x 100 * 2 =
// 200 and y (300 - 50) * 2 = 500. Fractions go straight to the drawable: (0.25, 0) becomes 0.25 *
// 800 = 200 and (1 - 0) * 600 = 600.
TEST(SdlEventsTest, PressesArriveOncePerTapAtTheDrawablePoint) {
  // A window of 400 by 300 points drawn at twice the pixels.
  const glm::ivec2 window(400, 300);
  const glm::ivec2 drawable(800, 600);
  struct Row {
    const char* what;
    SDL_Event event;
    bool kept;
    Kind kind;
    glm::vec2 position;
    std::int64_t pointer;
  };
  // SDL can report one tap both as a touch and as a click. Dropping the copy on either side keeps
  // it from counting twice. The mouse has pointer -1, apart from the fingers' own ids. In rows
  // that are not kept, the last three values are fillers.
  const Row rows[] = {
      {"left button down", Mouse(SDL_MOUSEBUTTONDOWN, 100, 50), true, Kind::PointerDown, {200, 500}, -1},
      {"left button up", Mouse(SDL_MOUSEBUTTONUP, 0, 300), true, Kind::PointerUp, {0, 0}, -1},
      {"the right button is no tap", Mouse(SDL_MOUSEBUTTONDOWN, 100, 50, SDL_BUTTON_RIGHT), false, Kind::Quit, {}, 0},
      {"a touch's copy as a click", Mouse(SDL_MOUSEBUTTONDOWN, 100, 50, SDL_BUTTON_LEFT, SDL_TOUCH_MOUSEID), false,
       Kind::Quit, {}, 0},
      {"finger down", Finger(SDL_FINGERDOWN, 0.25f, 0.0f), true, Kind::PointerDown, {200, 600}, 7},
      {"finger up", Finger(SDL_FINGERUP, 1.0f, 1.0f), true, Kind::PointerUp, {800, 0}, 7},
      {"a click's copy as a touch", Finger(SDL_FINGERDOWN, 0.5f, 0.5f, SDL_MOUSE_TOUCHID), false, Kind::Quit, {}, 0},
  };
  for (const Row& row : rows) {
    const auto translated = engine::TranslateSdlEvent(row.event, window, drawable);
    ASSERT_EQ(translated.has_value(), row.kept) << row.what;
    // A dropped event has nothing more to compare, and reading through the empty optional would be
    // undefined.
    if (!translated) continue;
    EXPECT_EQ(translated->kind, row.kind) << row.what;
    EXPECT_EQ(translated->position, row.position) << row.what;
    EXPECT_EQ(translated->pointer, row.pointer) << row.what;
  }
}

// Window and drawable have the same size because these events carry no point to scale.
TEST(SdlEventsTest, TheWindowsStateIsReported) {
  const glm::ivec2 size(100, 100);
  struct Row {
    SDL_Event event;
    std::optional<Kind> kind;
  };
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  SDL_Event key{};
  key.type = SDL_KEYDOWN;
  // Several SDL changes fold into one kind: minimized and hidden both mean out of sight, restored
  // and shown both mean back. A move and a key press give no event at all, which is not an error.
  const Row rows[] = {
      {quit, Kind::Quit},
      {WindowChange(SDL_WINDOWEVENT_CLOSE), Kind::Quit},
      {WindowChange(SDL_WINDOWEVENT_MINIMIZED), Kind::Hidden},
      {WindowChange(SDL_WINDOWEVENT_HIDDEN), Kind::Hidden},
      {WindowChange(SDL_WINDOWEVENT_RESTORED), Kind::Shown},
      {WindowChange(SDL_WINDOWEVENT_SHOWN), Kind::Shown},
      {WindowChange(SDL_WINDOWEVENT_SIZE_CHANGED), Kind::Resized},
      {WindowChange(SDL_WINDOWEVENT_MOVED), std::nullopt},
      {key, std::nullopt},
  };
  for (const Row& row : rows) {
    const auto translated = engine::TranslateSdlEvent(row.event, size, size);
    // An assert, so that the kinds below are read only when both sides have one.
    ASSERT_EQ(translated.has_value(), row.kind.has_value()) << row.event.type;
    if (translated) {
      EXPECT_EQ(translated->kind, *row.kind);
    }
  }
}

}  // namespace
