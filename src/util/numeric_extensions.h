#pragma once
// Number helpers for game code: chances, conversions and counters that must never wrap.
// Conversions to int saturate and map NaN to 0, so bad data can not reach undefined behaviour.
#include <algorithm>
#include <vector>

class NumericExtensions {
 public:
  // Exchanges the first two elements in place and returns the same vector. With fewer than two
  // elements there is nothing to exchange and the vector is left as it is.
  template <class T>
  static std::vector<T>& Swap(std::vector<T>& numbers) {
    // iter_swap also copes with the proxy elements of std::vector<bool>.
    if (numbers.size() >= 2) std::iter_swap(numbers.begin(), numbers.begin() + 1);
    return numbers;
  }

  // True with a chance of weight percent, from engine::Random: r in 1..100, true when r <= weight.
  static bool WeightedRandom(int weight);

  static float IntToFloat(int value);        // nearest float
  static double IntToDouble(int value);      // exact
  static int FloatToInt(float value);        // toward zero; saturates; NaN gives 0
  static double FloatToDouble(float value);  // exact
  static int DoubleToInt(double value);      // toward zero; saturates; NaN gives 0
  static float DoubleToFloat(double value);  // nearest float; beyond the float range gives ±infinity

  // a + b, held at INT_MAX / INT_MIN instead of wrapping.
  static int SaturatingAdd(int a, int b);
};

// The same operations for code that reaches them through the handler.
class NumericExtensionsHandler {
 public:
  template <class T>
  static std::vector<T>& Swap(std::vector<T>& numbers) {
    return NumericExtensions::Swap(numbers);
  }
  static bool WeightedRandom(int weight) { return NumericExtensions::WeightedRandom(weight); }
  static float IntToFloat(int value) { return NumericExtensions::IntToFloat(value); }
  static double IntToDouble(int value) { return NumericExtensions::IntToDouble(value); }
  static int FloatToInt(float value) { return NumericExtensions::FloatToInt(value); }
  static double FloatToDouble(float value) { return NumericExtensions::FloatToDouble(value); }
  static int DoubleToInt(double value) { return NumericExtensions::DoubleToInt(value); }
  static float DoubleToFloat(double value) { return NumericExtensions::DoubleToFloat(value); }
  static int SaturatingAdd(int a, int b) { return NumericExtensions::SaturatingAdd(a, b); }
};
