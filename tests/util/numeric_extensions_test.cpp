/*
 * Tests the number helpers of NumericExtensions: an in-place swap, a percentage chance,
 * conversions between int, float and double, and an addition that stops at the int limits. The
 * conversion tables concentrate on the edges, where a plain cast to int would be undefined. The
 * chance tests seed engine::Random first, because WeightedRandom draws from it. A last test sends
 * calls through NumericExtensionsHandler and expects the same answers.
 */
#include "util/numeric_extensions.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <limits>
#include <vector>

#include "platform/core/random.h"

namespace {

constexpr float kFloatInf = std::numeric_limits<float>::infinity();
constexpr double kDoubleInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(NumericExtensionsTest, SwapExchangesTheFirstTwoInPlace) {
  std::vector<int> numbers = {3, 4, 5};
  std::vector<int>& result = NumericExtensions::Swap(numbers);
  // Comparing addresses shows that the caller's own vector comes back, not a copy.
  EXPECT_EQ(&result, &numbers);
  EXPECT_EQ(numbers, (std::vector<int>{4, 3, 5}));
}

TEST(NumericExtensionsTest, SwapLeavesShortVectorsAlone) {
  // With fewer than two elements there is nothing to exchange, so the contents stay as they were
  // and the same vector is still returned.
  for (const std::vector<int>& original : {std::vector<int>{}, std::vector<int>{7}}) {
    std::vector<int> numbers = original;
    EXPECT_EQ(&NumericExtensions::Swap(numbers), &numbers);
    EXPECT_EQ(numbers, original);
  }
}

TEST(NumericExtensionsTest, WeightedRandomEdges) {
  engine::Random::Seed(123);
  // The outcome must not depend on the draw here, so many draws are tried: weights of 0 or less
  // are never true, and weights of 100 or more always are.
  for (int i = 0; i < 2000; ++i) {
    EXPECT_FALSE(NumericExtensions::WeightedRandom(0));
    EXPECT_FALSE(NumericExtensions::WeightedRandom(-20));
    EXPECT_TRUE(NumericExtensions::WeightedRandom(100));
    EXPECT_TRUE(NumericExtensions::WeightedRandom(250));
  }
}

// r is drawn in 1..100 and compared with <=, so weight w is true for exactly w of the 100 draws.
TEST(NumericExtensionsTest, WeightedRandomComparesOneDrawWithTheWeight) {
  // Weights 1 and 99 catch an off-by-one: with < in place of <=, weight 1 would never be true.
  for (int weight : {1, 37, 50, 99}) {
    engine::Random::Seed(2024);
    std::vector<int> draws;
    // The upper bound of the integer Range is exclusive, so 101 gives 1 to 100.
    for (int i = 0; i < 500; ++i) draws.push_back(engine::Random::Range(1, 101));
    engine::Random::Seed(2024);
    // After the reseed, call number i must see draw number i. A call that took no draw, or two,
    // would put the rest of the sequence out of step.
    for (int r : draws) ASSERT_EQ(NumericExtensions::WeightedRandom(weight), r <= weight) << "weight " << weight;
  }
}

TEST(NumericExtensionsTest, WeightedRandomFiftyIsAboutHalf) {
  engine::Random::Seed(77);
  constexpr int kDraws = 20000;
  int hits = 0;
  for (int i = 0; i < kDraws; ++i) hits += NumericExtensions::WeightedRandom(50) ? 1 : 0;
  // The standard deviation is about 0.0035: these bounds sit over ten of them away.
  EXPECT_NEAR(static_cast<double>(hits) / kDraws, 0.5, 0.04);
}

// Shared by the float and double tests, so input has the wider type.
struct ToIntCase {
  double input;
  int expected;
};

TEST(NumericExtensionsTest, FloatToIntTruncatesAndSaturates) {
  const ToIntCase cases[] = {
      {0.0, 0},
      {2.9, 2},
      {-2.9, -2},
      {0.5, 0},
      {-0.5, 0},
      {16777216.0, 16777216},
      {2147483520.0, 2147483520},  // the largest float below 2^31
      {2147483648.0, INT_MAX},
      {-2147483648.0, INT_MIN},
      {1e10, INT_MAX},
      {-1e10, INT_MIN},
      {kDoubleInf, INT_MAX},
      {-kDoubleInf, INT_MIN},
      {kNaN, 0},
  };
  for (const auto& c : cases) {
    // Narrowing comes first, so FloatToInt sees the nearest float. The values near 2^31 in the
    // table are exact floats and do not shift.
    const auto input = static_cast<float>(c.input);
    EXPECT_EQ(NumericExtensions::FloatToInt(input), c.expected) << "input " << input;
  }
}

TEST(NumericExtensionsTest, DoubleToIntTruncatesAndSaturates) {
  // A double holds each int exactly, so the fractions next to the limits can be tested:
  // 2147483647.9 is cut to INT_MAX, while 2147483648.0 is past the range and saturates to it.
  const ToIntCase cases[] = {
      {2.9, 2},
      {-2.9, -2},
      {-0.999, 0},
      {2147483647.0, INT_MAX},
      {2147483647.9, INT_MAX},
      {2147483648.0, INT_MAX},
      {-2147483648.0, INT_MIN},
      {-2147483648.9, INT_MIN},
      {-2147483649.0, INT_MIN},
      {1e300, INT_MAX},
      {-1e300, INT_MIN},
      {kDoubleInf, INT_MAX},
      {-kDoubleInf, INT_MIN},
      {kNaN, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(NumericExtensions::DoubleToInt(c.input), c.expected) << "input " << c.input;
}

TEST(NumericExtensionsTest, ConversionsToFloatAndDouble) {
  // 2^24 + 1 has no float; the nearest one is 2^24.
  EXPECT_EQ(NumericExtensions::IntToFloat(16777217), 16777216.0f);
  // INT_MAX is 2^31 - 1, which needs 31 bits. A float has 24, so it rounds up to 2^31.
  EXPECT_EQ(NumericExtensions::IntToFloat(INT_MAX), 2147483648.0f);
  EXPECT_EQ(NumericExtensions::IntToFloat(-3), -3.0f);
  EXPECT_EQ(NumericExtensions::IntToDouble(INT_MAX), 2147483647.0);
  EXPECT_EQ(NumericExtensions::IntToDouble(INT_MIN), -2147483648.0);
  // Exact: the double keeps the float's error instead of turning into 0.1.
  EXPECT_EQ(NumericExtensions::FloatToDouble(0.1f), static_cast<double>(0.1f));
  EXPECT_NE(NumericExtensions::FloatToDouble(0.1f), 0.1);

  struct ToFloatCase {
    double input;
    float expected;
  };
  // 1e-60 is below the smallest float and becomes 0. 0x1.ffffffp+127 lies exactly halfway between
  // FLT_MAX and 2^128, and the tie goes to the even side, which overflows to infinity.
  const ToFloatCase cases[] = {
      {0.1, 0.1f},
      {-2.5, -2.5f},
      {1e-60, 0.0f},
      {static_cast<double>(FLT_MAX), FLT_MAX},
      {0x1.fffffe8p+127, FLT_MAX},  // above FLT_MAX, still nearer to it than to 2^128
      {0x1.ffffffp+127, kFloatInf},
      {1e300, kFloatInf},
      {-1e300, -kFloatInf},
      {kDoubleInf, kFloatInf},
  };
  for (const auto& c : cases) EXPECT_EQ(NumericExtensions::DoubleToFloat(c.input), c.expected) << "input " << c.input;
  // NaN is unequal even to itself, so it cannot be a row of the table above.
  EXPECT_TRUE(std::isnan(NumericExtensions::DoubleToFloat(kNaN)));
}

TEST(NumericExtensionsTest, SaturatingAddStopsAtTheEdges) {
  struct AddCase {
    int a;
    int b;
    int expected;
  };
  // The rows with INT_MAX - 1 and INT_MIN + 1 land exactly on a limit without passing it. INT_MAX
  // + INT_MIN is -1, since operands of opposite sign cannot overflow.
  const AddCase cases[] = {
      {2, 3, 5},
      {-5, 3, -2},
      {INT_MAX - 1, 1, INT_MAX},
      {INT_MAX, 1, INT_MAX},
      {INT_MAX, INT_MAX, INT_MAX},
      {INT_MIN + 1, -1, INT_MIN},
      {INT_MIN, -1, INT_MIN},
      {INT_MIN, INT_MIN, INT_MIN},
      {INT_MAX, INT_MIN, -1},
      {INT_MAX, -1, INT_MAX - 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NumericExtensions::SaturatingAdd(c.a, c.b), c.expected) << c.a << " + " << c.b;
    // Swapping the operands must not change the sum, so an overflow check that looks at only one
    // of them fails here.
    EXPECT_EQ(NumericExtensions::SaturatingAdd(c.b, c.a), c.expected) << c.b << " + " << c.a;
  }
}

TEST(NumericExtensionsHandlerTest, ForwardsToNumericExtensions) {
  std::vector<int> numbers = {1, 2};
  EXPECT_EQ(&NumericExtensionsHandler::Swap(numbers), &numbers);
  EXPECT_EQ(numbers, (std::vector<int>{2, 1}));
  // Weights 0 and 100 have fixed outcomes, so no seed is needed.
  EXPECT_FALSE(NumericExtensionsHandler::WeightedRandom(0));
  EXPECT_TRUE(NumericExtensionsHandler::WeightedRandom(100));
  EXPECT_EQ(NumericExtensionsHandler::IntToFloat(16777217), 16777216.0f);
  EXPECT_EQ(NumericExtensionsHandler::IntToDouble(-4), -4.0);
  EXPECT_EQ(NumericExtensionsHandler::FloatToInt(-2.9f), -2);
  EXPECT_EQ(NumericExtensionsHandler::FloatToDouble(0.1f), static_cast<double>(0.1f));
  EXPECT_EQ(NumericExtensionsHandler::DoubleToInt(kNaN), 0);
  EXPECT_EQ(NumericExtensionsHandler::DoubleToFloat(1e300), kFloatInf);
  EXPECT_EQ(NumericExtensionsHandler::SaturatingAdd(INT_MAX, 5), INT_MAX);
}

}  // namespace
