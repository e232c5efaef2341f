#pragma once
// Pointer input. A backend (a window, the headless bot, a test) feeds presses into InputState
// before each frame; game code asks whether the primary button was pressed during this frame.
#include <vector>

#include <glm/glm.hpp>

namespace engine {

class InputState {
 public:
  // Queues a press of the primary button at a screen position (pixels, origin bottom left); it
  // counts on the next frame.
  void QueuePress(const glm::vec2& position);
  void QueueRelease();
  void SetPointerPosition(const glm::vec2& position) { _position = position; }

  bool PrimaryPressedThisFrame() const { return _pressedThisFrame; }
  // The UI took this frame's press: nothing else sees it.
  void TakePress() { _pressedThisFrame = false; }
  bool PrimaryHeld() const { return _held; }
  glm::vec2 PointerPosition() const { return _position; }

  // The input phase: the frame sees what was queued since the last one.
  void BeginFrame();

 private:
  struct Pending {
    bool press;
    glm::vec2 position;
  };
  std::vector<Pending> _pending;
  bool _pressedThisFrame = false;
  bool _held = false;
  glm::vec2 _position{0.0f};
};

// Sees each frame's pointer before the scene and the components do (the UI).
class PointerHandler {
 public:
  virtual ~PointerHandler() = default;
  virtual void Handle(InputState& input) = 0;
};

// Feeds real devices into the input state at the start of every frame.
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

// Screen size in pixels: a setting when headless, the window's size otherwise.
class Screen {
 public:
  static float Width();
  static float Height();
};

}  // namespace engine
