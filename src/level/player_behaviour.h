#pragma once
// The character: hangs on two ropes, swings its hands, and collapses when a ball reaches it.
#include "level/hand_movement_behaviour.h"
#include "platform/core/component.h"
#include "platform/core/event.h"
#include "platform/physics/physics.h"
#include "platform/rig/rig.h"

class PlayerBehaviour final : public engine::Component {
 public:
  static inline engine::StaticEvent<> PlayerDied;
  // The authored effects of a hit (a camera shake, a flash), run as it collapses.
  engine::BoundEvent<> OnHit;
  // The authored celebration of a win (confetti), run at the winning ball.
  engine::BoundEvent<> OnWin;

  // Prepares the hands and shortens both ropes.
  void Initialize();
  void StartLevel();
  void Dispose();
  // Collapses the character and lets go of both ropes.
  void Ragdoll();
  // The level is won.
  void Celebrate() { OnWin.Invoke(); }

  HandMovementBehaviour* Hands() const { return _handMovement.Get(); }

  template <class Visit>
  void Reflect(Visit&& visit) {
    visit("_handMovement", _handMovement);
    visit("_leftrope", _leftrope);
    visit("_rightRope", _rightRope);
    visit("_rightRopeHandle", _rightRopeHandle);
    visit("_leftRopeHandle", _leftRopeHandle);
    visit("_ragdollSwitcher", _ragdollSwitcher);
    visit("OnHit", OnHit);
    visit("OnWin", OnWin);
  }

 protected:
  void OnTriggerEnter(engine::Collider& other) override;

 private:
  void ShortenRope(engine::Rope* rope, const char* side);
  // Tips the collapsing body over.
  void Knock();

  engine::Ref<HandMovementBehaviour> _handMovement;
  engine::Ref<engine::Rope> _leftrope;
  engine::Ref<engine::Rope> _rightRope;
  engine::Ref<engine::ParticleAttachment> _rightRopeHandle;
  engine::Ref<engine::ParticleAttachment> _leftRopeHandle;
  engine::Ref<engine::RagdollSwitcher> _ragdollSwitcher;
};
