#include "platform/render/gl/gpu_waits.h"

// The browser's build calls WebGL straight, with no pointers to swap; only the desktop counts.
#ifndef __EMSCRIPTEN__
#include <epoxy/gl.h>

#include "platform/core/assert.h"

namespace engine::gl {
namespace {

PFNGLGETERRORPROC realGetError = nullptr;
PFNGLCHECKFRAMEBUFFERSTATUSPROC realCheckStatus = nullptr;
int errors = 0;
int statuses = 0;

GLenum CountedGetError() {
  ++errors;
  return realGetError();
}

GLenum CountedCheckStatus(GLenum target) {
  ++statuses;
  return realCheckStatus(target);
}

}  // namespace

GpuWaitCounter::GpuWaitCounter() {
  ENGINE_ASSERT(realGetError == nullptr, "one GpuWaitCounter at a time");
  // Called once first: epoxy's first call through a pointer sets it, over ours.
  glGetError();
  glCheckFramebufferStatus(GL_FRAMEBUFFER);
  realGetError = epoxy_glGetError;
  realCheckStatus = epoxy_glCheckFramebufferStatus;
  epoxy_glGetError = &CountedGetError;
  epoxy_glCheckFramebufferStatus = &CountedCheckStatus;
  errors = statuses = 0;
}

GpuWaitCounter::~GpuWaitCounter() {
  epoxy_glGetError = realGetError;
  epoxy_glCheckFramebufferStatus = realCheckStatus;
  realGetError = nullptr;
  realCheckStatus = nullptr;
}

int GpuWaitCounter::Errors() const { return errors; }
int GpuWaitCounter::Statuses() const { return statuses; }

}  // namespace engine::gl

#endif  // __EMSCRIPTEN__
