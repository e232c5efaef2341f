#pragma once
// The scene renderer on OpenGL 3.3 core, through libepoxy, using only what OpenGL ES 3.0 also
// has: one directional light with a shadow map, ambient light from sky and ground, 4x
// multisampling and gamma-correct output.
#include <memory>
#include <string>
#include <vector>

#include "platform/render/gl/shaders.h"
#include "platform/render/scene_renderer.h"

namespace engine {

struct GlRendererResult {
  std::unique_ptr<SceneRenderer> renderer;
  std::string error;  // why there is none
};

// Needs the window's context current on this thread; compiles the shaders, finds every uniform
// the renderer sets and makes its framebuffers, and fails naming what is missing. A failure
// while drawing (a framebuffer the context cannot have, an OpenGL error) is logged once.
GlRendererResult MakeGlRenderer();
// The same from other shader texts (a test's), by the names gl::Programs() gives.
GlRendererResult MakeGlRenderer(const std::vector<gl::ShaderSource>& shaders);

}  // namespace engine
