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
#include "flow/drawn_scene.h"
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

// What learning the materials gathers, kept so that it allocates nothing once warm; one for each
// thread that runs a game.
struct Scratch {
  std::vector<engine::RigidBody*> bodies;
};
Scratch& LookScratch() {
  static thread_local Scratch scratch;
  return scratch;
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
    const bool inside = cup.round ? glm::length(glm::vec2(local.x, local.z)) <= cup.half.x - 0.5f * r
                                  : std::abs(local.x) <= cup.half.x - 0.5f * r && std::abs(local.z) <= cup.half.y - 0.5f * r;
    if (inside) {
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

Learned Learn(const LevelBehaviour& level, const BallBehaviour& ball) {
  Learned learned;
  learned.gravity = engine::Engine::Current().Physics().Gravity();
  float batBounce = 0.0f, batFriction = engine::RigidBody::kDefaultFriction;
  if (const PlayerBehaviour* player = level.Player())
    if (const HandMovementBehaviour* hands = player->Hands())
      for (const engine::IKChain* chain : {hands->RightHand(), hands->LeftHand()}) {
        if (chain == nullptr || chain->Joints().empty() || !chain->Joints().back()) continue;
        std::vector<engine::RigidBody*>& bodies = LookScratch().bodies;
        chain->Joints().back()->GetGameObject().GetComponentsInChildren(bodies);
        for (const engine::RigidBody* body : bodies) {
          batBounce = body->Bounciness();
          batFriction = body->Friction();
        }
      }
  if (const engine::RigidBody* body = ball.GetRigidBody()) {
    learned.bounce = 0.5f * (body->Bounciness() + batBounce);
    learned.friction = 0.5f * (body->Friction() + batFriction);
  }
  return learned;
}

bool Observe(const drawn::Scene& seen, const std::vector<glm::vec3>& targetRests, const Learned& learned, Scene& scene) {
  if (targetRests.size() != 2) return false;
  // Filled in place: the hands, their bats and paths and the cups keep their room.
  scene.gravity = learned.gravity;
  scene.bounce = learned.bounce;
  scene.friction = learned.friction;
  scene.body.reset();
  scene.cups.clear();
  std::size_t handCount = 0;
  for (std::size_t i = 0; i < 2; ++i) {
    const drawn::Arm& arm = seen.arms[i];
    if (!arm.drawn || arm.joints.size() < 2) continue;
    if (handCount == scene.hands.size()) scene.hands.emplace_back();
    Hand& hand = scene.hands[handCount];
    hand.reach = 0.0f;
    for (std::size_t j = 0; j + 1 < arm.joints.size(); ++j) hand.reach += glm::length(arm.joints[j + 1] - arm.joints[j]);
    hand.shoulder = arm.joints.front();
    hand.rotation = arm.handRotation;
    hand.targetParent = arm.targetParent;
    hand.targetRest = targetRests[i];
    hand.endX = arm.endX;
    hand.ease = engine::Tweens::DefaultEase();
    // Each drawn bat in the hand's frame.
    const glm::quat toHand = glm::conjugate(arm.handRotation);
    hand.bats.clear();
    for (const drawn::Box& bat : arm.bats)
      hand.bats.push_back({toHand * (bat.centre - arm.joints.back()), toHand * bat.rotation, bat.half});
    hand.Prepare();
    ++handCount;
  }
  scene.hands.resize(handCount);
  if (handCount == 0) return false;

  // The body as one upright capsule around every drawn part of it.
  float lowest = std::numeric_limits<float>::max();
  if (!seen.body.empty()) {
    glm::vec3 low(std::numeric_limits<float>::max()), high(-std::numeric_limits<float>::max());
    for (const drawn::Box& part : seen.body)
      for (int i = 0; i < 8; ++i) {
        const glm::vec3 corner((i & 1) ? 1.0f : -1.0f, (i & 2) ? 1.0f : -1.0f, (i & 4) ? 1.0f : -1.0f);
        const glm::vec3 p = part.centre + part.rotation * (corner * part.half);
        low = glm::min(low, p);
        high = glm::max(high, p);
      }
    const float radius = 0.5f * std::max(high.x - low.x, high.z - low.z);
    const glm::vec2 middle(0.5f * (low.x + high.x), 0.5f * (low.z + high.z));
    const float bottom = std::min(low.y + radius, 0.5f * (low.y + high.y));
    const float top = std::max(high.y - radius, bottom);
    scene.body = Capsule{{middle.x, bottom, middle.y}, {middle.x, top, middle.y}, radius};
    lowest = low.y;
  }
  for (const drawn::Cup& cup : seen.cups) {
    if (cup.radius <= 0.0f) continue;
    Cup mouth;
    mouth.slot = cup.slot;
    mouth.centre = cup.mouth;
    mouth.rotation = cup.rotation;
    mouth.half = glm::vec2(cup.radius);
    mouth.round = true;
    lowest = std::min(lowest, mouth.centre.y);
    scene.cups.push_back(mouth);
  }
  // With no body or cup drawn, below the hands.
  for (const Hand& hand : scene.hands) lowest = std::min(lowest, hand.shoulder.y - hand.reach);
  scene.lowest = lowest - 3.0f;
  return true;
}

void Track::See(double time, const glm::vec3& position, const glm::vec3& gravity) {
  if (_count > 0) {
    const Sample& last = _samples[_count - 1];
    if (last.position == position || time <= last.time) return;
    if (const std::optional<Ball> now = Estimate(gravity, 2, 0.0f)) {
      const float dt = static_cast<float>(time - last.time);
      const glm::vec3 expected = now->position + now->velocity * dt + 0.5f * gravity * dt * dt;
      if (glm::length(expected - position) > kTolerance) _count = 0;
    }
  }
  if (_count == 0) _began = time;
  if (_count == kKept) {
    std::copy(_samples.begin() + 1, _samples.end(), _samples.begin());
    --_count;
  }
  _samples[_count++] = {time, position};
}

std::optional<Ball> Track::Estimate(const glm::vec3& gravity, std::size_t frames, float radius) const {
  if (_count < std::max<std::size_t>(frames, 2)) return std::nullopt;
  // Less the fall, a free flight is a straight line in time: fit it about the last moment.
  const double end = _samples[_count - 1].time;
  double n = 0.0, st = 0.0, stt = 0.0;
  glm::dvec3 sy(0.0), sty(0.0);
  for (std::size_t i = 0; i < _count; ++i) {
    const Sample& s = _samples[i];
    const double t = s.time - end;
    const glm::dvec3 y = glm::dvec3(s.position) - 0.5 * glm::dvec3(gravity) * t * t;
    n += 1.0;
    st += t;
    stt += t * t;
    sy += y;
    sty += t * y;
  }
  const double det = n * stt - st * st;
  if (det <= 1e-12) return std::nullopt;
  const glm::dvec3 v = (n * sty - st * sy) / det;
  const glm::dvec3 p = (sy - v * st) / n;
  return Ball{glm::vec3(p), glm::vec3(v), radius};
}

}  // namespace forecast
