#pragma once
// A cup: takes the colour of the last ball that entered it and reports the ball to its row. It
// bursts, bounces and shows whether the ball was the colour the level wants of it.
#include "level/ball_behaviour.h"
#include "platform/core/component.h"
#include "platform/core/event.h"
#include "platform/core/tween.h"
#include "platform/physics/physics.h"
#include "platform/render/rendering.h"

class CupBehaviour final : public engine::Component {
 public:
  engine::Event<CupBehaviour&, BallBehaviour&> BallDropped;

  // Looks empty and takes balls from now on.
  void Initialize();
  void Dispose() {}
  // The colour the level's goal asks of this cup; None shows no mark.
  void SetWantedColor(BallColor color) { _wantedColor = color; }
  BallColor WantedColor() const { return _wantedColor; }

  const engine::Collider* Trigger() const { return _trigger.Get(); }
  const BallBehaviour* CurrentBall() const { return _currentBall.Get(); }

  template <class Visit>
  void Reflect(Visit&& visit) {
    visit("_trigger", _trigger);
    visit("_renderer", _renderer);
    visit("_glowParticle", _glowParticle);
    visit("_punch", _punch);
    visit("_rightMark", _rightMark);
    visit("_wrongMark", _wrongMark);
  }

 protected:
  void OnTriggerEnter(engine::Collider& other) override;
  void OnUpdate() override;

 private:
  engine::Ref<engine::Collider> _trigger;
  engine::Ref<engine::Renderer> _renderer;
  engine::Ref<engine::ParticleSystem> _glowParticle;
  engine::Ref<BallBehaviour> _currentBall;

  void Punch();
  void ShowMark(bool right);

  // How much bigger the cup's look grows at a ball, and back: only what is drawn, never the
  // colliders, so a bounce changes no ball's path.
  float _punch = 0.25f;
  // Shown for a moment over the cup: a ball of the wanted colour, or of another.
  engine::Ref<engine::GameObject> _rightMark;
  engine::Ref<engine::GameObject> _wrongMark;

  BallColor _wantedColor = BallColor::None;
  engine::MeshShape _restMesh;
  bool _hasRestMesh = false;
  float _punchTime = 0.0f;
  bool _punching = false;
  engine::TweenHandle _markTween;
  engine::Ref<engine::GameObject> _shownMark;
  glm::vec3 _markScale{1.0f};
};
