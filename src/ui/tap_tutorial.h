#pragma once
// The tap hint: a pulsing hand that presses every 0.4 s, a flash at the bottom of each press and
// a pulsing text, shown while the tutorial is not completed. The first press hides it for good.
#include "platform/core/game_object.h"
#include "platform/core/tween.h"
#include "platform/ui/ui_widgets.h"
#include "ui/missing_widgets.h"

class TapTutorial final : public engine::Component {
 public:
  // One press of the hand; repeated by the invocation of the same name.
  void HandPressOneShot();

  template <class Visit>
  void Reflect(Visit&& visit) {
    visit("_container", _container);
    visit("_handImage", _handImage);
    visit("_pressIndicator", _pressIndicator);
    visit("_tutorialText", _tutorialText);
  }

 protected:
  void OnEnable() override;
  void OnDisable() override;
  void OnUpdate() override;

 private:
  engine::Ref<engine::GameObject> _container;
  engine::Ref<engine::Image> _handImage;
  engine::Ref<engine::Image> _pressIndicator;
  engine::Ref<engine::Text> _tutorialText;
  engine::TweenHandle _textTween;
  MissingWidgets _missing;
};
