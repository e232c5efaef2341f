#include "level/player_behaviour.h"

#include <algorithm>
#include <limits>
#include <string>

#include "level/ball_behaviour.h"
#include "level/cup_behaviour.h"
#include "platform/core/current_engine.h"
#include "platform/core/game_object.h"
#include "platform/core/scene.h"
#include "platform/core/log.h"

namespace {

constexpr float kRopeShortening = 5.0f;
// How fast a hit tips the body over: without it the body lands on its feet and balances there.
constexpr float kKnockSpin = 2.5f;
// The forward share of the fall's direction: about 30 degrees off the sideways line.
constexpr float kKnockTowardCamera = 0.58f;

}  // namespace

void PlayerBehaviour::Initialize() {
  if (HandMovementBehaviour* hands = _handMovement.Get())
    hands->Initialize();
  else
    engine::Log::Error("Character '" + GetGameObject().Name() + "' has no hand movement.");
  ShortenRope(_leftrope.Get(), "left");
  ShortenRope(_rightRope.Get(), "right");
}

void PlayerBehaviour::ShortenRope(engine::Rope* rope, const char* side) {
  engine::RopeCursor* cursor = rope != nullptr ? rope->GetComponent<engine::RopeCursor>() : nullptr;
  if (cursor == nullptr) {
    engine::Log::Error("Character '" + GetGameObject().Name() + "' has no " + side + " rope with a rope cursor.");
    return;
  }
  // The change is relative to the rope's own rest length: 12 is asked to become 7.
  cursor->ChangeLength(rope->RestLength() - kRopeShortening);
}

void PlayerBehaviour::StartLevel() {
  if (HandMovementBehaviour* hands = _handMovement.Get()) hands->StartMovement();
}

void PlayerBehaviour::Dispose() {
  if (HandMovementBehaviour* hands = _handMovement.Get()) hands->Dispose();
}

void PlayerBehaviour::Ragdoll() {
  if (engine::RagdollSwitcher* ragdoll = _ragdollSwitcher.Get()) ragdoll->SetRagdoll(true);
  if (engine::ParticleAttachment* handle = _rightRopeHandle.Get()) handle->SetEnabled(false);
  if (engine::ParticleAttachment* handle = _leftRopeHandle.Get()) handle->SetEnabled(false);
}

void PlayerBehaviour::Knock() {
  engine::RigidBody* body = GetComponent<engine::RigidBody>();
  if (body == nullptr) return;
  // Sideways, across the screen and toward the wider gap between the cups beside it: fallen
  // backwards, away from the raised camera, the body shrank to a blob under its head.
  const float x = GetTransform().Position().x;
  float left = std::numeric_limits<float>::infinity();
  float right = left;
  for (const CupBehaviour* cup : engine::CurrentScene().FindObjectsOfType<CupBehaviour>()) {
    const float dx = cup->GetTransform().Position().x - x;
    if (dx >= 0.0f)
      right = std::min(right, dx);
    else
      left = std::min(left, -dx);
  }
  // The camera looks down -z, so +x is the screen's right. A little toward the camera as well,
  // so that the body clears the cups standing level with it and lies in front of them.
  const float towardRight = right >= left ? 1.0f : -1.0f;
  const glm::vec3 fall = glm::normalize(glm::vec3(towardRight, 0.0f, kKnockTowardCamera));
  body->SetAngularVelocity(kKnockSpin * glm::cross(glm::vec3(0.0f, 1.0f, 0.0f), fall));
}

void PlayerBehaviour::OnTriggerEnter(engine::Collider& other) {
  if (other.GetGameObject().GetComponentInParent<BallBehaviour>() == nullptr) return;
  engine::Log::Info("Player hit by ball");
  Ragdoll();
  Knock();
  OnHit.Invoke();
  PlayerDied.Raise();
}
