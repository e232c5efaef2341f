#pragma once
// A press on this object opens the game-over panel as a win or a loss; the level plays on.
#include "platform/core/component.h"

class ClickObject final : public engine::Component {
 public:
  bool isSuccess = false;

  template <class Visit>
  void Reflect(Visit&& visit) {
    visit("isSuccess", isSuccess);
  }

 protected:
  void OnPointerDown() override;
};
