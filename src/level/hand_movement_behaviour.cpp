#include "level/hand_movement_behaviour.h"

#include "level/level_behaviour.h"
#include "platform/core/input.h"

void HandMovementBehaviour::Initialize() {
  _canMoveHands = false;
  LevelBehaviour::LevelCompleted.Subscribe<&HandMovementBehaviour::OnLevelCompleted>(this);
}

void HandMovementBehaviour::StartMovement() { _canMoveHands = true; }

void HandMovementBehaviour::Dispose() {
  LevelBehaviour::LevelCompleted.Unsubscribe<&HandMovementBehaviour::OnLevelCompleted>(this);
}

void HandMovementBehaviour::OnLevelCompleted(bool /*isSuccess*/) { _canMoveHands = false; }

void HandMovementBehaviour::OnUpdate() {
  if (!_canMoveHands || !engine::Input::PrimaryPressedThisFrame()) return;
  // A movement killed before completing would otherwise keep its side busy for good.
  if (!_rightHandmovementTween.IsActive())
    if (engine::Transform* target = _rightHandTarget.Get()) _rightHandmovementTween = Swing(*target, kRightHandX, true);
  if (!_leftHandmovementTween.IsActive())
    if (engine::Transform* target = _leftHandTarget.Get()) _leftHandmovementTween = Swing(*target, kLeftHandX, false);
}

engine::TweenHandle HandMovementBehaviour::Swing(engine::Transform& target, float x, bool right) {
  engine::TweenHandle tween = engine::Tweens::LocalMoveX(target, x, kLegDuration);
  tween.SetLoops(2, engine::LoopType::Yoyo);
  // The hands may go before their targets do.
  tween.OnComplete([self = engine::Ref<HandMovementBehaviour>(this), right, id = tween.Id()] {
    HandMovementBehaviour* hands = self.Get();
    if (hands == nullptr) return;
    engine::TweenHandle& slot = right ? hands->_rightHandmovementTween : hands->_leftHandmovementTween;
    if (slot.Id() == id) slot = {};
  });
  return tween;
}
