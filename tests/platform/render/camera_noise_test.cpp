// Camera noise: a seeded, smooth shake of a virtual camera's placement, scaled by its gain.
#include <gtest/gtest.h>

#include "platform/core/random.h"
#include "platform/render/rendering.h"
#include "support/engine_fixture.h"

namespace {

class CameraNoiseTest : public EngineFixture {
 protected:
  engine::VirtualCamera& Camera() {
    engine::GameObject& object = Make("vcam");
    object.GetTransform().SetPosition({1.0f, 2.0f, -5.0f});
    return *object.AddComponent<engine::VirtualCamera>();
  }
};

TEST_F(CameraNoiseTest, NoNoiseOrNoGainLeavesThePlacementAlone) {
  engine::VirtualCamera& camera = Camera();
  Frames(3);
  EXPECT_EQ(camera.ShakenPosition(), glm::vec3(1.0f, 2.0f, -5.0f));
  engine::CameraNoise* noise = camera.AddNoise();
  // Twenty frames rather than one, so that a shake that happens to pass through zero cannot hide.
  for (int i = 0; i < 20; ++i) {
    Frames(1);
    EXPECT_EQ(camera.ShakenPosition(), glm::vec3(1.0f, 2.0f, -5.0f));
    EXPECT_EQ(camera.ShakenRotation(), camera.GetTransform().Rotation());
  }
  noise->SetAmplitudeGain(5.0f);
  Frames(1);
  EXPECT_NE(camera.ShakenPosition(), glm::vec3(1.0f, 2.0f, -5.0f));
}

TEST_F(CameraNoiseTest, OffsetGrowsWithTheGainAndStaysWithinTheProfile) {
  engine::CameraNoise* noise = Camera().AddNoise();
  // At gain 1 the first value bounds the offset on each axis, and the second bounds the turn about
  // each axis in radians.
  noise->SetProfile(0.1f, 0.02f, 8.0f);
  float largest = 0.0f;
  for (int i = 0; i < 600; ++i) {
    const double t = i / 60.0;
    noise->SetAmplitudeGain(1.0f);
    const glm::vec3 one = noise->PositionOffset(t);
    noise->SetAmplitudeGain(2.5f);
    // Asked at the same time as the sample before it, so only the gain differs and the offset must
    // be exactly 2.5 times as long, up to rounding.
    const glm::vec3 more = noise->PositionOffset(t);
    EXPECT_LT(glm::length(more - one * 2.5f), 1e-6f);
    for (int axis = 0; axis < 3; ++axis) EXPECT_LE(std::abs(one[axis]), 0.1f + 1e-6f);
    largest = std::max(largest, glm::length(one));
    // The worst case is a full turn on three axes at once: 2.5 * 0.02 * sqrt(3), about 0.087
    // radians.
    EXPECT_LE(glm::angle(noise->RotationOffset(t)), 2.5f * 0.02f * std::sqrt(3.0f) + 1e-5f);
  }
  EXPECT_GT(largest, 0.03f) << "it does shake";
}

TEST_F(CameraNoiseTest, ShakeIsSmoothAndTheSameForTheSameSeed) {
  engine::CameraNoise* noise = Camera().AddNoise();
  noise->SetAmplitudeGain(1.0f);
  std::vector<glm::vec3> first;
  // Half a second in steps of about 4 ms, fine enough for a jump to stand out.
  for (int i = 0; i < 120; ++i) first.push_back(noise->PositionOffset(i / 240.0));
  for (std::size_t i = 1; i < first.size(); ++i)
    EXPECT_LT(glm::length(first[i] - first[i - 1]), 0.02f) << "no jumps between nearby times";
  // Asking again must give the same values, so the offset depends on the time asked for and not on
  // the number of calls.
  for (int i = 0; i < 120; ++i) EXPECT_EQ(noise->PositionOffset(i / 240.0), first[static_cast<std::size_t>(i)]);
  // The noise component already exists here, so it has to follow a seed that is set after it was
  // added.
  engine::Random::Seed(99);
  int same = 0;
  for (int i = 0; i < 120; ++i) same += noise->PositionOffset(i / 240.0) == first[static_cast<std::size_t>(i)] ? 1 : 0;
  EXPECT_LT(same, 5) << "another seed shakes differently";
}

}  // namespace
