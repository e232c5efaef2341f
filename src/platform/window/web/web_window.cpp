#include "platform/window/web/web_window.h"

#include <emscripten/emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "platform/core/log.h"

namespace engine {
namespace {

// The mouse's pointer id: touches have the browser's identifiers, which are not negative.
constexpr std::int64_t kMouse = -1;

// The left edge in viewport coordinates, the same system as a mouse event's clientX, so the two
// can be subtracted. A selector that matches nothing gives 0.
EM_JS(double, cupmatch_canvas_left, (const char* selector), {
  const canvas = document.querySelector(UTF8ToString(selector));
  return canvas ? canvas.getBoundingClientRect().left : 0;
});
EM_JS(double, cupmatch_canvas_top, (const char* selector), {
  const canvas = document.querySelector(UTF8ToString(selector));
  return canvas ? canvas.getBoundingClientRect().top : 0;
});

// The page's safe area (env(safe-area-inset-*), given with viewport-fit=cover) in CSS pixels,
// read off a hidden element padded by it: left, right, bottom, top.
EM_JS(double, cupmatch_safe_inset, (int side), {
  var probe = document.getElementById("cupmatch-safe-area");
  if (!probe) {
    probe = document.createElement("div");
    probe.id = "cupmatch-safe-area";
    probe.style.cssText = "position:fixed;left:0;top:0;width:0;height:0;visibility:hidden;pointer-events:none;" +
      "padding:env(safe-area-inset-top) env(safe-area-inset-right) env(safe-area-inset-bottom) env(safe-area-inset-left)";
    document.body.appendChild(probe);
  }
  var style = getComputedStyle(probe);
  var value = [style.paddingLeft, style.paddingRight, style.paddingBottom, style.paddingTop][side];
  return parseFloat(value) || 0;
});

// The AudioContexts emscripten's OpenAL made (AL.contexts): a browser keeps one suspended until
// the page is touched, and this page suspends them while it is hidden.
EM_JS(void, cupmatch_audio_running, (int running), {
  if (typeof AL === "undefined" || !AL.contexts) return;
  for (var id in AL.contexts) {
    var audio = AL.contexts[id] && AL.contexts[id].audioCtx;
    if (!audio) continue;
    if (running && audio.state === "suspended") audio.resume();
    if (!running && audio.state === "running") audio.suspend();
  }
});
class WebWindow final : public Window {
 public:
  WebWindow(std::string canvas, EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context, std::function<void(bool)> onVisibility)
      : _canvas(std::move(canvas)), _context(context), _onVisibility(std::move(onVisibility)) {
    const char* target = _canvas.c_str();
    emscripten_set_touchstart_callback(target, this, true, &WebWindow::OnTouch);
    emscripten_set_touchend_callback(target, this, true, &WebWindow::OnTouch);
    emscripten_set_touchcancel_callback(target, this, true, &WebWindow::OnTouch);
    emscripten_set_mousedown_callback(target, this, true, &WebWindow::OnMouse);
    // A release anywhere ends the press, even off the canvas.
    emscripten_set_mouseup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, true, &WebWindow::OnMouse);
    emscripten_set_resize_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, true, &WebWindow::OnResize);
    emscripten_set_visibilitychange_callback(this, true, &WebWindow::OnVisibilityChange);
    EmscriptenVisibilityChangeEvent visibility{};
    if (emscripten_get_visibility_status(&visibility) == EMSCRIPTEN_RESULT_SUCCESS) _hidden = visibility.hidden != 0;
    FitCanvas();
  }

  ~WebWindow() override {
    const char* target = _canvas.c_str();
    emscripten_set_touchstart_callback(target, nullptr, true, nullptr);
    emscripten_set_touchend_callback(target, nullptr, true, nullptr);
    emscripten_set_touchcancel_callback(target, nullptr, true, nullptr);
    emscripten_set_mousedown_callback(target, nullptr, true, nullptr);
    emscripten_set_mouseup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, true, nullptr);
    emscripten_set_resize_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, true, nullptr);
    emscripten_set_visibilitychange_callback(nullptr, true, nullptr);
    emscripten_webgl_destroy_context(_context);
  }
  WebWindow(const WebWindow&) = delete;
  WebWindow& operator=(const WebWindow&) = delete;

  glm::ivec2 DrawableSize() const override { return _size; }

  void PollEvents(std::vector<WindowEvent>& out) override {
    // A phone turned round, or a zoom, changes the pixel ratio without always resizing the page.
    if (FitCanvas()) _pending.push_back(Plain(WindowEvent::Kind::Resized));
    out.insert(out.end(), _pending.begin(), _pending.end());
    _pending.clear();
  }

  // The browser calls the frame callback; nothing here ever blocks.
  void WaitForEvent(double) override {}
  // The browser shows the canvas when the frame callback returns.
  void Present() override {}
  bool Visible() const override { return !_hidden; }
  ScreenInsets SafeInsets() const override { return _insets; }

 private:
  static WindowEvent Plain(WindowEvent::Kind kind) {
    WindowEvent e;
    e.kind = kind;
    return e;
  }

  // The canvas's backing store matches its CSS size times the pixel ratio: sharp on any screen.
  bool FitCanvas() {
    double cssWidth = 0.0;
    double cssHeight = 0.0;
    emscripten_get_element_css_size(_canvas.c_str(), &cssWidth, &cssHeight);
    const double ratio = std::max(emscripten_get_device_pixel_ratio(), 0.25);
    _css = glm::dvec2(std::max(cssWidth, 1.0), std::max(cssHeight, 1.0));
    const glm::ivec2 size(std::max(1, static_cast<int>(std::lround(_css.x * ratio))),
                          std::max(1, static_cast<int>(std::lround(_css.y * ratio))));
    if (size == _size) return false;
    _size = size;
    emscripten_set_canvas_element_size(_canvas.c_str(), size.x, size.y);
    ReadSafeArea();
    return true;
  }

  // The canvas fills the page, so the page's insets are the canvas's, scaled to its pixels. A
  // phone turned round changes them, and resizes the page as it does.
  void ReadSafeArea() {
    const glm::dvec2 scale = glm::dvec2(_size) / _css;
    _insets.left = static_cast<float>(cupmatch_safe_inset(0) * scale.x);
    _insets.right = static_cast<float>(cupmatch_safe_inset(1) * scale.x);
    _insets.bottom = static_cast<float>(cupmatch_safe_inset(2) * scale.y);
    _insets.top = static_cast<float>(cupmatch_safe_inset(3) * scale.y);
  }

  // CSS pixels from the canvas's top left to drawable pixels from its bottom left.
  glm::vec2 ToDrawable(double x, double y) const {
    const glm::dvec2 scale = glm::dvec2(_size) / _css;
    return {static_cast<float>(x * scale.x), static_cast<float>(static_cast<double>(_size.y) - y * scale.y)};
  }

  // In the touch's own handler, where the browser lets a page start its sound.
  void Touched() {
    _touched = true;
    if (!_hidden) cupmatch_audio_running(1);
  }

  void Push(WindowEvent::Kind kind, glm::vec2 position, std::int64_t pointer) {
    WindowEvent e;
    e.kind = kind;
    e.position = position;
    e.pointer = pointer;
    _pending.push_back(e);
  }

  // Handled, so the browser adds no mouse press of its own to a touch: one press per tap.
  static EM_BOOL OnTouch(int type, const EmscriptenTouchEvent* event, void* self) {
    auto& window = *static_cast<WebWindow*>(self);
    // A cancelled touch (a scroll or a gesture the browser took over) presses no button.
    const auto kind = type == EMSCRIPTEN_EVENT_TOUCHSTART    ? WindowEvent::Kind::PointerDown
                      : type == EMSCRIPTEN_EVENT_TOUCHCANCEL ? WindowEvent::Kind::PointerCancel
                                                             : WindowEvent::Kind::PointerUp;
    if (type == EMSCRIPTEN_EVENT_TOUCHSTART) window.Touched();
    for (int i = 0; i < event->numTouches; ++i) {
      const EmscriptenTouchPoint& touch = event->touches[i];
      if (!touch.isChanged) continue;
      window.Push(kind, window.ToDrawable(static_cast<double>(touch.targetX), static_cast<double>(touch.targetY)),
                  static_cast<std::int64_t>(touch.identifier));
    }
    return EM_TRUE;
  }

  static EM_BOOL OnMouse(int type, const EmscriptenMouseEvent* event, void* self) {
    auto& window = *static_cast<WebWindow*>(self);
    if (event->button != 0) return EM_FALSE;
    if (type == EMSCRIPTEN_EVENT_MOUSEDOWN) {
      window.Touched();
      window.Push(WindowEvent::Kind::PointerDown,
                  window.ToDrawable(static_cast<double>(event->targetX), static_cast<double>(event->targetY)), kMouse);
    } else {
      // Heard on the whole window, so it comes in the page's coordinates.
      const char* canvas = window._canvas.c_str();
      window.Push(WindowEvent::Kind::PointerUp,
                  window.ToDrawable(static_cast<double>(event->clientX) - cupmatch_canvas_left(canvas),
                                    static_cast<double>(event->clientY) - cupmatch_canvas_top(canvas)),
                  kMouse);
    }
    return EM_TRUE;
  }

  static EM_BOOL OnResize(int, const EmscriptenUiEvent*, void* self) {
    auto& window = *static_cast<WebWindow*>(self);
    if (window.FitCanvas()) window._pending.push_back(Plain(WindowEvent::Kind::Resized));
    else window.ReadSafeArea();
    return EM_FALSE;
  }

  static EM_BOOL OnVisibilityChange(int, const EmscriptenVisibilityChangeEvent* event, void* self) {
    auto& window = *static_cast<WebWindow*>(self);
    const bool hidden = event->hidden != 0;
    if (hidden == window._hidden) return EM_FALSE;
    window._hidden = hidden;
    // Silent while hidden; back on show, once a touch has let it start.
    if (hidden || window._touched) cupmatch_audio_running(hidden ? 0 : 1);
    window._pending.push_back(Plain(hidden ? WindowEvent::Kind::Hidden : WindowEvent::Kind::Shown));
    if (window._onVisibility) window._onVisibility(!hidden);
    return EM_FALSE;
  }

  std::string _canvas;
  EMSCRIPTEN_WEBGL_CONTEXT_HANDLE _context;
  std::function<void(bool)> _onVisibility;
  glm::ivec2 _size{0};
  glm::dvec2 _css{1.0};
  ScreenInsets _insets;
  std::vector<WindowEvent> _pending;
  bool _hidden = false;
  bool _touched = false;
};

EM_JS(int, cupmatch_can_vibrate, (), { return typeof navigator !== "undefined" && "vibrate" in navigator ? 1 : 0; });
EM_JS(void, cupmatch_vibrate, (int milliseconds), {
  try {
    navigator.vibrate(milliseconds);
  } catch (e) {
  }
});
// A blow: a long buzz, a gap, and a second one, so it is told apart from a touch's.
EM_JS(void, cupmatch_vibrate_heavy, (), {
  try {
    navigator.vibrate([60, 40, 90]);
  } catch (e) {
  }
});

class WebHaptics final : public Haptics {
 public:
  // Asked once, at construction; Play relies on the stored answer.
  WebHaptics() : _available(cupmatch_can_vibrate() != 0) {}

  void Play(HapticType type) override {
    if (_available) {
      if (type == HapticType::HeavyImpact) {
        cupmatch_vibrate_heavy();
      } else {
        // A light impact: the shortest buzz a phone makes felt.
        cupmatch_vibrate(15);
      }
      return;
    }
    if (!_told) Log::Info("The browser cannot vibrate: haptics are off.");
    _told = true;
  }

 private:
  bool _available;
  bool _told = false;
};

}  // namespace

WebWindowResult OpenWebWindow(const std::string& canvas, std::function<void(bool visible)> onVisibility) {
  EmscriptenWebGLContextAttributes attributes;
  emscripten_webgl_init_context_attributes(&attributes);
  attributes.majorVersion = 2;
  attributes.minorVersion = 0;
  // The renderer multisamples and keeps its own depth in a framebuffer of its own.
  attributes.antialias = EM_FALSE;
  attributes.depth = EM_FALSE;
  attributes.stencil = EM_FALSE;
  attributes.alpha = EM_FALSE;
  attributes.powerPreference = EM_WEBGL_POWER_PREFERENCE_HIGH_PERFORMANCE;
  // The renderer draws with WebGL2's own calls alone. Turning every extension the browser offers
  // on, as emscripten does by default, costs the start some 20 ms of asking for each.
  attributes.enableExtensionsByDefault = EM_FALSE;
  WebWindowResult result;
  const EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context = emscripten_webgl_create_context(canvas.c_str(), &attributes);
  if (context <= 0) {
    result.error = "this browser gives the page no WebGL2 context";
    return result;
  }
  if (emscripten_webgl_make_context_current(context) != EMSCRIPTEN_RESULT_SUCCESS) {
    emscripten_webgl_destroy_context(context);
    result.error = "the WebGL2 context cannot be made current";
    return result;
  }
  result.window = std::make_unique<WebWindow>(canvas, context, std::move(onVisibility));
  return result;
}

std::unique_ptr<Haptics> MakeWebHaptics() { return std::make_unique<WebHaptics>(); }

}  // namespace engine
