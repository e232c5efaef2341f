/*
 * Reads pictures into four-channel textures and shares each one, by canonical path, for as long as
 * someone holds it.
 */
#include "platform/ui/ui_texture.h"

#include <map>
#include <mutex>

#include <stb_image.h>

namespace engine {

std::shared_ptr<const UiTexture> LoadUiTexture(const std::filesystem::path& file, std::string& error) {
  // Content loads on a thread of its own while the window opens.
  static std::mutex mutex;
  // Weak pointers let unused pixels go; a later request then reads the file again under a new id.
  static std::map<std::filesystem::path, std::weak_ptr<const UiTexture>> loaded;
  std::error_code ec;
  std::filesystem::path key = std::filesystem::weakly_canonical(file, ec);
  if (ec) key = file;
  // Held through the decoding, so two threads asking for one file cannot both load it.
  const std::lock_guard<std::mutex> lock(mutex);
  if (auto found = loaded.find(key); found != loaded.end())
    if (auto texture = found->second.lock()) return texture;
  int w = 0, h = 0, channels = 0;
  // The 4 forces RGBA output; `channels` receives the file's own count.
  unsigned char* pixels = stbi_load(file.c_str(), &w, &h, &channels, 4);
  if (pixels == nullptr) {
    error = file.string() + ": cannot be read as a picture (" + stbi_failure_reason() + ")";
    return nullptr;
  }
  auto texture = std::make_shared<UiTexture>();
  texture->id = UiTexture::NextId();
  texture->width = w;
  texture->height = h;
  texture->channels = 4;
  texture->pixels.assign(pixels, pixels + static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
  stbi_image_free(pixels);
  loaded[key] = texture;
  return texture;
}

}  // namespace engine
