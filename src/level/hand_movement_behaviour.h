#pragma once
// The character's hands: each tap swings both hand targets out and back while the level plays.
#include "platform/core/component.h"
#include "platform/rig/rig.h"
#include "platform/core/transform.h"
#include "platform/core/tween.h"

class HandMovementBehaviour final : public engine::Component {
 public:
  // Hands stay still until StartMovement; listens for the level's result.
  void Initialize();
  void StartMovement();
  // Stops listening; a running movement plays out.
  void Dispose();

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
  engine::TweenHandle Swing(engine::Transform& target, float x, bool right);

  // Held for the IK solver; this behaviour only moves the targets.
  engine::Ref<engine::IKChain> _rightHand;
  engine::Ref<engine::IKChain> _leftHand;
  engine::Ref<engine::Transform> _rightHandTarget;
  engine::Ref<engine::Transform> _leftHandTarget;
  engine::TweenHandle _rightHandmovementTween;
  engine::TweenHandle _leftHandmovementTween;
  bool _canMoveHands = false;
};
