#include "platform/rig/fabrik.h"

#include <cmath>

#include "platform/core/assert.h"

namespace engine {
namespace {

// Places `moved` at `length` from `fixed`, on the line through both. Joints that coincide have no
// line: keep the direction the next bone had, or point up when there is none either.
glm::vec3 PlaceAt(const glm::vec3& fixed, const glm::vec3& moved, float length, const glm::vec3& fallback) {
  const glm::vec3 d = moved - fixed;
  const float r = glm::length(d);
  if (r > 1e-12f) return fixed + d * (length / r);
  const float f = glm::length(fallback);
  return fixed + (f > 1e-12f ? fallback / f : glm::vec3(0.0f, 1.0f, 0.0f)) * length;
}

}  // namespace

FabrikResult SolveFabrik(std::span<glm::vec3> joints, std::span<const float> boneLengths, const glm::vec3& target,
                         float tolerance, int maxIterations) {
  FabrikResult result;
  const std::size_t n = joints.size();
  if (n < 2) {
    result.distance = n == 1 ? glm::length(target - joints[0]) : 0.0f;
    return result;
  }
  ENGINE_ASSERT(boneLengths.size() + 1 == n, "a chain of n joints has n - 1 bones");

  float total = 0.0f;
  for (float length : boneLengths) total += length;
  const glm::vec3 root = joints[0];

  if (glm::length(target - root) > total) {
    result.reachable = false;
    for (std::size_t i = 0; i + 1 < n; ++i) joints[i + 1] = PlaceAt(joints[i], target, boneLengths[i], joints[i + 1] - joints[i]);
    result.distance = glm::length(target - joints[n - 1]);
    return result;
  }

  result.distance = glm::length(target - joints[n - 1]);
  while (result.distance > tolerance && result.iterations < maxIterations) {
    // Forward: the end onto the target, then each joint towards its successor.
    joints[n - 1] = target;
    for (std::size_t i = n - 1; i-- > 0;) {
      const glm::vec3 next = i + 2 < n ? joints[i + 1] - joints[i + 2] : glm::vec3(0.0f);
      joints[i] = PlaceAt(joints[i + 1], joints[i], boneLengths[i], next);
    }
    // Backward: the root back in place, then each joint towards its predecessor.
    joints[0] = root;
    for (std::size_t i = 0; i + 1 < n; ++i) {
      const glm::vec3 previous = i > 0 ? joints[i] - joints[i - 1] : glm::vec3(0.0f);
      joints[i + 1] = PlaceAt(joints[i], joints[i + 1], boneLengths[i], previous);
    }
    ++result.iterations;
    result.distance = glm::length(target - joints[n - 1]);
  }
  return result;
}

glm::quat RotationBetween(const glm::vec3& from, const glm::vec3& to) {
  const float d = glm::dot(from, to);
  if (d < -0.999999f) {
    glm::vec3 axis = glm::cross(glm::vec3(1.0f, 0.0f, 0.0f), from);
    if (glm::length(axis) < 1e-6f) axis = glm::cross(glm::vec3(0.0f, 1.0f, 0.0f), from);
    return glm::angleAxis(3.14159265f, glm::normalize(axis));
  }
  const glm::vec3 c = glm::cross(from, to);
  return glm::normalize(glm::quat(1.0f + d, c.x, c.y, c.z));
}

}  // namespace engine
