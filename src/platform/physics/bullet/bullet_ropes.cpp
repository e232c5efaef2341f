// Particle ropes and the attachments that hold their particles: pinned to a target that moves by
// itself, or coupled to a dynamic body that the rope pulls on and that pulls the rope.
#include <algorithm>
#include <optional>

#include "platform/core/game_object.h"
#include "platform/physics/bullet/bullet_world.h"

namespace engine::bullet {
namespace {

glm::vec3 TargetPoint(const glm::mat4& target, const Hold& hold) { return glm::vec3(target * glm::vec4(hold.local, 1.0f)); }

int ResolveParticle(int index, int count) {
  if (index < 0) index += count;
  return std::clamp(index, 0, count - 1);
}

glm::mat4 FrameMatrix(const Transform& t) {
  glm::mat4 m = glm::mat4_cast(t.Rotation());
  m[3] = glm::vec4(t.Position(), 1.0f);
  return m;
}

// A target that stands still is where it stands, not mixed with itself.
glm::mat4 Interpolate(const AttachmentData& a, float t) {
  if (a.fromTarget == a.toTarget) return a.toTarget;
  glm::quat to = a.toTurn;
  if (glm::dot(a.fromTurn, to) < 0.0f) to = -to;
  glm::mat4 m = glm::mat4_cast(glm::slerp(a.fromTurn, to, t));
  m[3] = glm::mix(a.fromTarget[3], a.toTarget[3], t);
  return m;
}

// The body as the rope sees it: where it will be at the end of the substep without the rope.
RopeBody PredictBody(const Actor& actor, float h) {
  const btRigidBody* rigid = actor.Rigid();
  RopeBody body;
  const btTransform& pose = rigid->getWorldTransform();
  const btVector3 v = rigid->getLinearVelocity() + rigid->getGravity() * h;
  btTransform predicted;
  btTransformUtil::integrateTransform(pose, v, rigid->getAngularVelocity(), h, predicted);
  body.position = ToGlm(predicted.getOrigin());
  body.rotation = ToGlm(predicted.getRotation());
  body.inverseMass = rigid->getInvMass();
  const btMatrix3x3& inertia = rigid->getInvInertiaTensorWorld();
  for (int c = 0; c < 3; ++c)
    for (int r = 0; r < 3; ++r) body.inverseInertia[c][r] = inertia[r][c];
  return body;
}

constexpr float kHangingSlack = 0.005f;

}  // namespace

void World::PrepareRopes(float dt) {
  ropes.BeginPass();
  attachments.BeginPass();

  for (Rope* rope : RigRegistry::Ropes())
    if (rope->IsActiveAndEnabled()) ropes.Touch(*rope);
  ropes.Sweep();

  for (ParticleAttachment* attachment : RigRegistry::Attachments()) {
    AttachmentData& state = attachments.Touch(*attachment).data;
    Rope* rope = attachment->GetRope();
    Transform* target = attachment->Target();
    const bool active = attachment->Enabled() && attachment->IsActiveAndEnabled() && rope != nullptr && target != nullptr &&
                        ropes.Find(*rope) != nullptr;
    // Which body pulls changes only with the hierarchy and the bodies' settings.
    if (active && (state.pulledFor != target || state.pulledLayout != gatheredLayout)) {
      state.pulled = attachment->PulledBody();
      state.pulledFor = target;
      state.pulledLayout = gatheredLayout;
    }
    RigidBody* pulled = active ? state.pulled : nullptr;
    Actor* body = nullptr;
    if (pulled != nullptr) {
      auto it = byKey.find(KeyOf(pulled->Id()));
      if (it != byKey.end() && it->second->kind == Kind::Body && !it->second->kinematic) body = it->second;
    }
    // A change of rope, target or holder lets go; holding again takes the particles where they are.
    if (!active || state.rope != Ref<Rope>(rope) || state.target != Ref<Transform>(target) || state.body != body) {
      state.holds.clear();
      state.body = body;
      state.read.Forget();
    }
    if (!active) continue;
    state.rope = Ref<Rope>(rope);
    state.target = Ref<Transform>(target);
    state.fromTarget = state.toTarget;
    state.fromTurn = state.toTurn;
    // An anchor that stands still is not read again, nor a target on a body: its particles are
    // held in the body's frame, which the rope takes from the body itself.
    if (state.body == nullptr && !state.read.Holds(*target)) {
      state.toTarget = FrameMatrix(*target);
      state.toTurn = glm::quat_cast(glm::mat3(state.toTarget));
      state.read.Note(*target);
    }
  }
  attachments.Sweep();

  for (auto& record : ropes) {
    Rope& rope = *record.component;
    RopeData& data = record.data;
    const int count = rope.ParticleCount();
    if (data.sim.positions.size() != static_cast<std::size_t>(count)) LayRope(data, rope);
    // Reel towards the rest length at the rope's speed.
    const float rest = rope.RestLength();
    const float step = rope.ReelSpeed() * dt;
    // A rope that has just reeled in is still pulling its load up: it counts as reeling until
    // it is back within kHangingSlack of its length.
    data.reeling = data.reeled != rest || data.sim.Length() > data.reeled * (1.0f + kHangingSlack);
    if (data.reeled < rest) data.reeled = std::min(rest, data.reeled + step);
    if (data.reeled > rest) data.reeled = std::max(rest, data.reeled - step);
    data.sim.segmentLength = data.reeled / static_cast<float>(count - 1);
    data.sim.particleMass = rope.Mass() / static_cast<float>(count);
  }

  for (auto& record : attachments) {
    ParticleAttachment& attachment = *record.component;
    AttachmentData& a = record.data;
    if (!attachment.Enabled() || a.holds.size() > 0 || a.rope.Id().IsNull()) continue;
    Rope* rope = attachment.GetRope();
    auto* held = rope != nullptr ? ropes.Find(*rope) : nullptr;
    if (held == nullptr || attachment.Target() == nullptr || !attachment.IsActiveAndEnabled()) continue;
    const RopeState& sim = held->data.sim;
    const int count = static_cast<int>(sim.positions.size());
    const glm::mat4 frame = a.body != nullptr ? FrameMatrix(a.body->body->GetTransform()) : a.toTarget;
    const glm::mat4 inverse = glm::inverse(frame);
    for (int index : attachment.Particles()) {
      Hold hold;
      hold.particle = ResolveParticle(index, count);
      hold.local = glm::vec3(inverse * glm::vec4(sim.positions[static_cast<std::size_t>(hold.particle)], 1.0f));
      a.holds.push_back(hold);
    }
    a.fromTarget = a.toTarget;
    a.fromTurn = a.toTurn;
  }

  // Who holds what cannot change between the substeps of a step.
  ropeLinks.clear();
  ropeBodyActors.clear();
  for (auto& record : ropes) record.data.coupled = false;
  for (auto& record : attachments) {
    AttachmentData& a = record.data;
    if (a.holds.empty()) continue;
    Rope* rope = record.component->GetRope();
    auto* held = rope != nullptr ? ropes.Find(*rope) : nullptr;
    if (held == nullptr) continue;
    int bodyIndex = -1;
    if (a.body != nullptr) {
      auto it = std::find(ropeBodyActors.begin(), ropeBodyActors.end(), a.body);
      bodyIndex = static_cast<int>(it - ropeBodyActors.begin());
      if (it == ropeBodyActors.end()) ropeBodyActors.push_back(a.body);
      held->data.coupled = true;
    }
    ropeLinks.push_back({&a, &held->data, bodyIndex});
  }
  pinsMove = false;
  pinsPlaced = false;
  for (const RopeLink& link : ropeLinks) pinsMove = pinsMove || (link.body < 0 && link.attachment->fromTarget != link.attachment->toTarget);
  // Ropes stepped together share one count of passes: all of them while any of them reels.
  coupledRopes.clear();
  hangingRopes.clear();
  coupledReeling = hangingReeling = false;
  for (auto& record : ropes) {
    RopeData& data = record.data;
    (data.coupled ? coupledRopes : hangingRopes).push_back(&data.sim);
    (data.coupled ? coupledReeling : hangingReeling) |= data.reeling;
  }
}

// Lays a new rope from the holder of its first particle to the holder of its last, or hanging
// from whichever end is held.
void World::LayRope(RopeData& data, Rope& rope) {
  const int count = rope.ParticleCount();
  std::optional<glm::vec3> first, last;
  for (ParticleAttachment* attachment : RigRegistry::Attachments()) {
    if (attachment->GetRope() != &rope || !attachment->Enabled() || attachment->Target() == nullptr) continue;
    for (int index : attachment->Particles()) {
      const int particle = ResolveParticle(index, count);
      if (particle == 0 && !first) first = attachment->Target()->Position();
      if (particle == count - 1 && !last) last = attachment->Target()->Position();
    }
  }
  const float rest = rope.RestLength();
  const glm::vec3 down(0.0f, -rest, 0.0f);
  glm::vec3 from = rope.GetTransform().Position();
  glm::vec3 to = from + down;
  if (first && last) {
    from = *first;
    to = *last;
  } else if (first) {
    from = *first;
    to = from + down;
  } else if (last) {
    to = *last;
    from = to - down;
  }
  data.sim.Lay(from, to, count);
  for (auto& a : attachments)
    if (a.component->GetRope() == &rope) a.data.holds.clear();
  // A rope laid longer than its rest length reels in from there, not all at once.
  data.reeled = std::max(rest, glm::length(to - from));
}

// Ropes that pull on a body step with every substep, coupled to it; the others only hang
// between things that move by themselves, and step once per fixed step, on its last substep.
void World::RopeSubstep(float h, float dt, bool last) {
  ropeBodies.clear();
  for (const Actor* actor : ropeBodyActors) ropeBodies.push_back(PredictBody(*actor, h));
  // Held on a body, a particle's pin is a point in the body's frame; on a target that stands
  // still, that target's point: either is the same in every substep.
  if (pinsMove || !pinsPlaced) {
    for (auto& record : ropes) record.data.sim.pins.clear();
    for (const RopeLink& link : ropeLinks) {
      const AttachmentData& a = *link.attachment;
      const glm::mat4 target = link.body >= 0 ? glm::mat4(1.0f) : Interpolate(a, fraction);
      for (const Hold& hold : a.holds) {
        RopePin pin;
        pin.particle = hold.particle;
        pin.body = link.body;
        pin.point = link.body >= 0 ? hold.local : TargetPoint(target, hold);
        link.rope->sim.pins.push_back(pin);
      }
    }
    pinsPlaced = true;
  }
  RopeStepSettings step;
  step.gravity = gravity;
  if (!coupledRopes.empty()) {
    step.dt = h;
    step.iterations = coupledReeling ? settings.ropeIterations : settings.ropeHangingIterations;
    StepRopes(coupledRopes, ropeBodies, step);
    for (std::size_t i = 0; i < ropeBodies.size(); ++i) {
      btRigidBody* rigid = ropeBodyActors[i]->Rigid();
      rigid->setLinearVelocity(rigid->getLinearVelocity() + ToBt(ropeBodies[i].linearCorrection / h));
      rigid->setAngularVelocity(rigid->getAngularVelocity() + ToBt(ropeBodies[i].angularCorrection / h));
      rigid->activate(true);
    }
  }
  if (!last || hangingRopes.empty()) return;
  step.dt = dt;
  step.iterations = hangingReeling ? settings.ropeIterations : settings.ropeHangingIterations;
  StepRopes(hangingRopes, {}, step);
}

void World::EndRopes() {
  for (auto& record : ropes) {
    record.component->SetParticles(record.data.sim.positions);
    record.component->SetReeledLength(record.data.reeled);
  }
}

}  // namespace engine::bullet
