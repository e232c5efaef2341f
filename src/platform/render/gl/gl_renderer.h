#pragma once
// The scene renderer on OpenGL 3.3 core, through libepoxy, using only what OpenGL ES 3.0 also
// has: one directional light with a shadow map, ambient light from sky and ground, 4x
// multisampling and gamma-correct output.
#include <memory>
#include <string>
#include <vector>

#include "platform/render/gl/shaders.h"
#include "platform/render/quality.h"
#include "platform/render/scene_renderer.h"

namespace engine {

// Milliseconds each pass of the last frame took, when asked for: every pass is waited for, so the
// frame is slower while they are taken (benchmarks only).
struct GlPassTimes {
  double shadow = 0.0;
  double scene = 0.0;    // the lit scene and the billboards
  double resolve = 0.0;  // the samples into one picture
  double ui = 0.0;
  double blit = 0.0;     // the picture into the window
};

class GlSceneRenderer : public SceneRenderer {
 public:
  virtual void SetTimePasses(bool time) = 0;
  virtual const GlPassTimes& LastPassTimes() const = 0;
  // What the picture is drawn at now: the settings' own, or less while following the device.
  virtual QualityLevel Quality() const = 0;
  // While held, a renderer following the device stays at the quality it has (a benchmark's
  // own frames between the game's are not the game's).
  virtual void HoldQuality(bool hold) = 0;
};

struct GlRendererOptions {
  // Samples and shadow texels step down while frames run late and up when they keep time
  // (never above what the settings ask). Off, every frame is drawn as the settings ask, so that
  // a picture depends on the game alone.
  bool followDevice = false;
  QualityController::Options quality;
};

struct GlRendererResult {
  std::unique_ptr<GlSceneRenderer> renderer;
  std::string error;  // why there is none
};

// Needs the window's context current on this thread; compiles the shaders, finds every uniform
// the renderer sets and makes its framebuffers, and fails naming what is missing. A failure
// while drawing (a framebuffer the context cannot have, an OpenGL error) is logged once.
GlRendererResult MakeGlRenderer(const GlRendererOptions& options = {});
// The same from other shader texts (a test's), by the names gl::Programs() gives.
GlRendererResult MakeGlRenderer(const std::vector<gl::ShaderSource>& shaders, const GlRendererOptions& options = {});

}  // namespace engine
