#include "level/cup_behaviour.h"

#include "level/asset_controller.h"
#include "platform/core/easing.h"
#include "platform/core/game_object.h"
#include "platform/core/game_time.h"
#include "platform/core/log.h"

namespace {

constexpr float kPunchLeg = 0.08f;
constexpr float kMarkPop = 0.18f;
constexpr float kMarkHold = 0.6f;
constexpr float kMarkFade = 0.15f;

}  // namespace

void CupBehaviour::Initialize() {
  if (engine::Renderer* renderer = _renderer.Get()) {
    renderer->SetMaterial(AssetController::Instance().DefaultCupMaterial);
    if (!_hasRestMesh) {
      _restMesh = renderer->Mesh();
      _hasRestMesh = true;
    }
  }
  if (engine::Collider* trigger = _trigger.Get()) trigger->SetEnabled(true);
  for (const auto* mark : {&_rightMark, &_wrongMark})
    if (engine::GameObject* object = mark->Get()) object->SetActive(false);
}

void CupBehaviour::Punch() {
  engine::Renderer* renderer = _renderer.Get();
  if (renderer == nullptr || _punch <= 0.0f) return;
  if (!_hasRestMesh) {
    _restMesh = renderer->Mesh();
    _hasRestMesh = true;
  }
  // Played by the cup itself, not a tween: a tween of a callback allocates, and a ball drops into
  // a cup many times in a level.
  _punchTime = 0.0f;
  _punching = true;
}

void CupBehaviour::OnUpdate() {
  if (!_punching) return;
  engine::Renderer* renderer = _renderer.Get();
  if (renderer == nullptr) {
    _punching = false;
    return;
  }
  // Out and back, eased the same way both legs; about the cup's foot, so it stays standing.
  _punchTime += engine::Time::DeltaTime();
  const float legs = _punchTime / kPunchLeg;
  float phase = 0.0f;
  if (legs >= 2.0f)
    _punching = false;
  else
    phase = engine::EvaluateEase(engine::Ease::OutQuad, legs < 1.0f ? legs : 2.0f - legs);
  engine::MeshShape mesh = _restMesh;
  const float scale = 1.0f + _punch * phase;
  mesh.size *= scale;
  mesh.center *= scale;
  renderer->SetMesh(mesh);
}

void CupBehaviour::ShowMark(bool right) {
  _markTween.Kill();
  if (engine::GameObject* shown = _shownMark.Get()) {
    shown->GetTransform().SetLocalScale(_markScale);
    shown->SetActive(false);
  }
  _shownMark = nullptr;
  engine::GameObject* mark = right ? _rightMark.Get() : _wrongMark.Get();
  if (mark == nullptr) return;
  _shownMark = mark;
  _markScale = mark->GetTransform().LocalScale();
  mark->SetActive(true);
  engine::Transform& transform = mark->GetTransform();
  transform.SetLocalScale(_markScale * 0.01f);
  const engine::Ref<engine::GameObject> shown(mark);
  _markTween = engine::Tweens::Scale(transform, _markScale, kMarkPop)
                   .SetEase(engine::Ease::OutBack)
                   .OnComplete([this, shown] {
                     if (shown.Get() == nullptr) return;
                     _markTween = engine::Tweens::Scale(shown->GetTransform(), _markScale * 0.01f, kMarkFade)
                                      .SetDelay(kMarkHold)
                                      .SetEase(engine::Ease::InQuad)
                                      .OnComplete([this, shown] {
                                        if (engine::GameObject* object = shown.Get()) {
                                          object->GetTransform().SetLocalScale(_markScale);
                                          object->SetActive(false);
                                        }
                                        _shownMark = nullptr;
                                      });
                   });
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
  Punch();
  if (_wantedColor != BallColor::None) ShowMark(ball->BallColor == _wantedColor);
  // Also when the entering ball is the current one: it bounced back in. A ball switched off for
  // another goes back to the pool once no cup holds it, so that a long level's cups do not keep
  // taking balls out of it.
  BallBehaviour* previous = _currentBall.Get();
  if (previous != nullptr) {
    previous->DisableBall();
    // Another cup may hold it too; the last to let it go sends it back.
    if (previous != ball && previous->LetGoByCup() == 0 &&
        engine::ObjectPool::Instance().IsHandedOut(previous->GetGameObject()))
      previous->Dispose();
  }
  if (previous != ball) ball->HeldByCup();
  _currentBall = ball;
  BallDropped.Raise(*this, *ball);
}
