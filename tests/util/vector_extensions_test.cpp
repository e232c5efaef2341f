/*
 * Tests VectorExtensions::RandomInsideAnnulus, which returns a point whose length lies between two
 * radii and whose direction is a whole number of degrees. It draws from engine::Random, so the
 * tests seed that first. Some check ranges and spread over many draws, others replay a seed to
 * compare exact points.
 */
#include "util/vector_extensions.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/core/random.h"

namespace {

TEST(VectorExtensionsTest, LengthsStayWithinTheBounds) {
  engine::Random::Seed(17);
  // Both start beyond the opposite end of the range, so the first draw replaces them.
  float shortest = 1e9f;
  float longest = 0.0f;
  for (int i = 0; i < 5000; ++i) {
    const float length = glm::length(VectorExtensions::RandomInsideAnnulus(2.0f, 5.0f));
    // The length is recomputed from rounded float coordinates, so it may miss a bound slightly.
    ASSERT_GE(length, 2.0f - 1e-4f);
    ASSERT_LE(length, 5.0f + 1e-4f);
    shortest = std::min(shortest, length);
    longest = std::max(longest, length);
  }
  // The draws spread over the ring instead of sitting on one circle.
  EXPECT_LT(shortest, 2.1f);
  EXPECT_GT(longest, 4.9f);
}

TEST(VectorExtensionsTest, EqualBoundsGiveThatLength) {
  engine::Random::Seed(3);
  for (int i = 0; i < 200; ++i) EXPECT_NEAR(glm::length(VectorExtensions::RandomInsideAnnulus(3.0f, 3.0f)), 3.0f, 1e-5f);
}

TEST(VectorExtensionsTest, DirectionsCoverEveryQuadrantAtWholeDegrees) {
  engine::Random::Seed(8);
  bool quadrants[4] = {};
  for (int i = 0; i < 1000; ++i) {
    const glm::vec2 point = VectorExtensions::RandomInsideAnnulus(1.0f, 2.0f);
    // A negative x adds 1 and a negative y adds 2, giving each quadrant its own index; (-1, -1)
    // sets number 3.
    quadrants[(point.x >= 0 ? 0 : 1) + (point.y >= 0 ? 0 : 2)] = true;
    const double degrees = std::atan2(point.y, point.x) * 180.0 / 3.14159265358979323846;
    EXPECT_NEAR(degrees, std::round(degrees), 1e-3) << "angle " << degrees;
  }
  for (bool hit : quadrants) EXPECT_TRUE(hit);
}

TEST(VectorExtensionsTest, RadiusIsDrawnBeforeTheAngle) {
  for (std::uint64_t seed : {1u, 99u, 4242u}) {
    engine::Random::Seed(seed);
    // These draws repeat the function's own order, radius and then angle. Taking them the other
    // way round would use different parts of the stream and give another point for the same seed.
    const float radius = engine::Random::Range(0.5f, 8.0f);
    const float angle = glm::radians(static_cast<float>(engine::Random::Range(0, 360)));

    engine::Random::Seed(seed);
    const glm::vec2 point = VectorExtensions::RandomInsideAnnulus(0.5f, 8.0f);
    EXPECT_NEAR(point.x, radius * std::cos(angle), 1e-5f) << "seed " << seed;
    EXPECT_NEAR(point.y, radius * std::sin(angle), 1e-5f) << "seed " << seed;
  }
}

TEST(VectorExtensionsHandlerTest, ForwardsToVectorExtensions) {
  engine::Random::Seed(5);
  const glm::vec2 direct = VectorExtensions::RandomInsideAnnulus(1.0f, 4.0f);
  // Reseeding makes both calls use the same draws, so the coordinates can be compared exactly.
  engine::Random::Seed(5);
  const glm::vec2 handled = VectorExtensionsHandler::RandomInsideAnnulus(1.0f, 4.0f);
  EXPECT_EQ(handled.x, direct.x);
  EXPECT_EQ(handled.y, direct.y);
}

}  // namespace
