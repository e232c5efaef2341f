#pragma once
// The browser's window: a canvas with a WebGL2 context, sized to the page at the device's pixel
// ratio, with touch and mouse presses and the page's visibility. Emscripten's html5 API stays
// inside this target.
#include <functional>
#include <memory>
#include <string>

#include "platform/io/haptics.h"
#include "platform/window/window.h"

namespace engine {

struct WebWindowResult {
  std::unique_ptr<Window> window;  // its context is current
  std::string error;               // why there is none (no WebGL2, most of all)
};

// `canvas` is the CSS selector of the page's canvas. `onVisibility` hears the page being hidden
// (false) and shown again (true), as it happens, so that the frame callback can stop and start.
WebWindowResult OpenWebWindow(const std::string& canvas, std::function<void(bool visible)> onVisibility);

// navigator.vibrate where the browser has it; otherwise nothing, said once in the log.
std::unique_ptr<Haptics> MakeWebHaptics();

}  // namespace engine
