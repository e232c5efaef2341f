#pragma once
// A cup: takes the colour of the last ball that entered it and reports the ball to its row.
#include "level/ball_behaviour.h"
#include "platform/core/component.h"
#include "platform/core/event.h"
#include "platform/physics/physics.h"
#include "platform/render/rendering.h"

class CupBehaviour final : public engine::Component {
 public:
  engine::Event<CupBehaviour&, BallBehaviour&> BallDropped;

  // Looks empty and takes balls from now on.
  void Initialize();
  void Dispose() {}

  const engine::Collider* Trigger() const { return _trigger.Get(); }
  const BallBehaviour* CurrentBall() const { return _currentBall.Get(); }

  template <class Visit>
  void Reflect(Visit&& visit) {
    visit("_trigger", _trigger);
    visit("_renderer", _renderer);
    visit("_glowParticle", _glowParticle);
  }

 protected:
  void OnTriggerEnter(engine::Collider& other) override;

 private:
  engine::Ref<engine::Collider> _trigger;
  engine::Ref<engine::Renderer> _renderer;
  engine::Ref<engine::ParticleSystem> _glowParticle;
  engine::Ref<BallBehaviour> _currentBall;
};
