#include "level/cup_behaviour.h"

#include "level/asset_controller.h"
#include "platform/core/game_object.h"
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
  _punchTween.Kill();
  _punchPhase = 0.0f;
  const engine::Ref<engine::Renderer> drawn(renderer);
  // Grows about the cup's foot, so it stays standing on its place.
  _punchTween = engine::Tweens::To([this] { return _punchPhase; },
                                   [this, drawn](float phase) {
                                     _punchPhase = phase;
                                     engine::Renderer* r = drawn.Get();
                                     if (r == nullptr) return;
                                     engine::MeshShape mesh = _restMesh;
                                     const float scale = 1.0f + _punch * phase;
                                     mesh.size *= scale;
                                     mesh.center *= scale;
                                     r->SetMesh(mesh);
                                   },
                                   1.0f, kPunchLeg, this)
                    .SetEase(engine::Ease::OutQuad)
                    .SetLoops(2, engine::LoopType::Yoyo);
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
  // Also when the entering ball is the current one: it bounced back in.
  if (BallBehaviour* previous = _currentBall.Get()) previous->DisableBall();
  _currentBall = ball;
  BallDropped.Raise(*this, *ball);
}
