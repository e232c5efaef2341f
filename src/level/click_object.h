#pragma once
// A press on this object opens the game-over panel as a win or a loss; the level plays on.
#include <vector>

#include "platform/core/component.h"

class ClickObject final : public engine::Component {
 public:
  bool isSuccess = false;

  template <class Visit>
  void Reflect(Visit&& visit) {
    visit("isSuccess", isSuccess);
  }

  // Every click target created and not yet destroyed, in creation order, shown or not.
  static const std::vector<ClickObject*>& All();

 protected:
  void OnCreate() override;
  void OnDestroy() override;
  void OnPointerDown() override;
};
