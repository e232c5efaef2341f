/*
 * Builds a sweep between two orientations and compares it with glm::slerp at several fractions,
 * component by component and with exact equality, so a result that is merely close fails.
 */
#include <gtest/gtest.h>

#include <glm/gtc/quaternion.hpp>

#include "platform/physics/swept_rotation.h"

namespace {

struct TurnCase {
  const char* what;
  glm::quat from;
  glm::quat to;
};

glm::quat Turn(float radians, glm::vec3 axis) { return glm::angleAxis(radians, glm::normalize(axis)); }

// Kinematic bodies are swept with it at every substep: any bit of difference from slerp would
// change every replay recorded before.
TEST(SweptRotationTest, EveryFractionIsSlerpsToTheBit) {
  const glm::quat a = Turn(0.8f, {0.2f, 1.0f, -0.3f});
  // Chosen around slerp's branches: it negates one end when the dot product is negative, and
  // blends linearly when the two are almost equal. At 3.1 radians the dot product is near zero,
  // about 0.02, just short of the change of sign.
  const TurnCase cases[] = {
      {"a quarter turn", a, a * Turn(1.5707964f, {0.0f, 0.0f, 1.0f})},
      {"a step's small turn", a, a * Turn(2e-3f, {1.0f, 0.3f, 0.0f})},
      {"the same orientation", a, a},
      {"nearly the same, mixed", a, glm::normalize(a + glm::quat(0.0f, 1e-8f, 0.0f, 0.0f))},
      {"the other hemisphere, the short way round", a, -(a * Turn(0.4f, {0.0f, 1.0f, 0.0f}))},
      {"almost half a turn", a, a * Turn(3.1f, {0.5f, -0.5f, 1.0f})},
  };
  for (const TurnCase& c : cases) {
    const engine::SweptRotation sweep(c.from, c.to);
    for (float fraction : {0.0f, 0.25f, 0.5f, 0.75f, 0.999f}) {
      const glm::quat expected = glm::slerp(c.from, c.to, fraction);
      const glm::quat got = sweep.At(fraction);
      EXPECT_EQ(got.w, expected.w) << c.what << " at " << fraction;
      EXPECT_EQ(got.x, expected.x) << c.what << " at " << fraction;
      EXPECT_EQ(got.y, expected.y) << c.what << " at " << fraction;
      EXPECT_EQ(got.z, expected.z) << c.what << " at " << fraction;
    }
  }
}

}  // namespace
