#pragma once
// What a player sees of a ball beside its flight: a spark where a bat meets it and a squash of
// that bat, both stronger for a harder hit, and a puff where the ball was last seen when it
// leaves play. It only shows: nothing here touches the simulation.
#include <vector>

#include <glm/glm.hpp>

#include "platform/core/component.h"
#include "platform/physics/physics.h"
#include "platform/render/rendering.h"

class BallBehaviour;

class BallFeedback final : public engine::Component {
 public:
  // A hit with this impulse (newton-seconds) or more shows at full strength.
  static constexpr float kHardHit = 2.0f;
  static constexpr float kSquashSeconds = 0.2f;

  template <class Visit>
  void Reflect(Visit&& visit) {
    visit("_spark", _spark);
    visit("_puff", _puff);
  }

  // How hard the last bat contact was, 0 to 1.
  float LastHitStrength() const { return _strength; }

 protected:
  void OnCreate() override;
  void OnUpdate() override;
  void OnDestroy() override;

 private:
  void OnContact(const engine::Contact& contact);
  void OnBodyLeftPlay(engine::RigidBody& body);

  engine::Ref<engine::ParticleSystem> _spark;
  engine::Ref<engine::ParticleSystem> _puff;
  float _sparkSize = 0.0f;
  int _sparkCount = 0;
  // The squash under way: the bat's renderer, the mesh it had, and when and how hard.
  engine::Ref<engine::Renderer> _squashed;
  engine::MeshShape _restMesh;
  double _squashedAt = -1.0;
  float _strength = 0.0f;
  // Where each ball (by its place in BallBehaviour::All) was last seen on the screen.
  struct Seen {
    const BallBehaviour* ball = nullptr;
    glm::vec3 position{0.0f};
  };
  std::vector<Seen> _seen;
};
