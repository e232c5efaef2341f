#pragma once
// Vector helpers for placing things around a point.
#include <glm/glm.hpp>

class VectorExtensions {
 public:
  // A point at a distance in [lowerBound, upperBound] from the origin, at a whole number of
  // degrees (0..359). The radius is drawn from engine::Random before the angle, so a seeded run
  // places things the same way.
  static glm::vec2 RandomInsideAnnulus(float lowerBound, float upperBound);
};

// The same operations for code that reaches them through the handler.
class VectorExtensionsHandler {
 public:
  static glm::vec2 RandomInsideAnnulus(float lowerBound, float upperBound) {
    return VectorExtensions::RandomInsideAnnulus(lowerBound, upperBound);
  }
};
