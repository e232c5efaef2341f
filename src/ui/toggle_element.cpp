/*
 * A click and Initialize both set the state first, then play the same background and handle tweens
 * towards it. A click also raises the change event before the tweens start, and further clicks are
 * locked out until the handle's tween completes.
 */
#include "ui/toggle_element.h"

#include "platform/core/tween.h"

// The switches live on the settings popup, which stops game time: they animate on real time.

void ToggleElement::OnToggleClicked() {
  if (_isInAnimation) return;
  // Set before the event is raised, so a listener that clicks this switch again from its callback
  // is dropped.
  _isInAnimation = true;
  if (_state == ToggleState::Deactive) {
    _state = ToggleState::Active;
    OnToggleValueChanged.Invoke(true);
  } else {
    _state = ToggleState::Deactive;
    OnToggleValueChanged.Invoke(false);
  }
  AnimateBackground();
  engine::Ref<ToggleElement> self(this);
  MoveHandle([self] {
    if (ToggleElement* toggle = self.Get()) toggle->_isInAnimation = false;
  });
}

void ToggleElement::Initialize(bool isEnabled) {
  _state = isEnabled ? ToggleState::Active : ToggleState::Deactive;
  AnimateBackground();
  engine::Ref<ToggleElement> self(this);
  MoveHandle([self] {
    if (ToggleElement* toggle = self.Get()) toggle->_isInAnimation = false;
  });
}

void ToggleElement::AnimateBackground() {
  engine::Image* background = _missing.Get(_toggleBackground, *this, "_toggleBackground");
  if (background == nullptr) return;
  const glm::vec4& color = _state == ToggleState::Active ? _toggleActiveColor : _toggleDeactiveColor;
  engine::UiTweens::Color(*background, color, kAnimationDuration).SetEase(engine::Ease::Linear).SetUnscaled();
}

// The target is absolute, x = 30 for on and x = -30 for off, so a handle already on the right side
// stays there.
void ToggleElement::MoveHandle(std::function<void()> onComplete) {
  const float x = _state == ToggleState::Active ? kHandleOffset : -kHandleOffset;
  if (engine::Image* handle = _missing.Get(_toggleHandle, *this, "_toggleHandle")) {
    engine::Tweens::LocalMoveX(handle->GetTransform(), x, kAnimationDuration).SetUnscaled().OnComplete(std::move(onComplete));
    // The callback has been moved into the handle's tween, so the fallback below must not use it
    // too.
    return;
  }
  // No handle to move: the switch still waits out its animation before it takes a click again.
  engine::Tweens::To([] { return 0.0f; }, [](float) {}, 1.0f, kAnimationDuration, this)
      .SetUnscaled()
      .OnComplete(std::move(onComplete));
}
