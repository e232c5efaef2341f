#pragma once
// Counts, while one lives, the OpenGL calls after which the caller waits for the GPU to catch up
// (in a browser each is a round trip to the GPU process): glGetError and glCheckFramebufferStatus,
// through libepoxy's own function pointers, so that what is counted is the renderer as it runs.
// One at a time, on the thread whose context is current.
namespace engine::gl {

class GpuWaitCounter {
 public:
  GpuWaitCounter();
  ~GpuWaitCounter();
  GpuWaitCounter(const GpuWaitCounter&) = delete;
  GpuWaitCounter& operator=(const GpuWaitCounter&) = delete;

  int Errors() const;    // glGetError
  int Statuses() const;  // glCheckFramebufferStatus
};

}  // namespace engine::gl
