// One engine frame of a level-sized scene on the Bullet backend, beside a bare Bullet world
// stepping the same bodies with the same substeps. Run: build/bench/cupmatch_bench
// --benchmark_filter=Physics; the comparison reports both figures and their ratio.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include "bare_bullet_world.h"
#include "platform/physics/bullet/bullet_physics.h"
#include "platform/engine/engine.h"
#include "platform/physics/rope_simulation.h"
#include "platform/rig/rig.h"

namespace {

using engine::Collider;
using engine::GameObject;
using engine::RigidBody;

constexpr float kStep = 1.0f / 60.0f;
constexpr int kSubsteps = 4;
constexpr int kBalls = 10;
constexpr int kCups = 5;
constexpr int kLaunchers = 4;

// The scene, described once and built twice: through components, and straight into Bullet.
struct Box {
  glm::vec3 center, half;
};
struct Limb {
  glm::vec3 offset;  // from the character's root
  float radius, height;
};

const Limb kLimbs[] = {
    {{0, 0.3f, 0}, 0.15f, 0.6f},     {{0, -0.1f, 0}, 0.14f, 0.3f},   {{0, 0.75f, 0}, 0.12f, 0.24f},
    {{-0.3f, 0.45f, 0}, 0.06f, 0.35f}, {{0.3f, 0.45f, 0}, 0.06f, 0.35f}, {{-0.6f, 0.45f, 0}, 0.05f, 0.3f},
    {{0.6f, 0.45f, 0}, 0.05f, 0.3f},   {{-0.1f, -0.5f, 0}, 0.08f, 0.45f}, {{0.1f, -0.5f, 0}, 0.08f, 0.45f},
    {{-0.1f, -0.95f, 0}, 0.07f, 0.45f}, {{0.1f, -0.95f, 0}, 0.07f, 0.45f},
};
const glm::vec3 kCharacter(0.0f, 2.5f, -1.0f);
// Each rope hangs from an anchor above the character to a hand (limbs 3 and 4).
constexpr int kHandLimbs[2] = {3, 4};
constexpr float kRopeLength = 1.8f;
glm::vec3 RopeAnchor(int side) { return kCharacter + glm::vec3(side == 0 ? -0.4f : 0.4f, 2.0f, 0); }

glm::vec3 CupPosition(int i) { return {-2.0f + static_cast<float>(i), 0.0f, 1.0f}; }
glm::vec3 BoardPosition(int i) { return {-1.0f + 0.5f * static_cast<float>(i), 4.0f, -2.0f}; }
glm::vec3 LauncherPosition(int i) { return {i % 2 == 0 ? -3.0f : 3.0f, 1.5f + 0.5f * static_cast<float>(i / 2), -0.5f}; }
glm::vec3 LaunchVelocity(int i) { return {i % 2 == 0 ? 3.0f : -3.0f, 3.0f, 1.0f}; }
// The standing character sways; the balls are shot again when they have landed.
glm::vec3 CharacterAt(int frame) { return kCharacter + glm::vec3(0.2f * std::sin(0.05f * static_cast<float>(frame)), 0, 0); }

std::vector<Box> CupWalls() {
  return {{{0, 0.03f, 0}, {0.3f, 0.03f, 0.3f}},  {{-0.3f, 0.3f, 0}, {0.03f, 0.3f, 0.3f}}, {{0.3f, 0.3f, 0}, {0.03f, 0.3f, 0.3f}},
          {{0, 0.3f, -0.3f}, {0.3f, 0.3f, 0.03f}}, {{0, 0.3f, 0.3f}, {0.3f, 0.3f, 0.03f}}};
}

engine::EngineSettings QuietSettings() {
  engine::EngineSettings settings;
  settings.logToStderr = false;
  settings.randomSeed = 1;
  return settings;
}

class EngineScene {
 public:
  EngineScene() : _engine(QuietSettings()), _clock(_engine, kStep) {
    engine::BulletPhysicsSettings settings;
    settings.substeps = kSubsteps;
    _engine.Physics().SetBackend(std::make_unique<engine::BulletPhysicsBackend>(settings));
    Static({0, -0.5f, 0}, engine::BoxShape{{10, 0.5f, 10}});
    for (int i = 0; i < kCups; ++i) {
      engine::CompoundShape walls;
      for (const Box& b : CupWalls()) walls.children.push_back({engine::BoxShape{b.half}, b.center});
      GameObject& cup = Static(CupPosition(i), walls);
      GameObject& inside = engine::CreateObject("inside", &cup.GetTransform());
      inside.GetTransform().SetLocalPosition({0, 0.33f, 0});
      auto* trigger = inside.AddComponent<Collider>();
      trigger->SetShape(engine::BoxShape{{0.25f, 0.27f, 0.25f}});
      trigger->SetTrigger(true);
    }
    for (int i = 0; i < kLaunchers; ++i) Static(LauncherPosition(i) - glm::vec3(0, 0.3f, 0), engine::BoxShape{{0.2f, 0.1f, 0.2f}});
    for (int i = 0; i < 5; ++i) {
      GameObject& ball = Static(BoardPosition(i), engine::SphereShape{0.1f});
      ball.AddComponent<RigidBody>()->SetKinematic(true);
    }
    _root = &engine::CreateObject("character");
    _root->GetTransform().SetPosition(kCharacter);
    std::vector<engine::Ref<GameObject>> limbs;
    for (const Limb& limb : kLimbs) {
      GameObject& part = engine::CreateObject("limb", &_root->GetTransform());
      part.GetTransform().SetLocalPosition(limb.offset);
      part.AddComponent<RigidBody>();
      part.AddComponent<Collider>()->SetShape(engine::CapsuleShape{limb.radius, limb.height, 1});
      limbs.emplace_back(part);
    }
    auto* hit = limbs[0]->AddComponent<Collider>();
    hit->SetShape(engine::BoxShape{{0.3f, 0.6f, 0.3f}});
    hit->SetTrigger(true);
    _root->AddComponent<engine::RagdollSwitcher>()->SetLimbs(limbs);
    for (int side = 0; side < 2; ++side) {
      GameObject& anchor = engine::CreateObject("anchor");
      anchor.GetTransform().SetPosition(RopeAnchor(side));
      auto* rope = engine::CreateObject("rope").AddComponent<engine::Rope>();
      rope->SetRestLength(kRopeLength);
      auto* top = rope->GetGameObject().AddComponent<engine::ParticleAttachment>();
      top->SetRope(rope);
      top->SetTarget(&anchor.GetTransform());
      top->SetParticles({0});
      auto* handle = engine::CreateObject("handle").AddComponent<engine::ParticleAttachment>();
      handle->SetRope(rope);
      handle->SetTarget(&limbs[static_cast<std::size_t>(kHandLimbs[side])]->GetTransform());
    }
    for (int i = 0; i < kBalls; ++i) {
      GameObject& ball = engine::CreateObject("ball");
      ball.AddComponent<RigidBody>()->SetBounciness(0.3f);
      ball.AddComponent<Collider>()->SetShape(engine::SphereShape{0.1f});
      _balls.push_back(&ball);
      Launch(i, 0);
    }
    for (int i = 0; i < 120; ++i) Frame();
  }

  void Frame() {
    ++_frame;
    _root->GetTransform().SetPosition(CharacterAt(_frame));
    for (int i = 0; i < kBalls; ++i)
      if (_balls[static_cast<std::size_t>(i)]->GetTransform().Position().y < 0.3f) Launch(i, _frame);
    _clock.AdvanceFrames(1);
  }

 private:
  GameObject& Static(const glm::vec3& position, engine::ColliderShape shape) {
    GameObject& object = engine::CreateObject("static");
    object.GetTransform().SetPosition(position);
    object.AddComponent<Collider>()->SetShape(std::move(shape));
    return object;
  }
  void Launch(int i, int frame) {
    GameObject& ball = *_balls[static_cast<std::size_t>(i)];
    ball.GetTransform().SetPosition(LauncherPosition((i + frame) % kLaunchers));
    ball.GetComponent<RigidBody>()->SetVelocity(LaunchVelocity((i + frame) % kLaunchers));
  }

  engine::Engine _engine;
  engine::SteppedClock _clock;
  GameObject* _root = nullptr;
  std::vector<GameObject*> _balls;
  int _frame = 0;
};

// The same bodies straight in Bullet, set up as the backend sets them up and doing the same work:
// the backend's materials and their averaging (BareBulletWorld); the board's balls, which never
// move, static; the hit trigger told to skip the limb it rides on, as the backend does, and a limb
// deep inside it not tested again (BareBulletWorld); the two ropes, hanging between their anchors
// and the hands, stepped once a frame on its last substep by the engine's own rope solver, called
// directly with the passes the backend gives a hanging rope.
class BareScene : BareBulletWorld {
 public:
  BareScene() : BareBulletWorld(9.81f) {
    AddStatic(new btBoxShape(btVector3(10, 0.5f, 10)), {0, -0.5f, 0}, false);
    for (int i = 0; i < kCups; ++i) {
      auto* walls = new btCompoundShape(true, 5);
      for (const Box& b : CupWalls()) {
        auto* wall = new btBoxShape(Bt(b.half));
        _shapes.emplace_back(wall);
        walls->addChildShape(btTransform(btQuaternion::getIdentity(), Bt(b.center)), wall);
      }
      AddStatic(walls, CupPosition(i), false);
      AddStatic(new btBoxShape(btVector3(0.25f, 0.27f, 0.25f)), CupPosition(i) + glm::vec3(0, 0.33f, 0), true);
    }
    for (int i = 0; i < kLaunchers; ++i) AddStatic(new btBoxShape(btVector3(0.2f, 0.1f, 0.2f)), LauncherPosition(i) - glm::vec3(0, 0.3f, 0), false);
    for (int i = 0; i < 5; ++i) AddStatic(new btSphereShape(0.1f), BoardPosition(i), false);
    // A capsule with no straight part is a sphere, as the backend makes it.
    for (const Limb& limb : kLimbs) {
      const float straight = limb.height - 2 * limb.radius;
      btCollisionShape* shape = straight > 0.0f ? static_cast<btCollisionShape*>(new btCapsuleShape(limb.radius, straight))
                                                : new btSphereShape(limb.radius);
      _limbs.push_back(AddKinematic(shape, kCharacter + limb.offset));
    }
    _hitTrigger = AddMovingTrigger(new btBoxShape(btVector3(0.3f, 0.6f, 0.3f)));
    _hitTrigger->setIgnoreCollisionCheck(_limbs[0], true);
    for (int side = 0; side < 2; ++side) {
      engine::RopeState rope;
      const glm::vec3 anchor = RopeAnchor(side), hand = kCharacter + kLimbs[kHandLimbs[side]].offset;
      rope.Lay(anchor, hand, kRopeParticles);
      rope.segmentLength = std::max(kRopeLength, glm::length(hand - anchor)) / static_cast<float>(kRopeParticles - 1);
      rope.particleMass = kRopeMass / static_cast<float>(kRopeParticles);
      rope.pins = {{0, -1, anchor}, {kRopeParticles - 1, -1, hand}};
      _ropes.push_back(std::move(rope));
    }
    for (engine::RopeState& rope : _ropes) _ropePointers.push_back(&rope);
    for (int i = 0; i < kBalls; ++i) {
      AddBall(0.1f, 1.0f, 0.3f);
      Launch(i, 0);
    }
    for (int i = 0; i < 120; ++i) Frame();
  }

  ~BareScene() { RemoveAll(); }

  void Frame() {
    ++_frame;
    const glm::vec3 from = CharacterAt(_frame - 1), to = CharacterAt(_frame);
    for (int i = 0; i < kBalls; ++i)
      if (_balls[static_cast<std::size_t>(i)]->getWorldTransform().getOrigin().y() < 0.3f) Launch(i, _frame);
    for (int s = 1; s <= kSubsteps; ++s) {
      const glm::vec3 root = glm::mix(from, to, static_cast<float>(s) / kSubsteps);
      for (std::size_t k = 0; k < _limbs.size(); ++k) _limbs[k]->getMotionState()->setWorldTransform(Pose(root + kLimbs[k].offset));
      _hitTrigger->setWorldTransform(Pose(root + kLimbs[0].offset));
      if (s == kSubsteps) {
        for (int side = 0; side < 2; ++side) _ropes[static_cast<std::size_t>(side)].pins[1].point = to + kLimbs[kHandLimbs[side]].offset;
        engine::RopeStepSettings step;
        step.dt = kStep;
        step.iterations = engine::BulletPhysicsSettings{}.ropeHangingIterations;
        engine::StepRopes(_ropePointers, {}, step);
      }
      _world.stepSimulation(kStep / kSubsteps, 0, kStep / kSubsteps);
    }
  }

 private:
  void Launch(int i, int frame) {
    btRigidBody& ball = *_balls[static_cast<std::size_t>(i)];
    ball.setWorldTransform(Pose(LauncherPosition((i + frame) % kLaunchers)));
    ball.setInterpolationWorldTransform(ball.getWorldTransform());
    ball.setLinearVelocity(Bt(LaunchVelocity((i + frame) % kLaunchers)));
    ball.activate(true);
  }

  // The engine scene's ropes keep the default particle count and mass.
  static constexpr int kRopeParticles = 20;
  static constexpr float kRopeMass = 0.2f;

  std::vector<btRigidBody*> _limbs;
  btCollisionObject* _hitTrigger = nullptr;
  std::vector<engine::RopeState> _ropes;
  std::vector<engine::RopeState*> _ropePointers;
  int _frame = 0;
};

void BM_PhysicsEngineFrame(benchmark::State& state) {
  EngineScene scene;
  for (auto _ : state) scene.Frame();
}
BENCHMARK(BM_PhysicsEngineFrame)->Unit(benchmark::kMicrosecond);

void BM_PhysicsBareBulletFrame(benchmark::State& state) {
  BareScene scene;
  for (auto _ : state) scene.Frame();
}
BENCHMARK(BM_PhysicsBareBulletFrame)->Unit(benchmark::kMicrosecond);

// Both in one run, frames interleaved so that both see the same machine; the ratio is the
// engine's frame over the bare world's.
void BM_PhysicsEngineOverBareBullet(benchmark::State& state) {
  EngineScene withEngine;
  BareScene bare;
  using Clock = std::chrono::steady_clock;
  double engineSeconds = 0.0, bareSeconds = 0.0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    withEngine.Frame();
    const auto t1 = Clock::now();
    bare.Frame();
    const auto t2 = Clock::now();
    engineSeconds += std::chrono::duration<double>(t1 - t0).count();
    bareSeconds += std::chrono::duration<double>(t2 - t1).count();
  }
  const double frames = static_cast<double>(state.iterations());
  state.counters["engine_us"] = engineSeconds / frames * 1e6;
  state.counters["bare_us"] = bareSeconds / frames * 1e6;
  state.counters["ratio"] = bareSeconds > 0.0 ? engineSeconds / bareSeconds : 0.0;
}
BENCHMARK(BM_PhysicsEngineOverBareBullet)->Unit(benchmark::kMicrosecond);

}  // namespace
