/*
 * Carries out the few actions on a ball and undoes them when the pool hands it out again. Creation
 * lists the ball in the registry and records its kinematic flag, collider state and scale; pool
 * reuse writes those back. A recycled ball stays in the registry until it is destroyed.
 */
#include "level/ball_behaviour.h"

#include <algorithm>

#include "platform/core/game_object.h"
#include "platform/core/object_pool.h"
#include "platform/core/registry.h"
#include "platform/core/transform.h"

const std::vector<BallBehaviour*>& BallBehaviour::All() { return engine::Registry<BallBehaviour>::All(); }

void BallBehaviour::OnDestroy() { engine::Registry<BallBehaviour>::Remove(this); }

void BallBehaviour::Dispose() { engine::ObjectPool::Instance().Recycle(GetGameObject()); }

void BallBehaviour::SetKinematic() {
  if (engine::RigidBody* body = _rigidbody.Get()) body->SetKinematic(true);
}

void BallBehaviour::DisableBall() {
  if (engine::Collider* collider = _collider.Get()) collider->SetEnabled(false);
  GetGameObject().SetActive(false);
}

void BallBehaviour::Shoot(float force) {
  if (engine::RigidBody* body = _rigidbody.Get())
    body->AddForce(GetTransform().Forward() * force, engine::ForceMode::VelocityChange);
}

void BallBehaviour::OnCreate() {
  engine::Registry<BallBehaviour>::Add(this);
  if (const engine::RigidBody* body = _rigidbody.Get()) _templateKinematic = body->IsKinematic();
  if (const engine::Collider* collider = _collider.Get()) _templateColliderEnabled = collider->Enabled();
  // The launcher shrinks its balls to zero scale once a level has a result, so reuse needs this
  // value to bring the size back.
  _templateScale = GetTransform().LocalScale();
}

void BallBehaviour::OnPoolReuse(const engine::PoolRemap& remap) {
  // The earlier holder may have frozen, switched off or shrunk this ball.
  _cupsHolding = 0;
  // Remapped before the code below reads them, so the resets reach the parts these references now
  // name.
  _collider = remap(_collider);
  _rigidbody = remap(_rigidbody);
  if (engine::RigidBody* body = _rigidbody.Get()) {
    body->SetKinematic(_templateKinematic);
    body->SetVelocity(glm::vec3(0.0f));
    body->SetAngularVelocity(glm::vec3(0.0f));
  }
  if (engine::Collider* collider = _collider.Get()) collider->SetEnabled(_templateColliderEnabled);
  GetTransform().SetLocalScale(_templateScale);
}
