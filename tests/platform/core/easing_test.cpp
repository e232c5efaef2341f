/*
 * Checks the easing curves in two ways: against a table of known values, and by rules that whole
 * groups of curves must obey, such as exact end points, clamped time and symmetry. The groups are
 * built by walking the enumeration and by matching or composing curve names, so these tests rely
 * on the name functions, which have tests of their own at the end.
 */
#include "platform/core/easing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace engine {
namespace {

constexpr float kTolerance = 1e-6f;

std::vector<Ease> AllEases() {
  std::vector<Ease> eases;
  // Relies on the enumerators running from 0 without gaps and on InOutBounce being the last. A
  // curve added after it would be missed by the tests that loop over this list.
  for (int i = 0; i <= static_cast<int>(Ease::InOutBounce); ++i) eases.push_back(static_cast<Ease>(i));
  return eases;
}

std::vector<Ease> InOutEases() {
  std::vector<Ease> eases;
  for (Ease ease : AllEases())
    if (EaseName(ease).starts_with("InOut")) eases.push_back(ease);
  return eases;
}

// One row of the table. The overshoot changes the result of the Back curves; other rows just pass
// the default.
struct KnownValue {
  Ease ease;
  float t;
  float overshoot;
  float expected;
};

TEST(EaseTest, KnownValues) {
  const float s = kDefaultBackOvershoot;
  // The rows can be worked by hand. InOutQuad at 0.25 is half of InQuad at 0.5, so 0.25 / 2 =
  // 0.125. InBack is t * t * ((s + 1) * t - s), so an overshoot of 2.5 at 0.5 gives 0.25 * (1.75 -
  // 2.5) = -0.1875.
  const KnownValue cases[] = {
      {Ease::Linear, 0.3f, s, 0.3f},
      {Ease::InSine, 0.5f, s, 0.29289322f},
      {Ease::OutSine, 0.5f, s, 0.70710678f},
      {Ease::InOutSine, 0.25f, s, 0.14644661f},
      {Ease::InQuad, 0.5f, s, 0.25f},
      {Ease::OutQuad, 0.5f, s, 0.75f},
      {Ease::InOutQuad, 0.25f, s, 0.125f},
      {Ease::InOutQuad, 0.75f, s, 0.875f},
      {Ease::InCubic, 0.5f, s, 0.125f},
      {Ease::OutCubic, 0.5f, s, 0.875f},
      {Ease::InOutCubic, 0.25f, s, 0.0625f},
      {Ease::InQuart, 0.5f, s, 0.0625f},
      {Ease::OutQuart, 0.5f, s, 0.9375f},
      {Ease::InOutQuart, 0.25f, s, 0.03125f},
      {Ease::InQuint, 0.5f, s, 0.03125f},
      {Ease::OutQuint, 0.5f, s, 0.96875f},
      {Ease::InOutQuint, 0.25f, s, 0.015625f},
      {Ease::InExpo, 0.5f, s, 0.03125f},
      {Ease::OutExpo, 0.5f, s, 0.96875f},
      {Ease::InOutExpo, 0.25f, s, 0.015625f},
      {Ease::InCirc, 0.5f, s, 0.13397460f},
      {Ease::OutCirc, 0.5f, s, 0.86602540f},
      {Ease::InOutCirc, 0.25f, s, 0.06698730f},
      {Ease::InElastic, 0.5f, s, -0.015625f},
      {Ease::InElastic, 0.9f, s, -0.25f},
      {Ease::OutElastic, 0.5f, s, 1.015625f},
      // The standard in-out forms: not the in curve mirrored.
      {Ease::InOutElastic, 0.25f, s, 0.01196944f},
      {Ease::InOutElastic, 0.75f, s, 0.98803056f},
      {Ease::InBack, 0.5f, 2.5f, -0.1875f},
      {Ease::InBack, 0.5f, s, -0.0876975f},
      {Ease::OutBack, 0.5f, s, 1.0876975f},
      // No overshoot leaves the cubic.
      {Ease::OutBack, 0.5f, 0.0f, 0.875f},
      {Ease::InOutBack, 0.25f, s, -0.09968184f},
      {Ease::InOutBack, 0.75f, s, 1.09968184f},
      {Ease::OutBounce, 0.25f, s, 0.47265625f},
      {Ease::OutBounce, 0.5f, s, 0.765625f},
      {Ease::OutBounce, 0.8f, s, 0.94f},
      {Ease::OutBounce, 0.95f, s, 0.98453125f},
      {Ease::InBounce, 0.5f, s, 0.234375f},
      {Ease::InOutBounce, 0.25f, s, 0.1171875f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(EaseName(c.ease)) + " at " + std::to_string(c.t) + " overshoot " +
                 std::to_string(c.overshoot));
    EXPECT_NEAR(EvaluateEase(c.ease, c.t, c.overshoot), c.expected, kTolerance);
  }
}

TEST(EaseTest, EveryCurveHitsTheEndPointsExactly) {
  for (Ease ease : AllEases()) {
    SCOPED_TRACE(EaseName(ease));
    // Compared without a tolerance, because some formulas miss the ends by themselves: 2^(10(t -
    // 1)) is 1/1024 at t = 0, not 0. The overshoot must not move the ends either.
    for (float overshoot : {kDefaultBackOvershoot, 0.0f, 4.0f}) {
      EXPECT_EQ(EvaluateEase(ease, 0.0f, overshoot), 0.0f);
      EXPECT_EQ(EvaluateEase(ease, 1.0f, overshoot), 1.0f);
    }
  }
}

TEST(EaseTest, TimeOutsideTheUnitRangeIsClamped) {
  constexpr float kInf = std::numeric_limits<float>::infinity();
  for (Ease ease : AllEases()) {
    SCOPED_TRACE(EaseName(ease));
    // Back and Elastic leave the range 0 to 1 on the way, but time outside it must still give the
    // plain end values and not carry the curve on.
    EXPECT_EQ(EvaluateEase(ease, -0.5f), 0.0f);
    EXPECT_EQ(EvaluateEase(ease, -kInf), 0.0f);
    // Comparisons with NaN are false, so a clamp can let it through depending on how it is
    // written. Here it has to count as the start.
    EXPECT_EQ(EvaluateEase(ease, std::numeric_limits<float>::quiet_NaN()), 0.0f);
    EXPECT_EQ(EvaluateEase(ease, 1.5f), 1.0f);
    EXPECT_EQ(EvaluateEase(ease, kInf), 1.0f);
  }
}

TEST(EaseTest, InOutCurvesAreSymmetricAboutTheMiddle) {
  for (Ease ease : InOutEases()) {
    SCOPED_TRACE(EaseName(ease));
    // The two halves meet here, and the value must be exact from whichever half computes it.
    EXPECT_EQ(EvaluateEase(ease, 0.5f), 0.5f);
    for (float t : {0.05f, 0.1f, 0.2f, 0.3f, 0.37f, 0.45f, 0.49f}) {
      SCOPED_TRACE(t);
      // For InOutQuad, 0.25 gives 0.125 and 0.75 gives 0.875, which add up to 1. Times close to
      // 0.5 are included to catch a jump where the halves join.
      EXPECT_NEAR(EvaluateEase(ease, 1.0f - t), 1.0f - EvaluateEase(ease, t), kTolerance);
    }
  }
}

// Out is In played backwards; the two are written separately, so this checks one against the other.
TEST(EaseTest, OutCurvesMirrorTheirInCurves) {
  for (const char* family : {"Sine", "Quad", "Cubic", "Quart", "Quint", "Expo", "Circ", "Elastic", "Back", "Bounce"}) {
    SCOPED_TRACE(family);
    const auto in = ParseEase(std::string("In") + family);
    const auto out = ParseEase(std::string("Out") + family);
    // Both results are dereferenced below, so a name that does not parse has to stop the test
    // here.
    ASSERT_TRUE(in && out);
    for (float overshoot : {kDefaultBackOvershoot, 3.0f}) {
      for (float t : {0.1f, 0.25f, 0.5f, 0.6f, 0.85f, 0.99f}) {
        SCOPED_TRACE(t);
        // With the default overshoot, InBack at 0.5 is -0.0876975 and OutBack is 1.0876975. The
        // second overshoot shows that both curves make use of the argument in the same way.
        EXPECT_NEAR(EvaluateEase(*out, t, overshoot), 1.0f - EvaluateEase(*in, 1.0f - t, overshoot), kTolerance);
      }
    }
  }
}

TEST(EaseNameTest, EveryEnumeratorRoundTrips) {
  for (Ease ease : AllEases()) {
    const std::string_view name = EaseName(ease);
    // Traced by number, since the name is the thing under test and could be empty.
    SCOPED_TRACE(static_cast<int>(ease));
    EXPECT_FALSE(name.empty());
    EXPECT_EQ(ParseEase(name), ease);
  }
}

TEST(EaseNameTest, NamesAreTheEnumeratorNames) {
  // A round trip alone would not notice two curves trading names.
  EXPECT_EQ(EaseName(Ease::Linear), "Linear");
  EXPECT_EQ(EaseName(Ease::InQuad), "InQuad");
  EXPECT_EQ(EaseName(Ease::OutQuad), "OutQuad");
  EXPECT_EQ(EaseName(Ease::InOutElastic), "InOutElastic");
  EXPECT_EQ(EaseName(Ease::InOutBounce), "InOutBounce");
}

TEST(EaseNameTest, UnknownNamesAndValues) {
  // Matching is exact: case, a trailing space, a missing prefix and extra characters each make the
  // name unknown.
  for (const char* name : {"", "linear", "INQUAD", "InQuad ", "Quad", "InOutBounce2"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(ParseEase(name), std::nullopt);
  }
  // A value outside the enumeration has no name and evaluates as Linear, so 0.3 comes back as 0.3.
  const auto bad = static_cast<Ease>(999);
  EXPECT_TRUE(EaseName(bad).empty());
  EXPECT_FLOAT_EQ(EvaluateEase(bad, 0.3f), 0.3f);
}

}  // namespace
}  // namespace engine
