#pragma once
// A picture read back from the renderer, and writing it as a PNG file. (Not the UI's Image
// component: a picture is plain pixels.)
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "platform/io/atomic_file.h"

namespace engine {

struct Picture {
  int width = 0;
  int height = 0;
  // RGBA, 8 bits a channel, rows from the bottom up (as screen points count).
  std::vector<std::uint8_t> rgba;

  bool Empty() const { return width <= 0 || height <= 0; }
  // The pixel at a screen point, origin bottom left; clamped to the picture.
  glm::u8vec4 At(int x, int y) const;
};

// Top row first, as image viewers expect. Written as WriteFileAtomically writes (whole or not at
// all, and only over a regular file), through `calls` (empty ones are the system's). On
// failure, false and the reason, one line naming the file.
bool WritePng(const Picture& image, const std::filesystem::path& path, std::string& error,
              const FileCalls& calls = {});

}  // namespace engine
