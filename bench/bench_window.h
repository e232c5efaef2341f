#pragma once
// A window for the benchmarks that draw: the size asked for, no vsync (a frame's time is its own
// work, not the display's).
#include "platform/window/sdl/sdl_window.h"

inline engine::SdlWindowResult OpenBenchWindow(int width, int height) {
  engine::SdlWindowOptions options;
  options.width = width;
  options.height = height;
  options.vsync = false;
  return engine::OpenSdlWindow(options);
}
