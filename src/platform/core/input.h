#pragma once
// Pointer input. A backend (a window, the headless bot, a test) feeds presses into InputState
// before each frame; game code asks whether the primary button was pressed during this frame.
#include <cstdint>
#include <vector>

#include <glm/glm.hpp>

namespace engine {

// One change of the pointer, as it enters the input state.
struct PointerEvent {
  // Cancel ends a press that the platform took away (a touch the browser cancelled): it is let
  // go, but it taps nothing and clicks no button.
  enum class Kind : std::uint8_t { Press, Release, Move, Cancel };
  Kind kind = Kind::Press;
  glm::vec2 position{0.0f};  // screen pixels, origin bottom left

  bool operator==(const PointerEvent&) const = default;
};

// Sees every frame's pointer events as the frame takes them, whoever queued them.
class InputObserver {
 public:
  virtual ~InputObserver() = default;
  virtual void FrameInput(const std::vector<PointerEvent>& events) = 0;
};

class InputState {
 public:
  // Room for a frame's taps: queuing one in play takes nothing from the heap.
  InputState() { _pending.reserve(16); }
  // Queues a press of the primary button at a screen position (pixels, origin bottom left); it
  // counts on the next frame.
  void QueuePress(const glm::vec2& position);
  void QueueRelease();
  void QueueCancel();
  // Moves the pointer without a press, from the next frame on, unless a press or release is
  // queued already.
  void SetPointerPosition(const glm::vec2& position);
  void Queue(const PointerEvent& event);

  bool PrimaryPressedThisFrame() const { return _pressedThisFrame; }
  // The UI took this frame's press: nothing else sees it.
  void TakePress() { _pressedThisFrame = false; }
  bool PrimaryHeld() const { return _held; }
  // The press that ended last was cancelled rather than let go.
  bool PressCancelled() const { return _cancelled; }
  glm::vec2 PointerPosition() const { return _position; }

  // The input phase: the frame sees what was queued since the last one.
  void BeginFrame();

  // Null to stop observing. The observer must outlive its registration.
  void SetObserver(InputObserver* observer) { _observer = observer; }

 private:
  // Where the pointer is once everything queued so far has been taken.
  glm::vec2 LatestPosition() const { return _pending.empty() ? _position : _pending.back().position; }

  std::vector<PointerEvent> _pending;
  bool _pressedThisFrame = false;
  bool _held = false;
  bool _cancelled = false;
  glm::vec2 _position{0.0f};
  InputObserver* _observer = nullptr;
};

// Sees each frame's pointer before the scene and the components do (the UI).
class PointerHandler {
 public:
  virtual ~PointerHandler() = default;
  virtual void Handle(InputState& input) = 0;
};

// Feeds input into the input state at the start of every frame; what it queues counts in that
// frame.
class InputSource {
 public:
  virtual ~InputSource() = default;
  virtual void Poll(InputState& state) = 0;
};

class Input {
 public:
  // True only on the frame on which a press of the primary button began.
  static bool PrimaryPressedThisFrame();
  static bool PrimaryHeld();
  static glm::vec2 PointerPosition();
};

// How far in from each edge of the screen, in pixels, the UI keeps its widgets: a phone's notch,
// rounded corners and home bar lie outside.
struct ScreenInsets {
  float left = 0.0f;
  float right = 0.0f;
  float bottom = 0.0f;
  float top = 0.0f;
  bool operator==(const ScreenInsets&) const = default;
};

// Screen size in pixels: a setting when headless, the window's size otherwise.
class Screen {
 public:
  static float Width();
  static float Height();
  static ScreenInsets SafeInsets();
};

}  // namespace engine
