/*
 * Two flags drive the hold: `_held` latches on the first ball and is not cleared here, while
 * `_holding` marks a slowdown that Release has yet to undo.
 */
#include "level/slowmo_toggler.h"

#include "level/ball_behaviour.h"
#include "level/player_behaviour.h"
#include "platform/core/game_object.h"
#include "platform/core/game_time.h"
#include "platform/core/input.h"

namespace {

constexpr float kSlowTimeScale = 0.25f;
constexpr float kNormalTimeScale = 1.0f;

}  // namespace

void SlowmoToggler::Slowmo(bool slowmo) { engine::Time::SetTimeScale(slowmo ? kSlowTimeScale : kNormalTimeScale); }

void SlowmoToggler::OnCreate() {
  _hit = PlayerBehaviour::PlayerDied.SubscribeScoped([this] { Release(); });
}

void SlowmoToggler::OnUpdate() {
  // The press that answers the slowed ball: the hands swing at normal speed.
  if (_holding && engine::Input::PrimaryPressedThisFrame()) Release();
}

void SlowmoToggler::OnTriggerEnter(engine::Collider& other) {
  if (!_holdFirstBall || _held || other.GetGameObject().GetComponentInParent<BallBehaviour>() == nullptr) return;
  _held = true;
  _holding = true;
  Slowmo(true);
}

void SlowmoToggler::OnDisable() { Release(); }

void SlowmoToggler::OnDestroy() { Release(); }

void SlowmoToggler::Release() {
  // A press, a hit and a disable can follow one another; only the first restores the speed. A time
  // scale set by calling Slowmo directly is left alone.
  if (!_holding) return;
  _holding = false;
  Slowmo(false);
}
