#pragma once
// Position-based ropes: particles joined by distance constraints, pinned to targets or pulling on
// rigid bodies. The rope is stepped together with the rigid-body substeps: each substep the
// bodies it holds are predicted to the end of the substep, the constraints move particles and
// bodies, and the bodies' corrections go back to the rigid-body solver as velocity changes.
//
// Long-range tethers (Kim, Chentanez and Mueller, 2012) keep every particle within its rest
// distance along the rope of each pin, so a heavy load cannot stretch a rope of light particles
// however few iterations run.
#include <span>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace engine {

// A rigid body as the rope solver sees it during one substep. The caller fills the predicted
// pose and the mass properties; the solver moves the pose and adds up what it moved.
struct RopeBody {
  glm::vec3 position{0.0f};  // centre of mass, predicted to the end of the substep
  glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
  float inverseMass = 0.0f;
  glm::mat3 inverseInertia{0.0f};  // world space
  glm::vec3 linearCorrection{0.0f};
  glm::vec3 angularCorrection{0.0f};  // a rotation vector
};

// A particle held in place: on a world point (body < 0; the point is where the holder is at the
// end of this substep), or on a point of a body (the point is in the body's frame).
struct RopePin {
  int particle = 0;
  int body = -1;
  glm::vec3 point{0.0f};
};

struct RopeState {
  std::vector<glm::vec3> positions;
  std::vector<glm::vec3> velocities;
  float segmentLength = 0.0f;
  float particleMass = 0.01f;
  std::vector<RopePin> pins;
  // Scratch for the solver; padded, so that a particle is written and read back whole.
  std::vector<glm::vec4> predicted;
  std::vector<int> pinOf;

  // Lays `count` particles evenly from `from` to `to`, at rest.
  void Lay(const glm::vec3& from, const glm::vec3& to, int count);
  float Length() const;
};

struct RopeStepSettings {
  glm::vec3 gravity{0.0f, -9.81f, 0.0f};
  float dt = 1.0f / 240.0f;
  int iterations = 20;
  // Fraction of a particle's velocity lost per second: calms the rope without bodies feeling it.
  float damping = 0.5f;
};

// One substep of every rope at once, so that ropes holding the same body share it.
void StepRopes(std::span<RopeState* const> ropes, std::span<RopeBody> bodies, const RopeStepSettings& settings);

// Where a point given in a body's frame is, with the body at its current pose.
glm::vec3 RopeBodyPoint(const RopeBody& body, const glm::vec3& local);

}  // namespace engine
