#pragma once
// Switches the whole game between normal speed and a quarter of it.
//
// Set to hold the first ball, it also does so by itself: the first ball that enters the trigger
// on its own object slows the game down, and it runs at normal speed again at the next press of
// the screen, when the character is hit, or when the toggler goes (with its level). A new player
// sees the moment to tap and has time for it.
#include "platform/core/component.h"
#include "platform/core/event.h"

class SlowmoToggler final : public engine::Component {
 public:
  void Slowmo(bool slowmo);

  // Whether the hold is under way: slowed by the first ball and not yet let go.
  bool Holding() const { return _holding; }

  template <class Visit>
  void Reflect(Visit&& visit) {
    visit("_holdFirstBall", _holdFirstBall);
  }

 protected:
  void OnCreate() override;
  void OnUpdate() override;
  void OnTriggerEnter(engine::Collider& other) override;
  void OnDisable() override;
  void OnDestroy() override;

 private:
  void Release();

  bool _holdFirstBall = false;
  bool _held = false;     // the first ball has come: the hold happens once
  bool _holding = false;
  engine::ScopedSubscription _hit;
};
