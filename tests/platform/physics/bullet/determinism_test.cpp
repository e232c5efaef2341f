// The same seed, content and input replay bit for bit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "platform/physics/bullet/bullet_physics.h"
#include "platform/engine/engine.h"
#include "platform/core/random.h"
#include "platform/rig/rig.h"

namespace {

using engine::Collider;
using engine::GameObject;
using engine::RigidBody;

// Adds no RigidBody; callers that want a moving or kinematic object add one themselves, while the
// floor and the cups go without. The position is in world space even under a parent: the leg is
// given y 0.85 beneath a torso at 1.5. An engine must exist first, since the object is created
// without naming one.
GameObject& Solid(const char* name, const glm::vec3& position, engine::ColliderShape shape, engine::Transform* parent = nullptr) {
  GameObject& object = engine::CreateObject(name, parent);
  object.GetTransform().SetPosition(position);
  object.AddComponent<Collider>()->SetShape(std::move(shape));
  return object;
}

// Balls shot at random from two launchers into cups, a body hanging from two ropes that is let
// go halfway, a two-limb ragdoll switched on, and an IK arm batting across.
std::vector<float> RunScene(std::uint64_t seed, int frames) {
  engine::EngineSettings settings;
  settings.logToStderr = false;
  // The seed is the one setting that differs between runs; every other number in the scene is
  // fixed or follows from the frame index.
  settings.randomSeed = seed;
  engine::Engine engine(settings);
  engine.Physics().SetBackend(std::make_unique<engine::BulletPhysicsBackend>());
  std::vector<GameObject*> watched;

  Solid("floor", {0, -0.5f, 0}, engine::BoxShape{{10, 0.5f, 10}});
  for (int i = 0; i < 3; ++i) {
    engine::CompoundShape walls;
    walls.children.push_back({engine::BoxShape{{0.3f, 0.03f, 0.3f}}, {0, 0.03f, 0}});
    for (float side : {-0.3f, 0.3f}) {
      walls.children.push_back({engine::BoxShape{{0.03f, 0.3f, 0.3f}}, {side, 0.3f, 0}});
      walls.children.push_back({engine::BoxShape{{0.3f, 0.3f, 0.03f}}, {0, 0.3f, side}});
    }
    GameObject& cup = Solid("cup", {-1.0f + static_cast<float>(i), 0, 1.0f}, walls);
    // Fills the cup's hollow from the top of its base to the rim: 0.33 - 0.27 = 0.06 and 0.33 +
    // 0.27 = 0.60. Sideways it reaches 0.25, short of the walls' inner faces at 0.27.
    GameObject& inside = Solid("inside", {-1.0f + static_cast<float>(i), 0.33f, 1.0f}, engine::BoxShape{{0.25f, 0.27f, 0.25f}}, &cup.GetTransform());
    inside.GetComponent<Collider>()->SetTrigger(true);
  }
  for (int i = 0; i < 3; ++i) {
    GameObject& board = Solid("board ball", {-0.5f + 0.5f * static_cast<float>(i), 2.5f, 2.0f}, engine::SphereShape{0.1f});
    board.AddComponent<RigidBody>()->SetKinematic(true);
  }

  GameObject& weight = Solid("weight", {0, 1.5f, -1.0f}, engine::BoxShape{{0.3f, 0.1f, 0.1f}});
  weight.AddComponent<RigidBody>()->SetMass(3.0f);
  watched.push_back(&weight);
  std::vector<engine::ParticleAttachment*> handles;
  for (float x : {-1.0f, 1.0f}) {
    GameObject& anchor = engine::CreateObject("anchor");
    anchor.GetTransform().SetPosition({0.4f * x, 3.0f, -1.0f});
    GameObject& hook = engine::CreateObject("hook", &weight.GetTransform());
    hook.GetTransform().SetLocalPosition({0.25f * x, 0.1f, 0});
    auto* rope = engine::CreateObject("rope").AddComponent<engine::Rope>();
    // Slightly longer than the gap, so the ropes start slack: each hook is 0.15 across and 1.4
    // below its anchor, about 1.41 away. The weight drops a little before they pull.
    rope->SetRestLength(1.5f);
    auto* top = rope->GetGameObject().AddComponent<engine::ParticleAttachment>();
    top->SetRope(rope);
    top->SetTarget(&anchor.GetTransform());
    top->SetParticles({0});
    auto* bottom = engine::CreateObject("handle").AddComponent<engine::ParticleAttachment>();
    bottom->SetRope(rope);
    bottom->SetTarget(&hook.GetTransform());
    // Only the lower ends are kept for release; the upper ones stay on their anchors.
    handles.push_back(bottom);
  }

  GameObject& torso = Solid("torso", {2.0f, 1.5f, 0}, engine::CapsuleShape{0.15f, 0.6f, 1});
  torso.AddComponent<RigidBody>();
  GameObject& leg = Solid("leg", {2.0f, 0.85f, 0}, engine::CapsuleShape{0.08f, 0.6f, 1}, &torso.GetTransform());
  leg.AddComponent<RigidBody>();
  auto* ragdoll = torso.AddComponent<engine::RagdollSwitcher>();
  ragdoll->SetLimbs({&torso, &leg});
  engine::RagdollJoint knee;
  knee.parent = &torso;
  knee.child = &leg;
  knee.pivot = {0, -0.32f, 0};
  knee.axis = {1, 0, 0};
  ragdoll->SetJoints({knee});
  watched.push_back(&torso);
  watched.push_back(&leg);

  GameObject& shoulder = engine::CreateObject("shoulder");
  shoulder.GetTransform().SetPosition({-2.0f, 1.0f, 0});
  GameObject& elbow = engine::CreateObject("elbow", &shoulder.GetTransform());
  elbow.GetTransform().SetLocalPosition({0.4f, 0, 0});
  // World x -1.2 puts the hand 0.4 beyond the elbow at -1.6, so the arm's full reach is 0.8.
  GameObject& hand = Solid("hand", {-1.2f, 1.0f, 0}, engine::BoxShape{{0.05f, 0.2f, 0.2f}}, &elbow.GetTransform());
  hand.AddComponent<RigidBody>()->SetKinematic(true);
  GameObject& target = engine::CreateObject("target");
  auto* arm = shoulder.AddComponent<engine::IKChain>();
  arm->SetJoints({&shoulder.GetTransform(), &elbow.GetTransform(), &hand.GetTransform()});
  arm->SetTarget(&target.GetTransform());
  watched.push_back(&elbow);
  watched.push_back(&hand);

  engine::SteppedClock clock(engine);
  std::vector<float> trace;
  for (int frame = 0; frame < frames; ++frame) {
    // A ball enters at frames 0, 20, 40 and so on, 12 in a run of 240. Each takes two random
    // draws, position first and then sideways push; another draw in between, or a changed order,
    // would shift all later ones.
    if (frame % 20 == 0) {
      GameObject& ball = Solid("ball", {engine::Random::Range(-1.0f, 1.0f), 2.0f, -0.5f}, engine::SphereShape{0.08f});
      auto* body = ball.AddComponent<RigidBody>();
      body->SetBounciness(0.4f);
      body->AddForce(glm::vec3(engine::Random::Range(-1.0f, 1.0f), 1.0f, 1.0f) * 2.5f, engine::ForceMode::VelocityChange);
      watched.push_back(&ball);
    }
    // Stays within reach: at most 0.6 along x and 0.5 along z from the shoulder, about 0.78
    // against 0.8. It moves before the step, so the arm chases this frame's target.
    target.GetTransform().SetPosition({-1.4f, 1.0f, std::sin(static_cast<float>(frame) * 0.1f) * 0.5f});
    // Both switches act on an exact frame, so a run needs more than 150 frames to cover the
    // ragdoll and the release of the ropes.
    if (frame == 90) ragdoll->SetRagdoll(true);
    if (frame == 150)
      for (auto* h : handles) h->SetEnabled(false);
    clock.AdvanceFrames(1);
    for (GameObject* object : watched) {
      const glm::vec3 p = object->GetTransform().Position();
      const glm::quat q = object->GetTransform().Rotation();
      // Seven floats per watched object, taken after the step. Five objects are watched from the
      // start and balls join as they appear, so the first frame adds 42 floats. The length depends
      // on the frame count, not on the seed.
      trace.insert(trace.end(), {p.x, p.y, p.z, q.w, q.x, q.y, q.z});
    }
  }
  return trace;
}

TEST(PhysicsDeterminismTest, TwoRunsWithOneSeedAreIdenticalFrameByFrame) {
  const int frames = 240;
  // Each call builds and tears down its own engine, so only the floats outlive it.
  const std::vector<float> first = RunScene(42, frames);
  const std::vector<float> second = RunScene(42, frames);
  // Must hold before the comparison below, which reads first.size() floats from both buffers.
  ASSERT_EQ(first.size(), second.size());
  // Compares bytes, not values: even 0.0 against -0.0 would count as a difference, and no
  // tolerance hides a small drift.
  EXPECT_EQ(std::memcmp(first.data(), second.data(), first.size() * sizeof(float)), 0);
  // The trace does follow the simulation: another seed shoots elsewhere.
  const std::vector<float> other = RunScene(43, frames);
  ASSERT_EQ(first.size(), other.size());
  EXPECT_NE(std::memcmp(first.data(), other.data(), first.size() * sizeof(float)), 0);
}

}  // namespace
