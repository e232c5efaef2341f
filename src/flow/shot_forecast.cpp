#include "flow/shot_forecast.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <variant>

#include "level/ball_behaviour.h"
#include "level/cup_behaviour.h"
#include "level/cup_controller.h"
#include "level/hand_movement_behaviour.h"
#include "level/level_behaviour.h"
#include "level/player_behaviour.h"
#include "platform/engine/engine.h"
#include "platform/core/game_object.h"
#include "platform/core/easing.h"
#include "platform/rig/rig.h"

namespace forecast {
namespace {

constexpr float kStep = 1.0f / 240.0f;
// Of a solid ball's slip, friction takes this much out of its centre's motion.
constexpr float kRollingShare = 2.0f / 7.0f;

glm::vec3 ClosestOnSegment(const glm::vec3& p, const glm::vec3& a, const glm::vec3& b) {
  const glm::vec3 ab = b - a;
  const float length2 = glm::dot(ab, ab);
  const float t = length2 > 0.0f ? std::clamp(glm::dot(p - a, ab) / length2, 0.0f, 1.0f) : 0.0f;
  return a + ab * t;
}

// The outward normal and depth of a sphere against a box, when they overlap.
struct Contact {
  glm::vec3 normal{0.0f};
  float depth = 0.0f;
};

std::optional<Contact> Touch(const glm::vec3& centre, float radius, const glm::vec3& boxCentre, const glm::quat& rotation,
                             const glm::vec3& half) {
  const glm::vec3 local = glm::conjugate(rotation) * (centre - boxCentre);
  const glm::vec3 nearest = glm::clamp(local, -half, half);
  const glm::vec3 delta = local - nearest;
  const float distance = glm::length(delta);
  if (distance > 1e-6f) {
    if (distance >= radius) return std::nullopt;
    return Contact{rotation * (delta / distance), radius - distance};
  }
  // The centre is inside: out through the nearest face.
  int axis = 0;
  float least = std::numeric_limits<float>::max();
  for (int i = 0; i < 3; ++i) {
    const float room = half[i] - std::abs(local[i]);
    if (room < least) {
      least = room;
      axis = i;
    }
  }
  glm::vec3 normal(0.0f);
  normal[axis] = local[axis] < 0.0f ? -1.0f : 1.0f;
  return Contact{rotation * normal, least + radius};
}

bool Swinging(const std::vector<float>& starts, float t, float& phase) {
  // A tap during a swing does nothing, so the earliest swing that covers t is the one.
  for (float start : starts) {
    const float p = t - start;
    if (p >= 0.0f && p <= 2.0f * HandMovementBehaviour::kLegDuration) {
      phase = p;
      return true;
    }
  }
  return false;
}

Box BoxOf(const engine::ColliderShape& shape, const glm::vec3& scale) {
  Box box;
  if (const auto* b = std::get_if<engine::BoxShape>(&shape)) {
    box.centre = b->center * scale;
    box.half = b->halfExtents * glm::abs(scale);
  } else if (const auto* s = std::get_if<engine::SphereShape>(&shape)) {
    box.centre = s->center * scale;
    box.half = glm::vec3(s->radius) * glm::abs(scale);
  } else if (const auto* c = std::get_if<engine::CapsuleShape>(&shape)) {
    box.centre = c->center * scale;
    glm::vec3 half(c->radius);
    half[c->axis] = c->height / 2.0f;
    box.half = half * glm::abs(scale);
  }
  return box;
}

// What a look at the level gathers, kept so that a look allocates nothing once warm; one set
// for each thread that runs a game.
struct Scratch {
  std::vector<engine::Collider*> colliders;
  std::vector<engine::RigidBody*> bodies;
  std::vector<Box> boxes;
};
Scratch& LookScratch() {
  static thread_local Scratch scratch;
  return scratch;
}

// Every solid box under `root`, in `frame`'s space (position and rotation only).
void CollectBoxes(const engine::GameObject& root, const engine::Transform& frame, std::vector<Box>& out) {
  const glm::quat toFrame = glm::conjugate(frame.Rotation());
  std::vector<engine::Collider*>& colliders = LookScratch().colliders;
  root.GetComponentsInChildren(colliders);
  for (const engine::Collider* collider : colliders) {
    if (collider->IsTrigger() || !collider->IsSimulated()) continue;
    const engine::Transform& t = collider->GetTransform();
    const glm::vec3 scale = t.LossyScale();
    const glm::quat rotation = toFrame * t.Rotation();
    const glm::vec3 origin = toFrame * (t.Position() - frame.Position());
    auto add = [&](const engine::ColliderShape& shape, const glm::vec3& position, const glm::quat& turn) {
      Box box = BoxOf(shape, scale);
      box.rotation = rotation * turn;
      box.centre = origin + rotation * (position * scale + turn * box.centre);
      out.push_back(box);
    };
    if (const auto* compound = std::get_if<engine::CompoundShape>(&collider->Shape())) {
      for (const engine::CompoundChild& child : compound->children)
        std::visit([&](const auto& shape) { add(shape, child.position, child.rotation); }, child.shape);
    } else {
      add(collider->Shape(), glm::vec3(0.0f), glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    }
  }
}

// The lowest rim of the walls under `root` that stand above `floor`: a ball that falls past it
// within the cup's footprint has cleared every wall.
std::optional<float> RimOf(const engine::GameObject& root, float floor) {
  std::vector<Box>& boxes = LookScratch().boxes;
  boxes.clear();
  const engine::Transform& frame = root.GetTransform();
  CollectBoxes(root, frame, boxes);
  std::optional<float> rim;
  for (const Box& box : boxes) {
    const glm::quat rotation = frame.Rotation() * box.rotation;
    const glm::vec3 centre = frame.Position() + frame.Rotation() * box.centre;
    float reach = 0.0f;
    for (int i = 0; i < 3; ++i) {
      glm::vec3 axis(0.0f);
      axis[i] = box.half[i];
      reach += std::abs((rotation * axis).y);
    }
    const float top = centre.y + reach;
    if (top > floor && (!rim || top < *rim)) rim = top;
  }
  return rim;
}

}  // namespace

glm::vec3 Hand::PositionAt(float phase) const {
  float progress = 0.0f;
  const float leg = HandMovementBehaviour::kLegDuration;
  if (phase >= 0.0f && phase <= 2.0f * leg) {
    const float u = phase <= leg ? phase / leg : (2.0f * leg - phase) / leg;
    progress = engine::EvaluateEase(ease, std::clamp(u, 0.0f, 1.0f));
  }
  glm::vec3 local = targetRest;
  local.x = targetRest.x + (endX - targetRest.x) * progress;
  const glm::vec3 target = glm::vec3(targetParent * glm::vec4(local, 1.0f));
  const glm::vec3 arm = target - shoulder;
  const float length = glm::length(arm);
  return length > reach && length > 0.0f ? shoulder + arm * (reach / length) : target;
}

void Hand::Prepare() {
  const int steps = static_cast<int>(std::lround(2.0f * HandMovementBehaviour::kLegDuration / kStep));
  _path.resize(static_cast<std::size_t>(steps) + 1);
  for (int i = 0; i <= steps; ++i) _path[static_cast<std::size_t>(i)] = PositionAt(static_cast<float>(i) * kStep);
  _rest = PositionAt(-1.0f);
  _placed.clear();
  for (std::size_t k = 0; k < bats.size(); ++k) _placed.push_back(Placed(k));
  // Around every place a bat's centre takes, from rest through the swing: the middle of their box,
  // and the farthest of them from it plus the bat's own reach.
  _reachRadius = -1.0f;
  if (_placed.empty()) return;
  glm::vec3 low(std::numeric_limits<float>::max()), high(-std::numeric_limits<float>::max());
  auto each = [&](auto&& visit) {
    for (const PlacedBat& bat : _placed) {
      visit(_rest + bat.offset, bat.reach);
      for (const glm::vec3& at : _path) visit(at + bat.offset, bat.reach);
    }
  };
  each([&](const glm::vec3& c, float) {
    low = glm::min(low, c);
    high = glm::max(high, c);
  });
  _reachCentre = 0.5f * (low + high);
  float radius = 0.0f;
  each([&](const glm::vec3& c, float batReach) { radius = std::max(radius, glm::length(c - _reachCentre) + batReach); });
  _reachRadius = radius;
}

bool Hand::MayReach(const glm::vec3& p, float r) const {
  if (bats.empty()) return false;
  if (_reachRadius < 0.0f || _placed.size() != bats.size()) return true;
  // With slack for rounding: beyond it, every bat's own test would find the ball out of reach.
  const float apart = _reachRadius + r + 0.01f;
  const glm::vec3 gap = p - _reachCentre;
  return glm::dot(gap, gap) <= apart * apart;
}

glm::vec3 Hand::PathAt(float phase) const {
  if (_path.empty()) return PositionAt(phase);
  const long i = std::lround(phase / kStep);
  if (phase < 0.0f || i < 0 || i >= static_cast<long>(_path.size())) return _rest;
  return _path[static_cast<std::size_t>(i)];
}

namespace {

// One step of the flight: true when it settles the ball's fate, written to `result`.
bool Advance(const Scene& scene, float r, int step, const std::vector<float>& swingStarts, Flight& f, Result& result,
             bool* met = nullptr) {
  const float t = static_cast<float>(step) * kStep;
  glm::vec3& p = f.position;
  glm::vec3& v = f.velocity;
  v += scene.gravity * kStep;
  const glm::vec3 before = p;
  p += v * kStep;

  float phase = 0.0f;
  const bool swinging = Swinging(swingStarts, t, phase);
  for (const Hand& hand : scene.hands) {
    const glm::vec3 at = hand.PathAt(swinging ? phase : -1.0f);
    const glm::vec3 was = hand.PathAt(swinging ? phase - kStep : -1.0f);
    const glm::vec3 batVelocity = (at - was) / kStep;
    for (std::size_t k = 0; k < hand.bats.size(); ++k) {
      const Hand::PlacedBat bat = hand.Placed(k);
      const glm::vec3 centre = at + bat.offset;
      // Beyond the bat's corners it cannot touch; the slack covers rounding.
      const float apart = bat.reach + r + 1e-3f;
      const glm::vec3 gap = p - centre;
      if (glm::dot(gap, gap) > apart * apart) continue;
      const std::optional<Contact> contact = Touch(p, r, centre, bat.rotation, bat.half);
      if (!contact) continue;
      f.touched = true;
      if (met != nullptr) *met = true;
      p += contact->normal * contact->depth;
      const glm::vec3 relative = v - batVelocity;
      const float closing = glm::dot(relative, contact->normal);
      if (closing >= 0.0f) continue;
      // Friction stops the ball's surface sliding on the bat; a rolling sphere's centre keeps
      // 5/7 of the slip, the rest goes into its spin.
      glm::vec3 tangent = relative - closing * contact->normal;
      const float slip = glm::length(tangent);
      const float grip = std::min(scene.friction * (1.0f + scene.bounce) * -closing, kRollingShare * slip);
      if (slip > 0.0f) tangent *= (slip - grip) / slip;
      v = batVelocity + tangent - scene.bounce * closing * contact->normal;
    }
  }

  result.touched = f.touched;
  if (scene.body) {
    const glm::vec3 nearest = ClosestOnSegment(p, scene.body->a, scene.body->b);
    if (glm::length(p - nearest) < scene.body->radius + r) {
      result.outcome = Outcome::Hit;
      return true;
    }
  }
  for (const Cup& cup : scene.cups) {
    if (!(before.y >= cup.centre.y && p.y < cup.centre.y)) continue;
    const glm::vec3 local = glm::conjugate(cup.rotation) * (p - cup.centre);
    // Its centre well inside the rim: a ball that meets the rim may go either way.
    if (std::abs(local.x) <= cup.half.x - 0.5f * r && std::abs(local.z) <= cup.half.y - 0.5f * r) {
      result.outcome = Outcome::Cup;
      result.cup = cup.slot;
      return true;
    }
  }
  return p.y < scene.lowest;
}

// To the bit: the same bits give the same flight from here on.
bool SameFlight(const Flight& a, const Flight& b) {
  return a.touched == b.touched && std::memcmp(&a.position, &b.position, sizeof a.position) == 0 &&
         std::memcmp(&a.velocity, &b.velocity, sizeof a.velocity) == 0;
}

bool WithinHorizon(int step, float horizon) { return static_cast<float>(step) * kStep <= horizon; }

}  // namespace

Result Follow(const Scene& scene, const Ball& start, const std::vector<float>& swingStarts, float horizon) {
  Result result;
  Flight f{start.position, start.velocity, false};
  for (int step = 1; WithinHorizon(step, horizon); ++step)
    if (Advance(scene, start.radius, step, swingStarts, f, result)) return result;
  return result;
}

void Forecaster::FollowEach(const Scene& scene, const Ball& start, const std::vector<float>& running,
                            const std::vector<float>& extraStarts, std::vector<Result>& out, float horizon) {
  out.clear();
  // Without an extra swing, keeping the flight before each step: until a swing of its own
  // begins, a ball with one follows exactly this path.
  _path.clear();
  _near.assign(1, 0);
  Result idle;
  Flight f{start.position, start.velocity, false};
  for (int step = 1; WithinHorizon(step, horizon); ++step) {
    _path.push_back(f);
    bool met = false;
    const bool settled = Advance(scene, start.radius, step, running, f, idle, &met);
    // Where the path met a bat, or passed where a swing might: any swing's ball may part from the
    // path there, and nowhere else.
    bool near = met;
    for (const Hand& hand : scene.hands) near = near || hand.MayReach(f.position, start.radius);
    _near.push_back(near ? 1 : 0);
    if (settled) break;
  }
  out.push_back(idle);

  for (float extra : extraStarts) {
    _starts.assign(running.begin(), running.end());
    _starts.push_back(extra);
    // The first step whose time reaches the extra swing's start; the steps before it are the
    // path's, step for step, and the fate is the same if they settle it already.
    int first = 1;
    while (WithinHorizon(first, horizon) && static_cast<float>(first) * kStep < extra) ++first;
    const int pathSteps = static_cast<int>(_path.size());
    // Until the first step of its swing near the path's ball, the ball stays on the path; with
    // none before the swing is over, it goes the path's way.
    const float swing = 2.0f * HandMovementBehaviour::kLegDuration;
    int from = first;
    while (from <= pathSteps && static_cast<float>(from) * kStep - extra <= swing && _near[static_cast<std::size_t>(from)] == 0)
      ++from;
    if (from > pathSteps || static_cast<float>(from) * kStep - extra > swing) {
      out.push_back(idle);
      continue;
    }
    Result result;
    Flight g = _path[static_cast<std::size_t>(from - 1)];
    result.touched = g.touched;
    for (int step = from; WithinHorizon(step, horizon); ++step) {
      if (Advance(scene, start.radius, step, _starts, g, result)) break;
      // Once its swing is over the hands move as on the path; a swing that never met the ball
      // leaves it exactly on the path, and so to the path's fate.
      const float next = static_cast<float>(step + 1) * kStep;
      if (next - extra > 2.0f * HandMovementBehaviour::kLegDuration && static_cast<std::size_t>(step) < _path.size() &&
          SameFlight(g, _path[static_cast<std::size_t>(step)])) {
        result = idle;
        break;
      }
    }
    out.push_back(result);
  }
}

bool Observe(const LevelBehaviour& level, const std::vector<glm::vec3>& targetRests, const BallBehaviour& ball,
             Scene& scene) {
  const PlayerBehaviour* player = level.Player();
  const HandMovementBehaviour* hands = player != nullptr ? player->Hands() : nullptr;
  if (hands == nullptr || targetRests.size() != 2) return false;
  // Filled in place: the hands, their bats and paths and the cups keep their room.
  scene.gravity = engine::Engine::Current().Physics().Gravity();
  scene.body.reset();
  scene.cups.clear();
  scene.bounce = 0.0f;
  scene.friction = engine::RigidBody::kDefaultFriction;
  std::size_t handCount = 0;

  const engine::RigidBody* ballBody = ball.GetRigidBody();
  float batBounce = 0.0f, batFriction = engine::RigidBody::kDefaultFriction;
  struct Side {
    const engine::IKChain* chain;
    const engine::Transform* target;
    float endX;
  };
  const Side sides[2] = {{hands->RightHand(), hands->RightHandTarget(), HandMovementBehaviour::kRightHandX},
                         {hands->LeftHand(), hands->LeftHandTarget(), HandMovementBehaviour::kLeftHandX}};
  for (int i = 0; i < 2; ++i) {
    const Side& side = sides[i];
    if (side.chain == nullptr || side.target == nullptr) continue;
    const auto& joints = side.chain->Joints();
    if (joints.size() < 2) continue;
    if (handCount == scene.hands.size()) scene.hands.emplace_back();
    Hand& hand = scene.hands[handCount];
    hand.reach = 0.0f;
    hand.bats.clear();
    bool complete = true;
    for (std::size_t j = 0; j + 1 < joints.size(); ++j) {
      if (!joints[j] || !joints[j + 1]) complete = false;
      if (complete) hand.reach += glm::length(joints[j + 1]->Position() - joints[j]->Position());
    }
    if (!complete) continue;
    hand.shoulder = joints.front()->Position();
    const engine::Transform& end = *joints.back().Get();
    hand.rotation = end.Rotation();
    hand.targetParent = side.target->Parent() != nullptr ? side.target->Parent()->LocalToWorld() : glm::mat4(1.0f);
    hand.targetRest = targetRests[static_cast<std::size_t>(i)];
    hand.endX = side.endX;
    hand.ease = engine::Tweens::DefaultEase();
    CollectBoxes(end.GetGameObject(), end, hand.bats);
    hand.Prepare();
    std::vector<engine::RigidBody*>& bodies = LookScratch().bodies;
    end.GetGameObject().GetComponentsInChildren(bodies);
    for (const engine::RigidBody* body : bodies) {
      batBounce = body->Bounciness();
      batFriction = body->Friction();
    }
    ++handCount;
  }
  scene.hands.resize(handCount);
  if (ballBody != nullptr) {
    scene.bounce = 0.5f * (ballBody->Bounciness() + batBounce);
    scene.friction = 0.5f * (ballBody->Friction() + batFriction);
  }

  std::vector<engine::Collider*>& colliders = LookScratch().colliders;
  player->GetGameObject().GetComponents(colliders);
  for (const engine::Collider* collider : colliders) {
    const auto* capsule = std::get_if<engine::CapsuleShape>(&collider->Shape());
    if (!collider->IsTrigger() || !collider->IsSimulated() || capsule == nullptr) continue;
    const engine::Transform& t = collider->GetTransform();
    glm::vec3 axis(0.0f);
    axis[capsule->axis] = std::max(0.0f, capsule->height / 2.0f - capsule->radius);
    scene.body = Capsule{t.TransformPoint(capsule->center - axis), t.TransformPoint(capsule->center + axis), capsule->radius};
  }

  float lowest = player->GetTransform().Position().y;
  if (const CupController* row = level.Cups()) {
    const auto& cups = row->Cups();
    for (std::size_t i = 0; i < cups.size(); ++i) {
      const CupBehaviour* cup = cups[i].Get();
      if (cup == nullptr || !cup->GetGameObject().ActiveInHierarchy()) continue;
      const engine::Collider* trigger = cup->Trigger();
      const auto* box = trigger != nullptr ? std::get_if<engine::BoxShape>(&trigger->Shape()) : nullptr;
      if (box == nullptr) continue;
      const engine::Transform& t = trigger->GetTransform();
      const glm::vec3 scale = glm::abs(t.LossyScale());
      Cup mouth;
      mouth.slot = static_cast<int>(i);
      mouth.rotation = t.Rotation();
      mouth.centre = t.TransformPoint(box->center);
      const float triggerTop = mouth.centre.y + box->halfExtents.y * scale.y;
      mouth.centre.y = RimOf(cup->GetGameObject(), triggerTop).value_or(triggerTop);
      mouth.half = glm::vec2(box->halfExtents.x * scale.x, box->halfExtents.z * scale.z);
      lowest = std::min(lowest, mouth.centre.y);
      scene.cups.push_back(mouth);
    }
  }
  scene.lowest = lowest - 3.0f;
  return true;
}

}  // namespace forecast
