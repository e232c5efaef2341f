#pragma once
// Pictures for UI images, read from PNG files once and shared by every image that shows them.
#include <filesystem>
#include <memory>
#include <string>

#include "platform/ui/ui_draw_list.h"

namespace engine {

// The same file gives the same texture for the life of the program; null with `error` set
// (naming the file) when it cannot be read as a picture.
std::shared_ptr<const UiTexture> LoadUiTexture(const std::filesystem::path& file, std::string& error);

}  // namespace engine
