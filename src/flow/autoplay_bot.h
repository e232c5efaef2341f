#pragma once
// A player for the headless game. It looks only at what is on screen: the balls (where they are
// and how they move), the character, and the panel that is shown; it acts only as a player can,
// by tapping the screen, pressing the shown panel's button, and pressing a click target in a
// scene that has one.
#include <cstdint>

#include <glm/glm.hpp>

#include "platform/core/component.h"
#include "platform/core/transform.h"

namespace engine {
class Engine;
}

// A tap on the screen, as a player's finger makes it: pressed and let go, counted next frame.
void TapScreen(engine::Engine& engine);

class AutoplayBot final : public engine::Component {
 public:
  // How long before a ball reaches the hands the bot taps: the bats cross the lanes early in
  // their swing, so a late tap meets the ball while the hand is fastest.
  float TapLead = 0.08f;
  // How far in front of the character its hands are held.
  float HandReach = 1.0f;
  // How close to the character's axis a ball must pass to count as coming at it.
  float DangerRadius = 1.2f;
  // Off, the bot lets every ball through and only presses buttons and click targets.
  bool Tapping = true;
  // The spread of a person's tap moments, in milliseconds; 0 for a perfect player.
  float TapJitterMs = 40.0f;
  // A player takes a moment before pressing a button.
  float ButtonDelay = 0.5f;

  int Taps() const { return _taps; }
  int ButtonPresses() const { return _presses; }
  int ClickPresses() const { return _clicks; }

 protected:
  void OnUpdate() override;

 private:
  bool PressShownButton();
  bool PressClickTarget();
  bool BallComingAtCharacter(const engine::Transform& character) const;
  void Tap();

  double _panelShownAt = -1.0;
  // When the game was first seen in play since the last panel, and whether a click target has
  // been pressed since.
  double _playSeenAt = -1.0;
  bool _clickPressed = false;
  double _lastTapAt = -10.0;
  int _taps = 0;
  int _presses = 0;
  int _clicks = 0;
};
