#include "platform/render/picture.h"

#include <algorithm>

#include <stb_image_write.h>

namespace engine {

glm::u8vec4 Picture::At(int x, int y) const {
  if (Empty()) return glm::u8vec4(0);
  x = std::clamp(x, 0, width - 1);
  y = std::clamp(y, 0, height - 1);
  // Widened before multiplying, so a large picture cannot overflow int. In a picture 4 wide, point
  // (1, 2) starts at byte (2 * 4 + 1) * 4 = 36.
  const std::size_t at = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 4;
  return {rgba[at], rgba[at + 1], rgba[at + 2], rgba[at + 3]};
}

namespace {

void AppendTo(void* context, void* data, int size) {
  static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<std::size_t>(size));
}

}  // namespace

bool WritePng(const Picture& image, const std::filesystem::path& path, std::string& error, const FileCalls& calls) {
  if (image.Empty() || image.rgba.size() != static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4) {
    error = path.string() + ": no picture to write";
    return false;
  }
  // Encoded whole first: stb's own file writing checks none of its writes, nor the close.
  std::string png;
  // Our rows run bottom up; PNG's top down.
  stbi_flip_vertically_on_write(1);
  if (stbi_write_png_to_func(AppendTo, &png, image.width, image.height, 4, image.rgba.data(), image.width * 4) == 0) {
    error = path.string() + ": the picture cannot be encoded as PNG";
    return false;
  }
  // Atomic, so that a full disk leaves the old file or none, never a picture cut short.
  const std::string problem =
      WriteFileAtomically(path, png, path.filename().string() + ".tmp.", calls.OrSystem());
  if (problem.empty()) return true;
  error = "the picture is not written: " + problem;
  return false;
}

}  // namespace engine
