#pragma once
// SDL's events as window events. One press per tap: SDL's copies of a touch as a mouse click
// and of a click as a touch are dropped.
#include <optional>

#include <SDL2/SDL.h>

#include "platform/window/window.h"

namespace engine {

// windowSize in SDL's window coordinates, drawableSize in pixels (larger on a high-density
// display).
std::optional<WindowEvent> TranslateSdlEvent(const SDL_Event& event, glm::ivec2 windowSize, glm::ivec2 drawableSize);

}  // namespace engine
