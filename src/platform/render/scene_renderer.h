#pragma once
// The renderer as the game loop sees it. The OpenGL one is in render/gl; a test can stand in.
#include <glm/glm.hpp>

#include "platform/render/draw_list.h"
#include "platform/render/picture.h"
#include "platform/render/scene_settings.h"

namespace engine {

class SceneRenderer {
 public:
  virtual ~SceneRenderer() = default;
  // Draws the list into a picture of `size` pixels and puts it on the window's back buffer,
  // scaled to `windowSize`.
  virtual void Draw(const DrawList& list, const SceneSettings& settings, glm::ivec2 size, glm::ivec2 windowSize) = 0;
  // Blocks until the drawing is done, so that it can be timed.
  virtual void Finish() = 0;
  // The last picture drawn, at its own size.
  virtual Picture ReadPixels() = 0;
};

}  // namespace engine
