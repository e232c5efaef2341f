#pragma once
// The q-quantile (0..1) of a sample, by the nearest rank; 0 for none.
#include <algorithm>
#include <cstddef>
#include <vector>

inline double Quantile(std::vector<double> v, double q) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<std::size_t>(q * static_cast<double>(v.size() - 1) + 0.5))];
}
