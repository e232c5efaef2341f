#include "level/cup_behaviour.h"

#include "level/asset_controller.h"
#include "platform/core/game_object.h"
#include "platform/core/log.h"

void CupBehaviour::Initialize() {
  if (engine::Renderer* renderer = _renderer.Get()) renderer->SetMaterial(AssetController::Instance().DefaultCupMaterial);
  if (engine::Collider* trigger = _trigger.Get()) trigger->SetEnabled(true);
}

void CupBehaviour::OnTriggerEnter(engine::Collider& other) {
  BallBehaviour* ball = other.GetGameObject().GetComponentInParent<BallBehaviour>();
  if (ball == nullptr) {
    engine::Log::Error("Something dropped into the cup that is not a ball.");
    return;
  }
  const engine::MaterialPtr* material = AssetController::Instance().ColorMatPairs.TryGet(ball->BallColor);
  if (material == nullptr) {
    // Valid content has a material for every ball colour; leave the cup as it was.
    engine::Log::Error("Cup '" + GetGameObject().Name() + "' has no material for a " + ToString(ball->BallColor) +
                       " ball.");
    return;
  }
  if (engine::Renderer* renderer = _renderer.Get()) renderer->SetMaterial(*material);
  if (engine::ParticleSystem* glow = _glowParticle.Get()) glow->Play();
  // Also when the entering ball is the current one: it bounced back in.
  if (BallBehaviour* previous = _currentBall.Get()) previous->DisableBall();
  _currentBall = ball;
  BallDropped.Raise(*this, *ball);
}
