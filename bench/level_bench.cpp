// One frame of a whole level in play through the engine (board, five cups, the character on its
// ropes with its ragdoll and swinging arms, the launchers and their schedule, ten balls in
// flight), beside a bare Bullet world stepping the same bodies with the same substeps. Run:
// cupmatch_bench --benchmark_filter=^BM_Level; the comparison reports the figures and ratios.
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
#include "support/allocation_count.h"
#include "support/physical_level_fixture.h"

namespace {

namespace geo = physical_level;

constexpr float kStep = 1.0f / 60.0f;
constexpr int kSubsteps = 4;
constexpr int kBalls = 10;
// A tap every second keeps the hands swinging: each swing takes a second, out and back.
constexpr int kTapEvery = 60;
// Past the first shots, whose first time in the simulation fills the pools.
constexpr int kWarmUpFrames = 600;

// The ten balls fly from the launchers' side of the row outwards and back over the floor,
// landing clear of the cups and the character: a ball in a cup would switch the one before it
// off, and one on the character would end the level. Each is shot again when it lands.
glm::vec3 BallStart(int i) { return {-2.25f + 0.5f * static_cast<float>(i), 3.0f, geo::kLauncherZ + 0.2f}; }
glm::vec3 BallVelocity(int i, int round) {
  return {0.3f * static_cast<float>((i + round) % 5 - 2), 3.0f, 2.0f + 0.1f * static_cast<float>(round % 3)};
}
constexpr float kLanded = 0.3f;

engine::EngineSettings QuietSettings() {
  engine::EngineSettings settings;
  settings.logToStderr = false;
  settings.randomSeed = 1;
  return settings;
}

LevelDataPtr Record() {
  return MakeRecord(BallCountType::Quintuple,
                    {BallColor::Blue, BallColor::Green, BallColor::Orange, BallColor::Purple, BallColor::Red},
                    {true, true, true, true, true});
}

class EngineLevel {
 public:
  EngineLevel() : _engine(QuietSettings()), _clock(_engine, kStep) {
    engine::BulletPhysicsSettings settings;
    settings.substeps = kSubsteps;
    _engine.Physics().SetBackend(std::make_unique<engine::BulletPhysicsBackend>(settings));
    LevelContent content = InstallPhysicalLevelContent(true);
    LevelBehaviour& level = SpawnLevel(MakePhysicalLevelTemplate());
    level.Initialize(Record());
    _parts = PhysicalPartsOf(level);
    for (int i = 0; i < kBalls; ++i) {
      _balls.emplace_back(content.ballFactory->GetBall(AllBallColors()[static_cast<std::size_t>(i) % AllBallColors().size()]));
      Launch(i);
    }
    // The launchers' shots come from the pool.
    FillBallPools(content, 2);
    for (int i = 0; i < kWarmUpFrames; ++i) Frame();
  }

  void Frame() {
    if (_frame++ % kTapEvery == 0) {
      _engine.Input().QueuePress({540.0f, 960.0f});
      _engine.Input().QueueRelease();
    }
    for (int i = 0; i < kBalls; ++i)
      if (_balls[static_cast<std::size_t>(i)]->GetTransform().Position().y < kLanded) Launch(i);
    _clock.AdvanceFrames(1);
    // The schedule's shots come down the lanes at the character; taken off before they fly, so
    // that the level stays in play.
    for (const auto& launcher : _parts.launchers)
      for (const auto& shot : launcher->LaunchedBalls())
        if (BallBehaviour* ball = shot.Get(); ball != nullptr && ball->GetGameObject().ActiveSelf()) ball->Dispose();
  }

  bool Standing() const { return !_parts.ragdoll->IsRagdoll(); }
  int RopeParticles() const {
    const engine::Rope* rope = _parts.rightRope.Get();
    return rope != nullptr ? rope->ParticleCount() : 0;
  }

 private:
  void Launch(int i) {
    BallBehaviour& ball = *_balls[static_cast<std::size_t>(i)];
    ball.GetTransform().SetPosition(BallStart(i));
    ball.GetComponent<engine::RigidBody>()->SetVelocity(BallVelocity(i, _rounds[static_cast<std::size_t>(i)]++));
  }

  engine::Engine _engine;
  engine::SteppedClock _clock;
  PhysicalLevelParts _parts;
  std::vector<engine::Ref<BallBehaviour>> _balls;
  int _rounds[kBalls] = {};
  int _frame = 0;
};

// The same bodies straight in Bullet, doing the same work as the backend: the backend's collision
// groups, materials and continuous collision of dynamic bodies (the balls and the torso), so that
// the balls bounce as the engine's do; the torso hung from
// its two anchors by two ropes of the same particles, stepped in
// every substep by the engine's own rope solver (called directly, with the torso predicted and
// corrected as the backend does it, and the same iterations); the limbs and the trigger following
// the torso and the bats swinging out and back across the lanes; the same ten balls. The pairs
// the backend never tests are skipped here too, and kept out of the pair cache the same way: the
// trigger against the torso, the limbs and the bats; the limbs and bats against the torso that
// carries them. What the engine's frame costs above this is the engine layer's own work.
class BareLevel : BareBulletWorld {
 public:
  BareLevel() : BareBulletWorld(geo::kGravity) {
    AddStatic(new btBoxShape(btVector3(10.0f, 0.5f, 10.0f)), {0.0f, -0.5f, 0.0f}, false);
    for (int i = 0; i < geo::kCups; ++i) {
      const float h = geo::kCupHeight / 2.0f, in = geo::kCupHalfWidth - geo::kCupWall, w = geo::kCupWall, half = geo::kCupHalfWidth;
      auto* walls = new btCompoundShape(true, 5);
      const std::pair<btVector3, btVector3> boxes[] = {{{half, w, half}, {0, w, 0}},   {{w, h, half}, {-in, h, 0}},
                                                       {{w, h, half}, {in, h, 0}},     {{half, h, w}, {0, h, -in}},
                                                       {{half, h, w}, {0, h, in}}};
      for (const auto& [extent, at] : boxes) {
        auto* wall = new btBoxShape(extent);
        _shapes.emplace_back(wall);
        walls->addChildShape(btTransform(btQuaternion::getIdentity(), at), wall);
      }
      AddStatic(walls, geo::CupPosition(i), false);
      AddStatic(new btBoxShape(Bt(geo::kCupTriggerHalf)), geo::CupPosition(i) + glm::vec3(0.0f, geo::kCupTriggerY, 0.0f), true);
    }
    for (int k = 0; k < 5; ++k)
      AddStatic(new btSphereShape(geo::kBallRadius), geo::kBoardParent + glm::vec3(geo::kBoardSpacing * static_cast<float>(k - 2), 0.0f, 0.0f),
                false);

    _shapes.emplace_back(new btBoxShape(Bt(geo::kTorsoHalf)));
    btVector3 inertia;
    _shapes.back()->calculateLocalInertia(geo::kTorsoMass, inertia);
    btRigidBody::btRigidBodyConstructionInfo torsoInfo(geo::kTorsoMass, nullptr, _shapes.back().get(), inertia);
    torsoInfo.m_startWorldTransform = Pose(geo::kTorsoCentre);
    _torso = std::make_unique<btRigidBody>(torsoInfo);
    UseBackendMaterial(*_torso);
    _torso->setDamping(0.2f, 0.6f);
    // Swept like every dynamic body of the backend, by a sphere inside its smallest half size.
    const float inscribed = std::min({geo::kTorsoHalf.x, geo::kTorsoHalf.y, geo::kTorsoHalf.z});
    _torso->setCcdMotionThreshold(inscribed);
    _torso->setCcdSweptSphereRadius(0.8f * inscribed);
    _torso->setActivationState(DISABLE_DEACTIVATION);
    _world.addRigidBody(_torso.get(), kDynamic, kMaskDynamic);
    for (float side : {1.0f, -1.0f}) {
      engine::RopeState rope;
      const glm::vec3 anchor{geo::kAnchor.x * side, geo::kAnchor.y, geo::kAnchor.z};
      const glm::vec3 hook = geo::kTorsoCentre + glm::vec3(geo::kHook.x * side, geo::kHook.y, geo::kHook.z);
      rope.Lay(anchor, hook, kRopeParticles);
      rope.segmentLength = geo::StandingRopeLength() / static_cast<float>(kRopeParticles - 1);
      rope.particleMass = kRopeMass / static_cast<float>(kRopeParticles);
      rope.pins = {{0, -1, anchor}, {kRopeParticles - 1, 0, glm::vec3(geo::kHook.x * side, geo::kHook.y, geo::kHook.z)}};
      _ropes.push_back(std::move(rope));
    }
    for (engine::RopeState& rope : _ropes) _ropePointers.push_back(&rope);
    _limbOffsets = {geo::kHeadCentre, geo::kLegCentre, {-geo::kLegCentre.x, geo::kLegCentre.y, geo::kLegCentre.z}};
    _limbs.push_back(AddKinematic(new btSphereShape(geo::kHeadRadius), geo::kTorsoCentre + geo::kHeadCentre));
    for (int leg = 0; leg < 2; ++leg)
      _limbs.push_back(AddKinematic(new btCapsuleShape(geo::kLegRadius, geo::kLegLength - 2.0f * geo::kLegRadius),
                                    geo::kTorsoCentre + _limbOffsets[static_cast<std::size_t>(leg + 1)]));
    for (int side = 0; side < 2; ++side) _bats.push_back(AddKinematic(new btBoxShape(Bt(geo::kBatHalf)), BatAt(side, 0.0f)));
    _trigger = AddMovingTrigger(new btCapsuleShape(geo::kTriggerRadius, geo::kTriggerHeight - 2.0f * geo::kTriggerRadius));
    _trigger->setIgnoreCollisionCheck(_torso.get(), true);
    for (btRigidBody* own : _limbs) _trigger->setIgnoreCollisionCheck(own, true);
    for (btRigidBody* own : _bats) _trigger->setIgnoreCollisionCheck(own, true);
    // The limbs and bats are carried by the torso: never tested against it.
    for (btRigidBody* own : _limbs) own->setIgnoreCollisionCheck(_torso.get(), true);
    for (btRigidBody* own : _bats) own->setIgnoreCollisionCheck(_torso.get(), true);

    for (int i = 0; i < kBalls; ++i) {
      AddBall(geo::kBallRadius, geo::kBallMass, geo::kBallBounce);
      Launch(i);
    }
    for (int i = 0; i < kWarmUpFrames; ++i) Frame();
  }

  ~BareLevel() { RemoveAll(); }

  void Frame() {
    for (int i = 0; i < kBalls; ++i)
      if (_balls[static_cast<std::size_t>(i)]->getWorldTransform().getOrigin().y() < kLanded) Launch(i);
    constexpr float h = kStep / kSubsteps;
    for (int s = 1; s <= kSubsteps; ++s) {
      const float t = (static_cast<float>(_frame) + static_cast<float>(s) / kSubsteps) * kStep;
      StepRopes(h);
      const btTransform& torso = _torso->getWorldTransform();
      for (std::size_t k = 0; k < _limbs.size(); ++k) _limbs[k]->getMotionState()->setWorldTransform(torso * Pose(_limbOffsets[k]));
      _trigger->setWorldTransform(torso * Pose(geo::kTriggerCentre));
      for (int side = 0; side < 2; ++side) _bats[static_cast<std::size_t>(side)]->getMotionState()->setWorldTransform(Pose(BatAt(side, t)));
      _world.stepSimulation(h, 0, h);
    }
    ++_frame;
  }

  int RopeParticles() const { return kRopeParticles; }

 private:
  // The fixture's ropes keep the engine's default particle count and mass.
  static constexpr int kRopeParticles = 20;
  static constexpr float kRopeMass = 0.2f;

  // The torso as the rope sees it: where it would be at the end of the substep without the ropes;
  // what the ropes move it by comes back as a change of velocity.
  void StepRopes(float h) {
    const btVector3 v = _torso->getLinearVelocity() + _torso->getGravity() * h;
    btTransform predicted;
    btTransformUtil::integrateTransform(_torso->getWorldTransform(), v, _torso->getAngularVelocity(), h, predicted);
    engine::RopeBody& body = _ropeBody[0];
    body = {};
    body.position = {predicted.getOrigin().x(), predicted.getOrigin().y(), predicted.getOrigin().z()};
    const btQuaternion q = predicted.getRotation();
    body.rotation = glm::quat(q.w(), q.x(), q.y(), q.z());
    body.inverseMass = _torso->getInvMass();
    const btMatrix3x3& inertia = _torso->getInvInertiaTensorWorld();
    for (int c = 0; c < 3; ++c)
      for (int r = 0; r < 3; ++r) body.inverseInertia[c][r] = inertia[r][c];
    engine::RopeStepSettings step;
    step.gravity = {0.0f, -geo::kGravity, 0.0f};
    step.dt = h;
    step.iterations = engine::BulletPhysicsSettings{}.ropeHangingIterations;
    engine::StepRopes(_ropePointers, _ropeBody, step);
    _torso->setLinearVelocity(_torso->getLinearVelocity() + Bt(body.linearCorrection / h));
    _torso->setAngularVelocity(_torso->getAngularVelocity() + Bt(body.angularCorrection / h));
  }

  static glm::vec3 BatAt(int side, float seconds) {
    const float sign = side == 0 ? 1.0f : -1.0f;
    const float swing = std::sin(3.14159265f * std::fmod(seconds, 1.0f));
    return geo::kTorsoCentre + glm::vec3(sign * (geo::kHandRest.x + 1.1f * swing), geo::kHandRest.y, geo::kHandRest.z - 0.5f * swing);
  }

  void Launch(int i) {
    btRigidBody& ball = *_balls[static_cast<std::size_t>(i)];
    ball.setWorldTransform(Pose(BallStart(i)));
    ball.setInterpolationWorldTransform(ball.getWorldTransform());
    ball.setLinearVelocity(Bt(BallVelocity(i, _rounds[static_cast<std::size_t>(i)]++)));
    ball.activate(true);
  }

  std::unique_ptr<btRigidBody> _torso;
  std::vector<engine::RopeState> _ropes;
  std::vector<engine::RopeState*> _ropePointers;
  engine::RopeBody _ropeBody[1];
  std::vector<btRigidBody*> _limbs;
  std::vector<glm::vec3> _limbOffsets;
  std::vector<btRigidBody*> _bats;
  btCollisionObject* _trigger = nullptr;
  int _rounds[kBalls] = {};
  int _frame = 0;
};

// Allocations per frame are counted over the timed frames (the counting operator new is the
// benchmark program's, and Bullet's memory comes through it): a steady frame of a level in play
// should make none.
void BM_LevelEngineFrame(benchmark::State& state) {
  EngineLevel level;
  const allocation_count::Since counted;
  for (auto _ : state) level.Frame();
  const allocation_count::Tally taken = counted.Taken();
  if (!level.Standing()) state.SkipWithError("the character was hit: the level left play");
  const double frames = static_cast<double>(state.iterations());
  state.counters["allocs_per_frame"] = static_cast<double>(taken.count) / frames;
  state.counters["bytes_per_frame"] = static_cast<double>(taken.bytes) / frames;
}
BENCHMARK(BM_LevelEngineFrame)->Unit(benchmark::kMicrosecond);

void BM_LevelBareBulletFrame(benchmark::State& state) {
  BareLevel level;
  for (auto _ : state) level.Frame();
}
BENCHMARK(BM_LevelBareBulletFrame)->Unit(benchmark::kMicrosecond);

// Both in one run, frames interleaved so that both see the same machine. The ratio is the
// engine's frame over the bare world's doing the same work: the engine layer's own cost.
void BM_LevelEngineOverBareBullet(benchmark::State& state) {
  EngineLevel withEngine;
  BareLevel bare;
  if (withEngine.RopeParticles() != bare.RopeParticles()) {
    state.SkipWithError("the bare world's ropes do not have the level's particles");
    return;
  }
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
  if (!withEngine.Standing()) state.SkipWithError("the character was hit: the level left play");
  const double frames = static_cast<double>(state.iterations());
  state.counters["engine_us"] = engineSeconds / frames * 1e6;
  state.counters["bare_us"] = bareSeconds / frames * 1e6;
  state.counters["ratio"] = bareSeconds > 0.0 ? engineSeconds / bareSeconds : 0.0;
}
BENCHMARK(BM_LevelEngineOverBareBullet)->Unit(benchmark::kMicrosecond);

}  // namespace
