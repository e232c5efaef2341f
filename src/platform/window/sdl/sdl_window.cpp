#include "platform/window/sdl/sdl_window.h"

#include <algorithm>
#include <cstring>

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
// Xlib's macros that clash with the engine's names.
#undef None
#undef Bool
#undef Status
#undef Success
#undef Always

#include "platform/core/log.h"
#include "platform/window/sdl/sdl_events.h"

namespace engine {
namespace {

#if defined(SDL_VIDEO_DRIVER_X11)
// A window destroyed under the game (by another client, or the X server's own end) makes every
// later request on it fail, and Xlib's default handler ends the program there, before the save
// and the replay are written. Errors about our own window are taken as its end instead.
class X11Watch {
 public:
  explicit X11Watch(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return;
    _display = info.info.x11.display;
    _window = info.info.x11.window;
    s_watched = _window;
    s_gone = false;
    s_previous = XSetErrorHandler(&X11Watch::OnError);
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
  }
  // After the window is taken down: the errors that makes are heard here, not by SDL's handler.
  ~X11Watch() {
    if (_window == 0) return;
    XSync(_display, False);
    XSetErrorHandler(s_previous);
    s_watched = 0;
  }
  X11Watch(const X11Watch&) = delete;
  X11Watch& operator=(const X11Watch&) = delete;

  bool Gone() const { return _window != 0 && s_gone; }
  // The X server tells its clients that the window went.
  void See(const SDL_Event& event) const {
    if (_window == 0 || event.type != SDL_SYSWMEVENT || event.syswm.msg->subsystem != SDL_SYSWM_X11) return;
    const XEvent& x = event.syswm.msg->msg.x11.event;
    if (x.type == DestroyNotify && x.xdestroywindow.window == _window) s_gone = true;
  }

 private:
  static int OnError(Display* display, XErrorEvent* error) {
    const bool missing = error->error_code == BadWindow || error->error_code == BadDrawable;
    if (s_watched != 0 && error->resourceid == s_watched && missing) {
      s_gone = true;
      return 0;
    }
    return s_previous != nullptr ? s_previous(display, error) : 0;
  }

  // Xlib has one error handler for the process, and the game one window.
  static inline ::Window s_watched = 0;
  static inline bool s_gone = false;
  static inline XErrorHandler s_previous = nullptr;
  Display* _display = nullptr;
  ::Window _window = 0;
};
#else
class X11Watch {
 public:
  explicit X11Watch(SDL_Window*) {}
  bool Gone() const { return false; }
  void See(const SDL_Event&) const {}
};
#endif

class SdlWindow final : public Window {
 public:
  SdlWindow(SDL_Window* window, SDL_GLContext context)
      : _window(window), _context(context), _x11(std::make_unique<X11Watch>(window)) {}
  ~SdlWindow() override {
    SDL_GL_DeleteContext(_context);
    SDL_DestroyWindow(_window);
    // Taking a gone window down makes errors of its own; SDL's handler is back once video quits.
    _x11.reset();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
  SdlWindow(const SdlWindow&) = delete;
  SdlWindow& operator=(const SdlWindow&) = delete;

  glm::ivec2 DrawableSize() const override {
    if (_x11->Gone()) return _lastSize;
    int w = 0;
    int h = 0;
    SDL_GL_GetDrawableSize(_window, &w, &h);
    _lastSize = {w, h};
    return _lastSize;
  }

  void PollEvents(std::vector<WindowEvent>& out) override {
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
      _x11->See(event);
      Translate(event, out);
    }
    // Once gone, the game ends as if closed, and nothing more is drawn.
    if (_x11->Gone() && !_toldGone) {
      _toldGone = true;
      WindowEvent quit;
      quit.kind = WindowEvent::Kind::Quit;
      out.push_back(quit);
    }
  }

  // Waits without taking the event: the next poll sees the queue in its order.
  void WaitForEvent(double seconds) override { SDL_WaitEventTimeout(nullptr, static_cast<int>(seconds * 1000.0)); }

  void Present() override {
    if (!_x11->Gone()) SDL_GL_SwapWindow(_window);
  }

  bool Visible() const override {
    // Gone is shown, as far as the loop goes: it polls once more and hears the end.
    if (_x11->Gone()) return true;
    return (SDL_GetWindowFlags(_window) & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED)) == 0;
  }

 private:
  void Translate(const SDL_Event& event, std::vector<WindowEvent>& out) const {
    int w = 0;
    int h = 0;
    // Read for each event rather than cached, so that a position is scaled by the sizes that hold
    // when it is translated.
    SDL_GetWindowSize(_window, &w, &h);
    if (auto translated = TranslateSdlEvent(event, {w, h}, DrawableSize())) out.push_back(*translated);
  }

  SDL_Window* _window;
  SDL_GLContext _context;
  std::unique_ptr<X11Watch> _x11;
  mutable glm::ivec2 _lastSize{1};
  bool _toldGone = false;
};

// Leaves `window` null, so a caller can test either the pointer or the failure.
SdlWindowResult Fail(WindowFailure failure, std::string error) {
  SdlWindowResult result;
  result.failure = failure;
  result.error = std::move(error);
  return result;
}

class SdlHaptics final : public Haptics {
 public:
  SdlHaptics() {
    if (SDL_InitSubSystem(SDL_INIT_HAPTIC) != 0) return;
    // Set before the device checks, so that the destructor gives the subsystem back even when no
    // device is found.
    _initialised = true;
    if (SDL_NumHaptics() <= 0) return;
    _device = SDL_HapticOpen(0);
    // A device that cannot rumble is closed at once. A non-null _device therefore means ready to
    // play, which is all that Play tests.
    if (_device != nullptr && SDL_HapticRumbleInit(_device) != 0) {
      SDL_HapticClose(_device);
      _device = nullptr;
    }
  }
  ~SdlHaptics() override {
    if (_device != nullptr) SDL_HapticClose(_device);
    if (_initialised) SDL_QuitSubSystem(SDL_INIT_HAPTIC);
  }
  SdlHaptics(const SdlHaptics&) = delete;
  SdlHaptics& operator=(const SdlHaptics&) = delete;

  void Play(HapticType type) override {
    if (_device != nullptr) {
      if (type == HapticType::HeavyImpact) {
        // A blow: a strong rumble, long enough to feel through a hand.
        SDL_HapticRumblePlay(_device, 0.9f, 120);
      } else {
        // A light impact: a short, weak rumble.
        SDL_HapticRumblePlay(_device, 0.3f, 15);
      }
      return;
    }
    if (!_told) Log::Info("No haptic device: haptics are off.");
    _told = true;
  }

 private:
  SDL_Haptic* _device = nullptr;
  bool _initialised = false;
  bool _told = false;
};

}  // namespace

SdlWindowResult OpenSdlWindow(const SdlWindowOptions& options) {
  // One press per tap, whichever device makes it (the event filter drops copies as well).
  SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
  SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
  // Without a display named, SDL's probes complain on stderr (about XDG_RUNTIME_DIR) before the
  // one line that matters: there is no display. A picture needs none and goes offscreen at once.
  const bool displayNamed = SDL_getenv("DISPLAY") != nullptr || SDL_getenv("WAYLAND_DISPLAY") != nullptr ||
                            SDL_getenv("SDL_VIDEODRIVER") != nullptr;
  if (!displayNamed && !options.hidden) return Fail(WindowFailure::NoDisplay, "no X11 or Wayland display found");
  if (!displayNamed) SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
    return Fail(WindowFailure::NoDisplay, std::string("no display: ") + SDL_GetError());
  // With no display SDL falls back to drawing nowhere. Fine for a picture, or when asked for by
  // name; a player would see nothing.
  const char* driver = SDL_GetCurrentVideoDriver();
  const bool nowhere = driver != nullptr && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
  if (nowhere && !options.hidden && SDL_getenv("SDL_VIDEODRIVER") == nullptr) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return Fail(WindowFailure::NoDisplay, "no X11 or Wayland display found");
  }

  int width = options.width;
  int height = options.height;
  if (width <= 0 || height <= 0) {
    // Portrait, as on a phone, nine tenths of the display's height.
    SDL_Rect usable{0, 0, 1280, 720};
    SDL_GetDisplayUsableBounds(0, &usable);
    height = std::max(usable.h * 9 / 10, 320);
    width = height * 9 / 16;
  }
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_RESIZABLE;
  if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  flags |= options.hidden ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN;
  SDL_Window* window = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width,
                                        height, flags);
  if (window == nullptr) {
    std::string error = std::string("cannot create the window: ") + SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return Fail(WindowFailure::NoContext, error);
  }
  SDL_GLContext context = SDL_GL_CreateContext(window);
  if (context == nullptr) {
    std::string error = std::string("no OpenGL 3.3 core context: ") + SDL_GetError();
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return Fail(WindowFailure::NoContext, error);
  }
  // Late swap tearing where the driver has it, else plain vsync.
  if (options.vsync) {
    if (SDL_GL_SetSwapInterval(-1) != 0) SDL_GL_SetSwapInterval(1);
  } else {
    SDL_GL_SetSwapInterval(0);
  }
  SdlWindowResult result;
  result.window = std::make_unique<SdlWindow>(window, context);
  return result;
}

std::unique_ptr<Haptics> MakeSdlHaptics() { return std::make_unique<SdlHaptics>(); }

}  // namespace engine
