#include "platform/physics/rope_simulation.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace engine {
namespace {

// One end of a constraint: a free particle, a fixed point, or a point on a body.
struct End {
  glm::vec4* particle = nullptr;  // free particle (moves by inverseMass)
  RopeBody* body = nullptr;
  glm::vec3 local{0.0f};  // on the body, in its frame
  glm::vec3 fixed{0.0f};
  float inverseMass = 0.0f;

  // From a body's centre to the point, in the world; zero for the other kinds.
  glm::vec3 Arm() const { return body != nullptr ? body->rotation * local : glm::vec3(0.0f); }
  glm::vec3 Position(const glm::vec3& arm) const {
    if (particle != nullptr) return glm::vec3(*particle);
    if (body != nullptr) return body->position + arm;
    return fixed;
  }
  // How easily the point moves along `n`: a body resists with its mass and its inertia. `turn`
  // receives how a unit push along n turns the body, for Move.
  float Weight(const glm::vec3& n, const glm::vec3& arm, glm::vec3& turn) const {
    if (particle != nullptr) return inverseMass;
    if (body != nullptr) {
      const glm::vec3 rn = glm::cross(arm, n);
      turn = body->inverseInertia * rn;
      return body->inverseMass + glm::dot(rn, turn);
    }
    return 0.0f;
  }
  void Move(const glm::vec3& n, float lambda, const glm::vec3& turn) const {
    if (particle != nullptr) {
      *particle += glm::vec4(n * (inverseMass * lambda), 0.0f);
    } else if (body != nullptr) {
      const glm::vec3 linear = n * (body->inverseMass * lambda);
      const glm::vec3 angular = turn * lambda;
      body->position += linear;
      body->linearCorrection += linear;
      body->angularCorrection += angular;
      const glm::quat spin(0.0f, angular.x, angular.y, angular.z);
      body->rotation = glm::normalize(body->rotation + 0.5f * (spin * body->rotation));
    }
  }
};

End EndOf(RopeState& rope, std::span<RopeBody> bodies, int particle) {
  End end;
  const int pin = rope.pinOf[static_cast<std::size_t>(particle)];
  if (pin < 0) {
    end.particle = &rope.predicted[static_cast<std::size_t>(particle)];
    end.inverseMass = 1.0f / rope.particleMass;
    return end;
  }
  const RopePin& p = rope.pins[static_cast<std::size_t>(pin)];
  if (p.body >= 0) {
    end.body = &bodies[static_cast<std::size_t>(p.body)];
    end.local = p.point;
  } else {
    end.fixed = p.point;
  }
  return end;
}

// Project for ends that are particles or fixed points: the same steps without the bodies'
// terms (a fixed end has no inverse mass).
void ProjectPoints(const End& a, const End& b, float length, bool stretchOnly) {
  const glm::vec3 d = (b.particle != nullptr ? glm::vec3(*b.particle) : b.fixed) -
                      (a.particle != nullptr ? glm::vec3(*a.particle) : a.fixed);
  const float distance = glm::length(d);
  if (distance < 1e-9f) return;
  const float c = distance - length;
  if (stretchOnly && c <= 0.0f) return;
  const glm::vec3 n = d / distance;
  const float w = a.inverseMass + b.inverseMass;
  if (w <= 0.0f) return;
  const float lambda = c / w;
  if (a.particle != nullptr) *a.particle += glm::vec4(n * (a.inverseMass * lambda), 0.0f);
  if (b.particle != nullptr) *b.particle += glm::vec4(n * (b.inverseMass * -lambda), 0.0f);
}

// Pulls the two ends to `length` apart; with `stretchOnly`, only when they are further apart.
void Project(const End& a, const End& b, float length, bool stretchOnly) {
  if (a.body == nullptr && b.body == nullptr) {
    ProjectPoints(a, b, length, stretchOnly);
    return;
  }
  // Each end's arm is taken once, for its position, weight and move: a's move comes first and
  // turns a's body, so b takes its arm again when it sits on the same body.
  const glm::vec3 armA = a.Arm();
  const glm::vec3 armB = b.Arm();
  const glm::vec3 d = b.Position(armB) - a.Position(armA);
  const float distance = glm::length(d);
  if (distance < 1e-9f) return;
  const float c = distance - length;
  if (stretchOnly && c <= 0.0f) return;
  const glm::vec3 n = d / distance;
  glm::vec3 turnA(0.0f), turnB(0.0f);
  const float w = a.Weight(n, armA, turnA) + b.Weight(n, armB, turnB);
  if (w <= 0.0f) return;
  const float lambda = c / w;
  a.Move(n, lambda, turnA);
  if (b.body != nullptr && b.body == a.body) turnB = b.body->inverseInertia * glm::cross(b.Arm(), n);
  b.Move(n, -lambda, turnB);
}

// A padded particle as four float lanes (GCC and Clang vector extensions: SSE on x86, NEON on
// ARM).
typedef float Lanes __attribute__((vector_size(16)));
static_assert(sizeof(Lanes) == sizeof(glm::vec4));

// What a sweep reads of a rope on every constraint, gathered once.
struct Sweep {
  glm::vec4* predicted;
  const std::uint8_t* pinned;  // per constraint: whether either particle is pinned
  const End* ends;             // of every particle, for the pinned constraints
  float segmentLength;
};

// The constraint between two free particles of one mass, at p[0] and p[1]: each moves half the
// error. Four lanes at once, the fourth always zero; each lane does what glm does to a
// component, so the result is the same.
inline void ConstrainFree(glm::vec4* p, float length) {
  Lanes a, b;
  std::memcpy(&a, &p[0], sizeof a);
  std::memcpy(&b, &p[1], sizeof b);
  const Lanes d = b - a;
  const Lanes squares = d * d;
  const float distance = std::sqrt((squares[0] + squares[1]) + squares[2]);
  if (distance < 1e-9f) return;
  const Lanes move = d * (0.5f * (distance - length) / distance);
  a += move;
  b -= move;
  std::memcpy(&p[0], &a, sizeof a);
  std::memcpy(&p[1], &b, sizeof b);
}

// The distance constraint between particles i and i + 1 of a rope.
inline void Constrain(const Sweep& sweep, int i) {
  if (sweep.pinned[i] != 0)
    Project(sweep.ends[i], sweep.ends[i + 1], sweep.segmentLength, false);
  else
    ConstrainFree(sweep.predicted + i, sweep.segmentLength);
}

// Reused from step to step: ropes are stepped on the main thread only.
struct Scratch {
  std::vector<Sweep> sweeps;
  std::vector<End> ends;
  std::vector<std::uint8_t> pinned;
};
Scratch& SweepScratch() {
  static Scratch scratch;
  return scratch;
}

// The wavefront keeps the order of any two constraints on one particle. Constraints on bodies
// may reach across ropes; their order is kept when they all sit at one index of ropes of one
// length, as when every rope holds its load by its last particle.
bool SweepsAsWavefront(std::span<RopeState* const> ropes) {
  if (ropes.empty()) return false;
  const std::size_t n = ropes.front()->positions.size();
  int onBody = -1;
  for (const RopeState* rope : ropes) {
    if (rope->positions.size() != n || n < 2) return false;
    for (const RopePin& pin : rope->pins) {
      if (pin.body < 0 || pin.particle < 0 || static_cast<std::size_t>(pin.particle) >= n) continue;
      for (int constraint : {pin.particle - 1, pin.particle}) {
        if (constraint < 0 || static_cast<std::size_t>(constraint) + 1 >= n) continue;
        if (onBody >= 0 && onBody != constraint) return false;
        onBody = constraint;
      }
    }
  }
  return true;
}

}  // namespace

glm::vec3 RopeBodyPoint(const RopeBody& body, const glm::vec3& local) { return body.position + body.rotation * local; }

void RopeState::Lay(const glm::vec3& from, const glm::vec3& to, int count) {
  count = std::max(count, 2);
  positions.resize(static_cast<std::size_t>(count));
  velocities.assign(static_cast<std::size_t>(count), glm::vec3(0.0f));
  for (int i = 0; i < count; ++i)
    positions[static_cast<std::size_t>(i)] = from + (to - from) * (static_cast<float>(i) / static_cast<float>(count - 1));
}

float RopeState::Length() const {
  float length = 0.0f;
  for (std::size_t i = 1; i < positions.size(); ++i) length += glm::length(positions[i] - positions[i - 1]);
  return length;
}

void StepRopes(std::span<RopeState* const> ropes, std::span<RopeBody> bodies, const RopeStepSettings& settings) {
  const float h = settings.dt;
  const float keep = 1.0f / (1.0f + settings.damping * h);
  for (RopeState* rope : ropes) {
    const std::size_t n = rope->positions.size();
    rope->predicted.resize(n);
    rope->pinOf.assign(n, -1);
    for (std::size_t k = 0; k < rope->pins.size(); ++k) {
      const int particle = rope->pins[k].particle;
      if (particle >= 0 && static_cast<std::size_t>(particle) < n) rope->pinOf[static_cast<std::size_t>(particle)] = static_cast<int>(k);
    }
    for (std::size_t i = 0; i < n; ++i) {
      const int pin = rope->pinOf[i];
      if (pin < 0) {
        rope->velocities[i] = (rope->velocities[i] + settings.gravity * h) * keep;
        rope->predicted[i] = glm::vec4(rope->positions[i] + rope->velocities[i] * h, 0.0f);
      } else {
        const RopePin& p = rope->pins[static_cast<std::size_t>(pin)];
        rope->predicted[i] = glm::vec4(p.body >= 0 ? RopeBodyPoint(bodies[static_cast<std::size_t>(p.body)], p.point) : p.point, 0.0f);
      }
    }
  }

  // Sweeps of distance constraints, first particle to last, in the order of Gauss-Seidel: every
  // iteration of every rope in turn. Done strictly in that order each constraint waits on the one
  // before, so the ropes are swept as a wavefront instead: constraint i of iteration k runs in
  // round i + 2k, beside constraints of other iterations and ropes that share no particle with
  // it. Each constraint still sees exactly what it would in order, so the result is the same to
  // the bit; only the processor overlaps independent work.
  Scratch& scratch = SweepScratch();
  std::size_t total = 0;
  for (RopeState* rope : ropes) total += rope->positions.size();
  scratch.ends.resize(total);
  scratch.pinned.resize(total);
  scratch.sweeps.clear();
  std::size_t first = 0;
  for (RopeState* rope : ropes) {
    const int n = static_cast<int>(rope->positions.size());
    const int* pinOf = rope->pinOf.data();
    std::uint8_t* pinned = scratch.pinned.data() + first;
    End* ends = scratch.ends.data() + first;
    for (int i = 0; i < n; ++i) pinned[i] = pinOf[i] >= 0 || (i + 1 < n && pinOf[i + 1] >= 0) ? 1 : 0;
    // Ends are needed only by the constraints with a pinned particle, at both their particles.
    for (int i = 0; i < n; ++i)
      if (pinned[i] != 0 || (i > 0 && pinned[i - 1] != 0)) ends[i] = EndOf(*rope, bodies, i);
    scratch.sweeps.push_back({rope->predicted.data(), pinned, ends, rope->segmentLength});
    first += static_cast<std::size_t>(n);
  }
  if (SweepsAsWavefront(ropes)) {
    // Within a round the order does not matter, but for constraints on a body shared by ropes:
    // those sit at one index, so they meet in rope order, as in the plain sweeps.
    const int constraints = static_cast<int>(ropes.front()->positions.size()) - 1;
    const int iterations = settings.iterations;
    for (int round = 0; round < constraints + 2 * (iterations - 1); ++round) {
      const int highest = round - 2 * std::max(0, (round - constraints + 2) / 2);
      const int lowest = round - 2 * std::min(iterations - 1, round / 2);
      for (const Sweep& sweep : scratch.sweeps)
        for (int i = highest; i >= lowest; i -= 2) Constrain(sweep, i);
    }
  } else {
    for (int iteration = 0; iteration < settings.iterations; ++iteration)
      for (std::size_t r = 0; r < ropes.size(); ++r)
        for (int i = 0; i + 1 < static_cast<int>(ropes[r]->positions.size()); ++i) Constrain(scratch.sweeps[r], i);
  }
  // Tethers from each pin held in place, last: the part of the rope beyond a pin cannot be
  // further from it than its rest length along the rope.
  for (std::size_t r = 0; r < ropes.size(); ++r) {
    RopeState* rope = ropes[r];
    const End* ends = scratch.sweeps[r].ends;
    const int n = static_cast<int>(rope->positions.size());
    for (const RopePin& pin : rope->pins) {
      if (pin.body >= 0) continue;
      const End& anchor = ends[pin.particle];
      for (int i = 0; i < n; ++i) {
        if (i == pin.particle) continue;
        const float reach = rope->segmentLength * static_cast<float>(std::abs(i - pin.particle));
        if (rope->pinOf[static_cast<std::size_t>(i)] < 0) {
          glm::vec4& p = rope->predicted[static_cast<std::size_t>(i)];
          const glm::vec3 d = glm::vec3(p) - pin.point;
          const float distance = glm::length(d);
          if (distance > reach) p = glm::vec4(pin.point + d * (reach / distance), 0.0f);
          continue;
        }
        Project(anchor, ends[i], reach, true);
      }
    }
  }

  for (RopeState* rope : ropes) {
    const std::size_t n = rope->positions.size();
    for (std::size_t i = 0; i < n; ++i) {
      glm::vec3 p(rope->predicted[i]);
      const int pin = rope->pinOf[i];
      if (pin >= 0) {
        const RopePin& q = rope->pins[static_cast<std::size_t>(pin)];
        if (q.body >= 0) p = RopeBodyPoint(bodies[static_cast<std::size_t>(q.body)], q.point);
      }
      rope->velocities[i] = (p - rope->positions[i]) / h;
      rope->positions[i] = p;
    }
  }
}

}  // namespace engine
