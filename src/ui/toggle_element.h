#pragma once
// An on/off switch: the background's colour and the handle's side show the state, and each
// accepted click reports the new value.
#include <functional>

#include <glm/glm.hpp>

#include "platform/core/event.h"
#include "platform/ui/ui_widgets.h"
#include "ui/missing_widgets.h"

enum class ToggleState { Active = 1, Deactive = 2 };

// Listeners are bound by the authored UI.
class ToggleValueChanged : public engine::BoundEvent<bool> {};

class ToggleElement final : public engine::Component {
 public:
  ToggleValueChanged OnToggleValueChanged;

  // The click handler; a click while the last one still animates is dropped.
  void OnToggleClicked();
  // Shows the state for `isEnabled` without reporting it.
  void Initialize(bool isEnabled);

  ToggleState State() const { return _state; }
  bool IsInAnimation() const { return _isInAnimation; }

  template <class Visit>
  void Reflect(Visit&& visit) {
    visit("_toggleBackground", _toggleBackground);
    visit("_toggleHandle", _toggleHandle);
    visit("_toggleActiveColor", _toggleActiveColor);
    visit("_toggleDeactiveColor", _toggleDeactiveColor);
    visit("OnToggleValueChanged", OnToggleValueChanged);
  }

 private:
  static constexpr float kAnimationDuration = 0.15f;
  static constexpr float kHandleOffset = 30.0f;

  void AnimateBackground();
  void MoveHandle(std::function<void()> onComplete);

  engine::Ref<engine::Image> _toggleBackground;
  engine::Ref<engine::Image> _toggleHandle;
  glm::vec4 _toggleActiveColor{1.0f};
  glm::vec4 _toggleDeactiveColor{1.0f};
  bool _isInAnimation = false;
  // Not authored: every switch starts on, whatever it looks like.
  ToggleState _state = ToggleState::Active;
  MissingWidgets _missing;
};
