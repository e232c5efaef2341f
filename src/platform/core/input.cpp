#include "platform/core/input.h"

namespace engine {

void InputState::QueuePress(const glm::vec2& position) { Queue({PointerEvent::Kind::Press, position}); }
// Where the pointer was last put: a tap's release must not take its press back to the old spot.
void InputState::QueueRelease() { Queue({PointerEvent::Kind::Release, LatestPosition()}); }
void InputState::QueueCancel() { Queue({PointerEvent::Kind::Cancel, LatestPosition()}); }
void InputState::SetPointerPosition(const glm::vec2& position) {
  // A press queued for this frame keeps its point: the frame casts it where it went down.
  if (_pending.empty()) Queue({PointerEvent::Kind::Move, position});
}
void InputState::Queue(const PointerEvent& event) { _pending.push_back(event); }

void InputState::BeginFrame() {
  _pressedThisFrame = false;
  for (const PointerEvent& e : _pending) {
    _position = e.position;
    switch (e.kind) {
      case PointerEvent::Kind::Press:
        // A press only begins when the button was up; holding it down is one press.
        if (!_held) _pressedThisFrame = true;
        _held = true;
        _cancelled = false;
        break;
      case PointerEvent::Kind::Release: _held = false; break;
      case PointerEvent::Kind::Cancel:
        _held = false;
        _cancelled = true;
        break;
      case PointerEvent::Kind::Move: break;
    }
  }
  if (_observer != nullptr) _observer->FrameInput(_pending);
  _pending.clear();
}

}  // namespace engine
