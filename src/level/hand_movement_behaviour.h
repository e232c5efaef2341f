#pragma once
// The character's hands: each tap swings both hand targets out and back while the level plays.
#include "platform/core/component.h"
#include "platform/core/event.h"
#include "platform/rig/rig.h"
#include "platform/core/transform.h"
#include "platform/core/tween.h"

class HandMovementBehaviour final : public engine::Component {
 public:
  // Each tap moves the right target to local x 3 and the left to -3, and back, over two legs.
  static constexpr float kRightHandX = 3.0f;
  static constexpr float kLeftHandX = -3.0f;
  static constexpr float kLegDuration = 0.5f;
  // A tap that swings the hands.
  static inline engine::StaticEvent<> Swung;

  // Hands stay still until StartMovement; listens for the level's result.
  void Initialize();
  void StartMovement();
  // Stops listening; a running movement plays out.
  void Dispose();

  // The rig as a player sees it move.
  engine::IKChain* RightHand() const { return _rightHand.Get(); }
  engine::IKChain* LeftHand() const { return _leftHand.Get(); }
  engine::Transform* RightHandTarget() const { return _rightHandTarget.Get(); }
  engine::Transform* LeftHandTarget() const { return _leftHandTarget.Get(); }
  bool CanMoveHands() const { return _canMoveHands; }

  template <class Visit>
  void Reflect(Visit&& visit) {
    visit("_rightHand", _rightHand);
    visit("_leftHand", _leftHand);
    visit("_rightHandTarget", _rightHandTarget);
    visit("_leftHandTarget", _leftHandTarget);
  }

 protected:
  void OnUpdate() override;

 private:
  void OnLevelCompleted(bool isSuccess);
  engine::TweenHandle Swing(engine::Transform& target, float x);

  // Held for the IK solver; this behaviour only moves the targets.
  engine::Ref<engine::IKChain> _rightHand;
  engine::Ref<engine::IKChain> _leftHand;
  engine::Ref<engine::Transform> _rightHandTarget;
  engine::Ref<engine::Transform> _leftHandTarget;
  engine::TweenHandle _rightHandmovementTween;
  engine::TweenHandle _leftHandmovementTween;
  bool _canMoveHands = false;
};
