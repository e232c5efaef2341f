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
  Swung.Raise();
  // A movement killed before completing would otherwise keep its side busy for good.
  if (!_rightHandmovementTween.IsActive())
    if (engine::Transform* target = _rightHandTarget.Get()) _rightHandmovementTween = Swing(*target, kRightHandX);
  if (!_leftHandmovementTween.IsActive())
    if (engine::Transform* target = _leftHandTarget.Get()) _leftHandmovementTween = Swing(*target, kLeftHandX);
}

engine::TweenHandle HandMovementBehaviour::Swing(engine::Transform& target, float x) {
  engine::TweenHandle tween = engine::Tweens::LocalMoveX(target, x, kLegDuration);
  tween.SetLoops(2, engine::LoopType::Yoyo);
  // The hands may go before their targets do. The tween's id says whose it was: two words, held
  // inside the callback without an allocation on every tap.
  tween.OnComplete([self = engine::Ref<HandMovementBehaviour>(this), id = tween.Id()] {
    HandMovementBehaviour* hands = self.Get();
    if (hands == nullptr) return;
    for (engine::TweenHandle* slot : {&hands->_rightHandmovementTween, &hands->_leftHandmovementTween})
      if (slot->Id() == id) *slot = {};
  });
  return tween;
}
