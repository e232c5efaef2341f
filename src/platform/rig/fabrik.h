#pragma once
// FABRIK (Aristidou and Lasenby, 2011): inverse kinematics for a chain of joints by repeatedly
// dragging the chain to the target and back to its root, keeping every bone's length.
#include <span>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace engine {

struct FabrikResult {
  int iterations = 0;   // forward-and-back passes run
  float distance = 0.0f;  // from the end joint to the target afterwards
  bool reachable = true;  // false: the target is further than the chain is long
};

// Moves `joints` (root first; the root stays put) towards a pose whose end is on `target`.
// `boneLengths[i]` is the length from joint i to joint i + 1. An unreachable target lays the
// chain straight towards it; a reachable one is iterated from the given pose until the end is
// within `tolerance`, or `maxIterations` passes have run.
FabrikResult SolveFabrik(std::span<glm::vec3> joints, std::span<const float> boneLengths, const glm::vec3& target,
                         float tolerance, int maxIterations);

// The shortest rotation taking unit vector `from` onto unit vector `to`: how a solved joint
// turns its bone onto the new direction. Opposite vectors turn half way round a perpendicular.
glm::quat RotationBetween(const glm::vec3& from, const glm::vec3& to);

}  // namespace engine
