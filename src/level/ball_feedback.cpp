/*
 * Shows ball hits and balls leaving play by reacting to two physics events. A contact between a
 * ball and a collider under this object plays the spark and starts a squash, which the update
 * eases out over the following frames. The update also notes where each active ball was last on
 * screen, and the leave-play handler falls back on that note when the ball is already out of
 * sight. Creation subscribes both handlers and destruction removes them.
 */
#include "level/ball_feedback.h"

#include <algorithm>

#include "level/ball_behaviour.h"
#include "platform/core/game_object.h"
#include "platform/core/game_time.h"
#include "platform/core/input.h"
#include "platform/core/transform.h"
#include "platform/engine/engine.h"

namespace {

// Inside the screen, short of its edges by about a puff's radius, so that a puff at the last
// such point shows whole.
bool OnScreen(const engine::Camera& camera, const glm::vec3& world) {
  const auto screen = camera.WorldToScreenPoint(world);
  if (!screen) return false;
  // On a 1080 by 1920 screen the margin is 64.8 pixels, so x counts from 64.8 to 1015.2.
  const float margin = 0.06f * std::min(engine::Screen::Width(), engine::Screen::Height());
  return screen->x >= margin && screen->y >= margin && screen->x <= engine::Screen::Width() - margin &&
         screen->y <= engine::Screen::Height() - margin;
}

}  // namespace

void BallFeedback::OnCreate() {
  if (const engine::ParticleSystem* spark = _spark.Get()) {
    // The starting values are kept because each hit scales from them; scaling the spark's current
    // size would compound from hit to hit.
    _sparkSize = spark->Size();
    _sparkCount = spark->Count();
  }
  auto& physics = engine::Engine::Current().Physics();
  physics.ContactBegan.Subscribe<&BallFeedback::OnContact>(this);
  physics.BodyLeftPlay.Subscribe<&BallFeedback::OnBodyLeftPlay>(this);
}

void BallFeedback::OnDestroy() {
  // A squash cut short here would otherwise leave the bat flattened.
  if (engine::Renderer* look = _squashed.Get()) look->SetMesh(_restMesh);
  auto& physics = engine::Engine::Current().Physics();
  physics.ContactBegan.Unsubscribe<&BallFeedback::OnContact>(this);
  physics.BodyLeftPlay.Unsubscribe<&BallFeedback::OnBodyLeftPlay>(this);
}

void BallFeedback::OnContact(const engine::Contact& contact) {
  engine::Collider* a = contact.a.Get();
  engine::Collider* b = contact.b.Get();
  if (a == nullptr || b == nullptr || !GetGameObject().ActiveInHierarchy()) return;
  const engine::Transform& own = GetTransform();
  // Either side of the pair may be the ball, so both orders are tried; only a collider under this
  // object counts as the bat.
  engine::Collider* bat = nullptr;
  if (b->GetGameObject().GetComponent<BallBehaviour>() != nullptr && a->GetTransform().IsChildOf(own)) bat = a;
  if (a->GetGameObject().GetComponent<BallBehaviour>() != nullptr && b->GetTransform().IsChildOf(own)) bat = b;
  if (bat == nullptr) return;
  // An impulse of 1 gives 0.5: the spark then plays at 0.9 of its size, and a count of 10 becomes
  // 7.
  _strength = std::clamp(contact.impulse / kHardHit, 0.0f, 1.0f);
  if (engine::ParticleSystem* spark = _spark.Get()) {
    spark->GetTransform().SetPosition(contact.point);
    if (_sparkSize > 0.0f) spark->SetSize(_sparkSize * (0.6f + 0.6f * _strength));
    if (_sparkCount > 0) spark->SetCount(std::max(1, static_cast<int>(static_cast<float>(_sparkCount) * (0.5f + 0.5f * _strength))));
    spark->Play();
  }
  // The bat's drawn mesh is squashed, not its transform: the collider keeps its size, so the
  // squash never reaches the simulation. A bat drawn from its collider has no mesh to squash.
  engine::Renderer* look = bat->GetGameObject().GetComponent<engine::Renderer>();
  if (look == nullptr || (look != _squashed.Get() && look->Mesh().kind == engine::MeshKind::Auto)) return;
  if (engine::Renderer* earlier = _squashed.Get(); earlier != nullptr && earlier != look) earlier->SetMesh(_restMesh);
  // The rest mesh is taken only when the bat changes: on a second hit during a squash the current
  // mesh is already flattened, and storing it would make that permanent.
  if (_squashed.Get() != look) {
    _squashed = engine::Ref<engine::Renderer>(look);
    _restMesh = look->Mesh();
  }
  _squashedAt = engine::Time::Now();
}

void BallFeedback::OnUpdate() {
  if (engine::Renderer* look = _squashed.Get()) {
    const float t = static_cast<float>(engine::Time::Now() - _squashedAt) / kSquashSeconds;
    engine::MeshShape mesh = _restMesh;
    if (t >= 1.0f) {
      // Only the reference is dropped; look still gets the unscaled rest mesh below.
      _squashed = {};
    } else {
      // Flattened across the bat's face at once, then back.
      const float punch = 0.45f * (0.4f + 0.6f * _strength) * (1.0f - t) * (1.0f - t);
      // At strength 1 the punch starts at 0.45, which makes x 0.55 and y and z 1.225 of rest;
      // halfway through it is down to 0.1125.
      mesh.size *= glm::vec3(1.0f - punch, 1.0f + 0.5f * punch, 1.0f + 0.5f * punch);
    }
    look->SetMesh(mesh);
  }
  const engine::Camera* camera = engine::Camera::Main();
  const auto& balls = BallBehaviour::All();
  if (_seen.size() < balls.size()) _seen.resize(balls.size());
  for (std::size_t i = 0; i < balls.size(); ++i) {
    const BallBehaviour* ball = balls[i];
    // Destroying a ball moves later ones to other places in the list, so an entry counts only
    // while its pointer matches.
    if (_seen[i].ball != ball) _seen[i] = Seen{};
    if (camera == nullptr || !ball->GetGameObject().ActiveInHierarchy()) continue;
    const glm::vec3 here = ball->GetTransform().Position();
    if (OnScreen(*camera, here)) _seen[i] = Seen{ball, here};
  }
}

void BallFeedback::OnBodyLeftPlay(engine::RigidBody& body) {
  const auto* ball = body.GetGameObject().GetComponent<BallBehaviour>();
  engine::ParticleSystem* puff = _puff.Get();
  if (ball == nullptr || puff == nullptr || !GetGameObject().ActiveInHierarchy()) return;
  const engine::Camera* camera = engine::Camera::Main();
  const glm::vec3 here = body.GetTransform().Position();
  glm::vec3 where = here;
  if (camera == nullptr || !OnScreen(*camera, here)) {
    const auto& balls = BallBehaviour::All();
    const auto found = std::find(balls.begin(), balls.end(), ball);
    const auto index = static_cast<std::size_t>(found - balls.begin());
    // Never seen: nothing to show where.
    if (found == balls.end() || index >= _seen.size() || _seen[index].ball != ball) return;
    where = _seen[index].position;
  }
  puff->GetTransform().SetPosition(where);
  if (const auto* look = ball->GetGameObject().GetComponent<engine::Renderer>(); look != nullptr && look->GetMaterial())
    puff->SetColor(look->GetMaterial()->color);
  puff->Play();
}
