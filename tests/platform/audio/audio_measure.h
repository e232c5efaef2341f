#pragma once
// Measures of rendered sound for the audio tests: loudness over a stretch of samples.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

// Root mean square of samples [from, to), as a fraction of full scale.
inline double Rms(const std::vector<std::int16_t>& s, std::size_t from, std::size_t to) {
  to = std::min(to, s.size());
  if (from >= to) return 0.0;
  double sum = 0.0;
  for (std::size_t i = from; i < to; ++i) sum += static_cast<double>(s[i]) * s[i];
  return std::sqrt(sum / static_cast<double>(to - from)) / 32768.0;
}

inline double Peak(const std::vector<std::int16_t>& s, std::size_t from = 0, std::size_t to = SIZE_MAX) {
  to = std::min(to, s.size());
  int peak = 0;
  for (std::size_t i = from; i < to; ++i) peak = std::max(peak, std::abs(static_cast<int>(s[i])));
  return peak / 32768.0;
}

// Below this a stretch is silence: a 16-bit rounding of nothing.
inline constexpr double kSilence = 1e-4;
// Above this a sound is plainly heard.
inline constexpr double kHeard = 0.01;
