#pragma once
// The browser build's one game, made by its entry (web_main.cpp) and read by the hooks a test
// calls through the page (web_hooks.cpp).
#include <memory>

#include "flow/window_game.h"
#include "web_later_audio.h"
#include "platform/engine/engine.h"
#include "platform/core/input.h"
#include "platform/render/scene_renderer.h"
#include "platform/render/scene_settings.h"
#include "platform/ui/ui_font.h"
#include "platform/window/window.h"

#ifdef CUPMATCH_TEST_HOOKS
// Counts the presses the game sees, so a test can tell one tap from two (the test page only).
class PressCounter final : public engine::Component {
 public:
  long presses = 0;

 protected:
  void OnUpdate() override {
    if (engine::Input::PrimaryPressedThisFrame()) ++presses;
  }
};
#endif

struct WebGame {
  std::unique_ptr<engine::Engine> engine;
  std::unique_ptr<engine::Window> window;
  std::unique_ptr<engine::SceneRenderer> renderer;
  engine::SceneSettings look;
  // Before play: the game draws with it until it goes.
  std::unique_ptr<engine::UiFont> font;
  std::unique_ptr<WindowGame> play;
  // The engine's sound, which opens after the first frame.
  LaterAudio* audio = nullptr;
  double lastFrameMs = 0.0;
  bool firstFrameShown = false;
  // As last told to the page.
  bool inPlay = false;
  long frames = 0;
#ifdef CUPMATCH_TEST_HOOKS
  PressCounter* counter = nullptr;
#endif
};

// Null until main has made it; it lives as long as the page.
extern WebGame* game;

// Starts the frame callback again after a pause, with no catch-up on the time it stood.
void ResumeFrames();
