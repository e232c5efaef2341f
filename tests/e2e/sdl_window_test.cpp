// The SDL window's own event handling on SDL's offscreen driver (no display needed).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <SDL2/SDL.h>

#include "platform/window/sdl/sdl_window.h"

namespace {

using Kind = engine::WindowEvent::Kind;

SDL_Event Button(Uint32 type) {
  SDL_Event e{};
  e.type = type;
  e.button.button = SDL_BUTTON_LEFT;
  e.button.x = 10;
  e.button.y = 10;
  return e;
}

// A paused game waits for an event, then polls: the wait must leave the queue as it was, or a
// press and its release come out the wrong way round.
TEST(SdlWindowTest, WaitingForAnEventKeepsTheirOrder) {
  engine::SdlWindowOptions options;
  options.width = 32;
  options.height = 32;
  options.hidden = true;
  options.vsync = false;
  engine::SdlWindowResult opened = engine::OpenSdlWindow(options);
  if (opened.window == nullptr) GTEST_SKIP() << "no window can be opened here: " << opened.error;
  std::vector<engine::WindowEvent> events;
  opened.window->PollEvents(events);
  events.clear();

  SDL_Event down = Button(SDL_MOUSEBUTTONDOWN);
  SDL_Event up = Button(SDL_MOUSEBUTTONUP);
  ASSERT_EQ(SDL_PushEvent(&down), 1);
  ASSERT_EQ(SDL_PushEvent(&up), 1);
  opened.window->WaitForEvent(0.5);
  opened.window->PollEvents(events);
  std::vector<std::string> kinds;
  for (const engine::WindowEvent& e : events) {
    if (e.kind == Kind::PointerDown) kinds.emplace_back("down");
    if (e.kind == Kind::PointerUp) kinds.emplace_back("up");
  }
  EXPECT_EQ(kinds, (std::vector<std::string>{"down", "up"}));
}

}  // namespace
