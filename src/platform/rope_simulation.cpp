/*
 * Steps ropes as chains of particles by correcting positions rather than applying forces.
 * StepRopes predicts where free particles go, repeatedly pulls neighbours to the segment length,
 * applies tethers from fixed pins, and finally derives velocities from the distance covered.
 * Pinned particles are replaced by a fixed point or a point on a body, and Project shares each
 * correction between the two ends by how easily they move. Bodies are changed in place, so later
 * constraints, including those of other ropes, see the moved body, while the sums of its
 * corrections build up in the body for the caller.
 */
#include "platform/rope_simulation.h"

#include <algorithm>
#include <cmath>

namespace engine {
namespace {

// One end of a constraint: a free particle, a fixed point, or a point on a body.
struct End {
  glm::vec3* particle = nullptr;  // free particle (moves by inverseMass)
  RopeBody* body = nullptr;
  glm::vec3 local{0.0f};  // on the body, in its frame
  glm::vec3 fixed{0.0f};
  float inverseMass = 0.0f;

  glm::vec3 Position() const {
    if (particle != nullptr) return *particle;
    if (body != nullptr) return RopeBodyPoint(*body, local);
    return fixed;
  }
  // How easily the point moves along `n`: a body resists with its mass and its inertia.
  float Weight(const glm::vec3& n) const {
    if (particle != nullptr) return inverseMass;
    if (body != nullptr) {
      // The lever arm is turned into world axes, so inverseInertia has to be in world axes too. A
      // pull straight through the centre gives rn = 0 and leaves just the inverse mass.
      const glm::vec3 rn = glm::cross(body->rotation * local, n);
      return body->inverseMass + glm::dot(rn, body->inverseInertia * rn);
    }
    return 0.0f;
  }
  // Applies a correction of size lambda along `n`. Project passes lambda to one end and -lambda to
  // the other, so the two receive equal and opposite pushes; a fixed point takes none.
  void Move(const glm::vec3& n, float lambda) {
    if (particle != nullptr) {
      *particle += n * (inverseMass * lambda);
    } else if (body != nullptr) {
      const glm::vec3 linear = n * (body->inverseMass * lambda);
      const glm::vec3 angular = body->inverseInertia * glm::cross(body->rotation * local, n) * lambda;
      body->position += linear;
      body->linearCorrection += linear;
      body->angularCorrection += angular;
      // A small rotation vector is added as a quaternion derivative, half of spin times rotation.
      // The sum is no longer of unit length, hence the normalize.
      const glm::quat spin(0.0f, angular.x, angular.y, angular.z);
      body->rotation = glm::normalize(body->rotation + 0.5f * (spin * body->rotation));
    }
  }
};

End EndOf(RopeState& rope, std::span<RopeBody> bodies, int particle) {
  End end;
  const int pin = rope.pinOf[static_cast<std::size_t>(particle)];
  if (pin < 0) {
    // Points into the predicted buffer, so an End must not outlive a resize of it.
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

// Pulls the two ends to `length` apart; with `stretchOnly`, only when they are further apart.
void Project(End& a, End& b, float length, bool stretchOnly) {
  const glm::vec3 d = b.Position() - a.Position();
  const float distance = glm::length(d);
  // Coinciding ends give no direction to push along, and dividing by the distance would blow up.
  if (distance < 1e-9f) return;
  const float c = distance - length;
  if (stretchOnly && c <= 0.0f) return;
  const glm::vec3 n = d / distance;
  const float w = a.Weight(n) + b.Weight(n);
  // Two fixed points cannot move, and dividing by their zero weight must be avoided.
  if (w <= 0.0f) return;
  // With length 1, distance 1.2 and weights 5 and 1, lambda is 0.2 / 6 = 0.033: the first end
  // moves 0.167, the second 0.033, and together they close the gap of 0.2.
  const float lambda = c / w;
  a.Move(n, lambda);
  b.Move(n, -lambda);
}

}  // namespace

glm::vec3 RopeBodyPoint(const RopeBody& body, const glm::vec3& local) { return body.position + body.rotation * local; }

void RopeState::Lay(const glm::vec3& from, const glm::vec3& to, int count) {
  // Two particles at least, or the division by count - 1 below would be by zero.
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
  // Damping in implicit form: for damping of zero or more the factor stays between 0 and 1,
  // however long the step. Damping 0.5 with dt 0.02 keeps 1 / 1.01, about 0.99.
  const float keep = 1.0f / (1.0f + settings.damping * h);
  for (RopeState* rope : ropes) {
    const std::size_t n = rope->positions.size();
    rope->predicted.resize(n);
    // Rebuilt every step, as pins may have changed. When two pins name the same particle, the
    // later index stays.
    rope->pinOf.assign(n, -1);
    for (std::size_t k = 0; k < rope->pins.size(); ++k) {
      const int particle = rope->pins[k].particle;
      if (particle >= 0 && static_cast<std::size_t>(particle) < n) rope->pinOf[static_cast<std::size_t>(particle)] = static_cast<int>(k);
    }
    for (std::size_t i = 0; i < n; ++i) {
      const int pin = rope->pinOf[i];
      if (pin < 0) {
        rope->velocities[i] = (rope->velocities[i] + settings.gravity * h) * keep;
        rope->predicted[i] = rope->positions[i] + rope->velocities[i] * h;
      } else {
        const RopePin& p = rope->pins[static_cast<std::size_t>(pin)];
        rope->predicted[i] = p.body >= 0 ? RopeBodyPoint(bodies[static_cast<std::size_t>(p.body)], p.point) : p.point;
      }
    }
  }

  // All ropes take a turn within each iteration, so ropes that share a body settle against each
  // other instead of the last one winning.
  for (int iteration = 0; iteration < settings.iterations; ++iteration) {
    for (RopeState* rope : ropes) {
      const int n = static_cast<int>(rope->positions.size());
      for (int i = 0; i + 1 < n; ++i) {
        const int pa = rope->pinOf[static_cast<std::size_t>(i)];
        const int pb = rope->pinOf[static_cast<std::size_t>(i + 1)];
        if (pa < 0 && pb < 0) {
          // Two free particles of one mass: each moves half the error.
          glm::vec3& a = rope->predicted[static_cast<std::size_t>(i)];
          glm::vec3& b = rope->predicted[static_cast<std::size_t>(i + 1)];
          const glm::vec3 d = b - a;
          const float distance = glm::length(d);
          if (distance < 1e-9f) continue;
          // For distance 1.2 and segment length 1 the factor is 0.5 * 0.2 / 1.2 = 0.083, which
          // times `d` moves each particle 0.1. Shorter segments give a negative factor and are
          // pushed apart.
          const glm::vec3 move = d * (0.5f * (distance - rope->segmentLength) / distance);
          a += move;
          b -= move;
          continue;
        }
        End a = EndOf(*rope, bodies, i);
        End b = EndOf(*rope, bodies, i + 1);
        Project(a, b, rope->segmentLength, false);
      }
    }
  }
  // Tethers from each pin held in place, last: the part of the rope beyond a pin cannot be
  // further from it than its rest length along the rope.
  for (RopeState* rope : ropes) {
    const int n = static_cast<int>(rope->positions.size());
    for (const RopePin& pin : rope->pins) {
      if (pin.body >= 0) continue;
      End anchor = EndOf(*rope, bodies, pin.particle);
      for (int i = 0; i < n; ++i) {
        if (i == pin.particle) continue;
        // With segments of 0.5 and a pin on particle 0, particle 6 may be at most 3 away.
        const float reach = rope->segmentLength * static_cast<float>(std::abs(i - pin.particle));
        if (rope->pinOf[static_cast<std::size_t>(i)] < 0) {
          glm::vec3& p = rope->predicted[static_cast<std::size_t>(i)];
          const glm::vec3 d = p - pin.point;
          const float distance = glm::length(d);
          // The pin does not give way, so the free particle takes the whole correction and lands
          // on the sphere of radius `reach`.
          if (distance > reach) p = pin.point + d * (reach / distance);
          continue;
        }
        End other = EndOf(*rope, bodies, i);
        // The anchor has no weight: a body at the other end is moved alone, and a second fixed pin
        // leaves nothing to do.
        Project(anchor, other, reach, true);
      }
    }
  }

  for (RopeState* rope : ropes) {
    const std::size_t n = rope->positions.size();
    for (std::size_t i = 0; i < n; ++i) {
      glm::vec3 p = rope->predicted[i];
      const int pin = rope->pinOf[i];
      if (pin >= 0) {
        const RopePin& q = rope->pins[static_cast<std::size_t>(pin)];
        // The body may have moved since the prediction, so the particle is put where its final
        // pose has the point.
        if (q.body >= 0) p = RopeBodyPoint(bodies[static_cast<std::size_t>(q.body)], q.point);
      }
      // Taken from the actual displacement, so the constraints' corrections carry into the next
      // step's motion. The old position must be read before it is overwritten, and dt must not be
      // zero.
      rope->velocities[i] = (p - rope->positions[i]) / h;
      rope->positions[i] = p;
    }
  }
}

}  // namespace engine
