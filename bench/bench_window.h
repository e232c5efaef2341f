#pragma once
// A window for the benchmarks that draw: the size asked for, no vsync (a frame's time is its own
// work, not the display's).
#include <optional>

#include <benchmark/benchmark.h>

#include "platform/render/gl/gl_renderer.h"
#include "platform/window/sdl/sdl_window.h"

inline engine::SdlWindowResult OpenBenchWindow(int width, int height) {
  engine::SdlWindowOptions options;
  options.width = width;
  options.height = height;
  options.vsync = false;
  return engine::OpenSdlWindow(options);
}

// The window and the renderer drawing into it; the renderer goes first, while its context lives.
struct BenchDisplay {
  engine::SdlWindowResult opened;
  engine::GlRendererResult gl;
};

// Both, or none with the benchmark skipped and the reason given.
inline std::optional<BenchDisplay> OpenBenchDisplay(benchmark::State& state, int width, int height,
                                                    const engine::GlRendererOptions& options = {}) {
  BenchDisplay display{OpenBenchWindow(width, height), {}};
  if (display.opened.window == nullptr) {
    state.SkipWithError(("no window: " + display.opened.error).c_str());
    return std::nullopt;
  }
  display.gl = engine::MakeGlRenderer(options);
  if (display.gl.renderer == nullptr) {
    state.SkipWithError(("no renderer: " + display.gl.error).c_str());
    return std::nullopt;
  }
  return display;
}
