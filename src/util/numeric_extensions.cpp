#include "util/numeric_extensions.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "platform/core/random.h"

namespace {

template <class Real>
int SaturatingToInt(Real value) {
  if (std::isnan(value)) return 0;
  // 2^31 and -2^31 - 1 bound the values that truncate into range; in float the lower one
  // rounds to -2^31, which truncates to INT_MIN all the same.
  if (value >= static_cast<Real>(2147483648.0)) return std::numeric_limits<int>::max();
  if (value <= static_cast<Real>(-2147483649.0)) return std::numeric_limits<int>::min();
  return static_cast<int>(value);
}

}  // namespace

bool NumericExtensions::WeightedRandom(int weight) { return engine::Random::Range(1, 101) <= weight; }

float NumericExtensions::IntToFloat(int value) { return static_cast<float>(value); }

double NumericExtensions::IntToDouble(int value) { return static_cast<double>(value); }

int NumericExtensions::FloatToInt(float value) { return SaturatingToInt(value); }

double NumericExtensions::FloatToDouble(float value) { return static_cast<double>(value); }

int NumericExtensions::DoubleToInt(double value) { return SaturatingToInt(value); }

float NumericExtensions::DoubleToFloat(double value) {
  // Halfway between FLT_MAX and 2^128: from here on the nearest float is infinity, and the
  // language leaves a plain cast of such a value undefined.
  constexpr double kOverflow = 0x1.ffffffp+127;
  constexpr float kInfinity = std::numeric_limits<float>::infinity();
  if (std::fabs(value) >= kOverflow && std::isfinite(value)) return value > 0 ? kInfinity : -kInfinity;
  return static_cast<float>(value);
}

int NumericExtensions::SaturatingAdd(int a, int b) {
  const std::int64_t sum = static_cast<std::int64_t>(a) + b;
  if (sum > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  if (sum < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
  return static_cast<int>(sum);
}
