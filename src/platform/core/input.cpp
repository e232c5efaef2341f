#include "platform/core/input.h"

#include "platform/core/engine.h"

namespace engine {

void InputState::QueuePress(const glm::vec2& position) { _pending.push_back({true, position}); }
void InputState::QueueRelease() {
  // Where the pointer was last put: a tap's release must not take its press back to the old spot.
  _pending.push_back({false, _pending.empty() ? _position : _pending.back().position});
}

void InputState::BeginFrame() {
  _pressedThisFrame = false;
  for (const auto& p : _pending) {
    _position = p.position;
    if (p.press) {
      // A press only begins when the button was up; holding it down is one press.
      if (!_held) _pressedThisFrame = true;
      _held = true;
    } else {
      _held = false;
    }
  }
  _pending.clear();
}

bool Input::PrimaryPressedThisFrame() { return Engine::Current().Input().PrimaryPressedThisFrame(); }
bool Input::PrimaryHeld() { return Engine::Current().Input().PrimaryHeld(); }
glm::vec2 Input::PointerPosition() { return Engine::Current().Input().PointerPosition(); }

float Screen::Width() { return Engine::Current().Settings().screenWidth; }
float Screen::Height() { return Engine::Current().Settings().screenHeight; }

}  // namespace engine
