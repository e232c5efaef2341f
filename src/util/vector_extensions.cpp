#include "util/vector_extensions.h"

#include <cmath>

#include "platform/core/random.h"

glm::vec2 VectorExtensions::RandomInsideAnnulus(float lowerBound, float upperBound) {
  // Two statements: the draw order is part of what a seed replays.
  const float radius = engine::Random::Range(lowerBound, upperBound);
  const int degrees = engine::Random::Range(0, 360);
  const float angle = glm::radians(static_cast<float>(degrees));
  return {radius * std::cos(angle), radius * std::sin(angle)};
}
