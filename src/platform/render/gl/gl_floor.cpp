/*
 * Allocates a multisampled framebuffer once, then per call clears either the window's own buffer
 * or that framebuffer, which a blit resolves into the window. Both paths use the size given at
 * construction, which never changes afterwards.
 */
#include "platform/render/gl/gl_floor.h"

#include <epoxy/gl.h>

namespace engine {

GlFloorFrames::GlFloorFrames(glm::ivec2 size) : _size(size) {
  glGenRenderbuffers(2, _buffers);
  glBindRenderbuffer(GL_RENDERBUFFER, _buffers[0]);
  glRenderbufferStorageMultisample(GL_RENDERBUFFER, 4, GL_RGBA8, size.x, size.y);
  glBindRenderbuffer(GL_RENDERBUFFER, _buffers[1]);
  glRenderbufferStorageMultisample(GL_RENDERBUFFER, 4, GL_DEPTH_COMPONENT24, size.x, size.y);
  glGenFramebuffers(1, &_fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, _fbo);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, _buffers[0]);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, _buffers[1]);
  // A sample count or format the context refuses shows up here as an incomplete framebuffer;
  // construction still finishes, and the caller learns of it through Ok().
  _ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

GlFloorFrames::~GlFloorFrames() {
  // The GL names belong to this object, so the context must still be current here.
  glDeleteFramebuffers(1, &_fbo);
  glDeleteRenderbuffers(2, _buffers);
}

void GlFloorFrames::ClearAndSwap(Window& window) const {
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glViewport(0, 0, _size.x, _size.y);
  glClearColor(0.62f, 0.80f, 0.95f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  glFinish();
  window.Present();
}

void GlFloorFrames::ClearResolveAndSwap(Window& window) const {
  glBindFramebuffer(GL_FRAMEBUFFER, _fbo);
  glViewport(0, 0, _size.x, _size.y);
  glClearColor(0.62f, 0.80f, 0.95f, 1.0f);
  // glClear obeys the depth mask: were it left off by earlier drawing, the depth buffer would not
  // be cleared.
  glDepthMask(GL_TRUE);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, _fbo);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  // Resolving samples requires source and destination rectangles of equal size, so this blit
  // cannot also scale.
  glBlitFramebuffer(0, 0, _size.x, _size.y, 0, 0, _size.x, _size.y, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glFinish();
  window.Present();
}

}  // namespace engine
