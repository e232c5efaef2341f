#pragma once
// The desktop window on SDL2: an OpenGL 3.3 core context, mouse and touch, and haptics. SDL stays
// inside this target; callers see only the engine's interfaces.
#include <memory>
#include <string>

#include "platform/io/haptics.h"
#include "platform/window/window.h"

namespace engine {

struct SdlWindowOptions {
  // 0 by 0 fits a portrait window into the display.
  int width = 0;
  int height = 0;
  bool fullscreen = false;
  // For pictures only: nothing shows on the display.
  bool hidden = false;
  bool vsync = true;
  std::string title = "cupmatch";
};

enum class WindowFailure { None, NoDisplay, NoContext };

struct SdlWindowResult {
  std::unique_ptr<Window> window;  // its context is current on this thread
  WindowFailure failure = WindowFailure::None;
  std::string error;
};

SdlWindowResult OpenSdlWindow(const SdlWindowOptions& options);

// A light rumble where SDL finds a haptic device; otherwise nothing, said once in the log.
std::unique_ptr<Haptics> MakeSdlHaptics();

}  // namespace engine
