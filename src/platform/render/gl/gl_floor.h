#pragma once
// The least a frame in a window can cost, drawn by hand on the window's context, for a
// benchmark to set the renderer's frames against: a clear and a swap; and the same with a 4x
// multisampled target (colour and depth, as the renderer's scene has) cleared and resolved into
// the window.
#include <glm/glm.hpp>

#include "platform/window/window.h"

namespace engine {

class GlFloorFrames {
 public:
  // Needs the window's context current, and `size` the window's drawable size.
  explicit GlFloorFrames(glm::ivec2 size);
  ~GlFloorFrames();
  GlFloorFrames(const GlFloorFrames&) = delete;
  GlFloorFrames& operator=(const GlFloorFrames&) = delete;
  // False when the context cannot have the multisampled target.
  bool Ok() const { return _ok; }

  // Each waits for the drawing before it swaps.
  void ClearAndSwap(Window& window) const;
  void ClearResolveAndSwap(Window& window) const;

 private:
  glm::ivec2 _size;
  unsigned _buffers[2] = {0, 0};
  unsigned _fbo = 0;
  bool _ok = false;
};

}  // namespace engine
