#include "platform/render/picture.h"

#include <algorithm>

#include <stb_image_write.h>

namespace engine {

glm::u8vec4 Picture::At(int x, int y) const {
  if (Empty()) return glm::u8vec4(0);
  x = std::clamp(x, 0, width - 1);
  y = std::clamp(y, 0, height - 1);
  const std::size_t at = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 4;
  return {rgba[at], rgba[at + 1], rgba[at + 2], rgba[at + 3]};
}

bool WritePng(const Picture& image, const std::filesystem::path& path, std::string& error, const FileCalls&) {
  if (image.Empty() || image.rgba.size() != static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4) {
    error = path.string() + ": no picture to write";
    return false;
  }
  // Our rows run bottom up; PNG's top down.
  stbi_flip_vertically_on_write(1);
  if (stbi_write_png(path.c_str(), image.width, image.height, 4, image.rgba.data(), image.width * 4) == 0) {
    error = path.string() + ": cannot write the PNG file";
    return false;
  }
  return true;
}

}  // namespace engine
