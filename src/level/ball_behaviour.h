#pragma once
// A ball: its colour and the few things done to it (shoot, freeze, switch off, send back to the
// pool). Instances come from the object pool and may be handed out again.
#include <cstddef>
#include <vector>

#include <glm/glm.hpp>

#include "level/level_data.h"
#include "platform/core/component.h"
#include "platform/core/object_pool.h"
#include "platform/physics/physics.h"

class BallBehaviour final : public engine::Component {
 public:
  ::BallColor BallColor = ::BallColor::None;

  void Initialize() {}
  // Back to the object pool (destroyed there when its template is not pooled).
  void Dispose();
  void SetKinematic();
  // The ball stays a spawned instance until something recycles it.
  void DisableBall();
  // A velocity change along the ball's own forward vector, whatever its mass.
  void Shoot(float force);
  // The cups that hold this ball as their current one: a ball that entered two cups stays out
  // of the pool until both have let it go, so that no shot is a ball a cup may still switch off.
  void HeldByCup() { ++_cupsHolding; }
  // The cups that hold it still.
  int LetGoByCup() { return _cupsHolding > 0 ? --_cupsHolding : 0; }

  // Every ball made and not yet destroyed, in the order they were made (the scene's order),
  // active or not: for readers that would otherwise search the scene every frame.
  static const std::vector<BallBehaviour*>& All();

  const engine::Collider* GetCollider() const { return _collider.Get(); }
  const engine::RigidBody* GetRigidBody() const { return _rigidbody.Get(); }

  template <class Visit>
  void Reflect(Visit&& visit) {
    visit("_collider", _collider);
    visit("_rigidbody", _rigidbody);
    visit("BallColor", BallColor);
  }

 protected:
  void OnCreate() override;
  void OnDestroy() override;
  void OnPoolReuse(const engine::PoolRemap& remap) override;

 private:
  engine::Ref<engine::Collider> _collider;
  engine::Ref<engine::RigidBody> _rigidbody;

  // The template's state, which a reused ball is brought back to.
  bool _templateKinematic = false;
  bool _templateColliderEnabled = true;
  glm::vec3 _templateScale{1.0f};
  int _cupsHolding = 0;
};
