#pragma once
// A player for the headless game. It looks only at what is on screen: the balls (where they are
// and how they move), the character, and the panel that is shown; it acts only as a player can,
// by tapping the screen and pressing the shown panel's button.
#include <cstdint>

#include <glm/glm.hpp>

#include "platform/component.h"

class AutoplayBot final : public engine::Component {
 public:
  // How long before a ball would reach the character the bot taps: the hands need about half
  // their 0.5 s leg to swing out.
  float TapLead = 0.3f;
  // How close a ball must pass the character to count as coming at it.
  float DangerRadius = 1.2f;
  // A player takes a moment before pressing a button.
  float ButtonDelay = 0.5f;

  int Taps() const { return _taps; }
  int ButtonPresses() const { return _presses; }

 protected:
  void OnUpdate() override;

 private:
  bool PressShownButton();
  bool BallComingAtCharacter(const glm::vec3& character) const;
  void Tap();

  double _panelShownAt = -1.0;
  double _lastTapAt = -10.0;
  int _taps = 0;
  int _presses = 0;
};
