#pragma once
// The scene renderer on OpenGL 3.3 core, through libepoxy, using only what OpenGL ES 3.0 also
// has: one directional light with a shadow map, ambient light from sky and ground, 4x
// multisampling and gamma-correct output.
#include <memory>
#include <string>

#include "platform/render/scene_renderer.h"

namespace engine {

struct GlRendererResult {
  std::unique_ptr<SceneRenderer> renderer;
  std::string error;  // why there is none
};

// Needs the window's context current on this thread; compiles the shaders.
GlRendererResult MakeGlRenderer();

}  // namespace engine
