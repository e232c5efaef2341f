#pragma once
// The engine's uniform random ranges. One seed fixes a whole run: the engine's own draws come
// from it, and every other stream of random draws (the game's list helpers) is derived from it
// and restarts when it is set. Without a seed the engine picks one from the system's entropy,
// never from the clock, and reports it so that the run can be replayed.
#include <cstdint>
#include <optional>

namespace engine {

class Random {
 public:
  // Uniform integer in [minInclusive, maxExclusive); returns minInclusive when the range is empty.
  static int Range(int minInclusive, int maxExclusive);
  // Uniform float in [minInclusive, maxInclusive]; the bounds may come in either order.
  static float Range(float minInclusive, float maxInclusive);
  // Uniform float in [0, 1).
  static float Value();

  static void Seed(std::uint64_t seed);
  // Seeds from the system's entropy; returns the seed so that it can be logged and replayed.
  static std::uint64_t SeedFresh();
  static std::uint64_t CurrentSeed();
  // Counts the seedings: a derived stream whose epoch differs restarts from CurrentSeed().
  static std::uint64_t SeedEpoch();

  // Raw 64 random bits; the building block for other deterministic draws.
  static std::uint64_t NextBits();
};

// A small, fast, portable generator (xoshiro256**): the same seed gives the same draws
// on every platform and standard library, unlike the std distributions.
class RandomGenerator {
 public:
  explicit RandomGenerator(std::uint64_t seed = 0) { Seed(seed); }
  void Seed(std::uint64_t seed);
  std::uint64_t Next();
  // Uniform in [0, bound) without modulo bias; bound 0 gives 0.
  std::uint64_t Below(std::uint64_t bound);
  // Uniform float in [0, 1).
  float UnitFloat();

 private:
  std::uint64_t _s[4] = {};
};

}  // namespace engine
