/*
 * Draws uniform numbers from one shared generator that is created and seeded on first use. Integer
 * and float ranges go through Below, which removes modulo bias, while Value takes the top bits of
 * a single draw. Each seeding also advances an epoch, from which derived streams can tell that
 * they must restart.
 */
#include "platform/core/random.h"

#include <random>

namespace engine {
namespace {

std::uint64_t SplitMix(std::uint64_t& x) {
  std::uint64_t z = (x += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// k must lie in 1 to 63: with 0 the right shift would be by 64, which is undefined.
std::uint64_t Rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

struct RandomState {
  RandomGenerator generator;
  std::uint64_t seed = 0;
  std::uint64_t epoch = 0;
  bool seeded = false;
};

std::uint64_t EntropySeed() {
  std::random_device device;
  return (static_cast<std::uint64_t>(device()) << 32) ^ static_cast<std::uint64_t>(device());
}

RandomState& State() {
  static RandomState state;
  if (!state.seeded) {
    state.seeded = true;
    state.seed = EntropySeed();
    state.generator.Seed(state.seed);
    state.epoch = 1;
  }
  return state;
}

}  // namespace

void RandomGenerator::Seed(std::uint64_t seed) {
  std::uint64_t x = seed;
  // SplitMix advances x on each call, so the four words differ and at most one can be zero. The
  // generator could never leave a state of four zeros.
  for (auto& s : _s) s = SplitMix(x);
}

std::uint64_t RandomGenerator::Next() {
  const std::uint64_t result = Rotl(_s[1] * 5, 7) * 9;
  const std::uint64_t t = _s[1] << 17;
  _s[2] ^= _s[0];
  _s[3] ^= _s[1];
  _s[1] ^= _s[2];
  _s[0] ^= _s[3];
  _s[2] ^= t;
  _s[3] = Rotl(_s[3], 45);
  return result;
}

std::uint64_t RandomGenerator::Below(std::uint64_t bound) {
  if (bound == 0) return 0;
  // Rejection keeps every value equally likely.
  const std::uint64_t limit = ~std::uint64_t{0} - (~std::uint64_t{0} % bound);
  // For bound 10 the limit ends in 610, a multiple of 10, and the six highest 64-bit values are
  // drawn again.
  std::uint64_t r;
  do {
    r = Next();
  } while (r >= limit);
  return r % bound;
}

float RandomGenerator::UnitFloat() {
  // 24 random bits: every value is exact in a float and below 1.
  return static_cast<float>(Next() >> 40) * (1.0f / 16777216.0f);
}

int Random::Range(int minInclusive, int maxExclusive) {
  if (maxExclusive <= minInclusive) return minInclusive;
  // Widened before subtracting, because the span between far-apart ints overflows an int. For
  // Range(-2, 3) the span is 5, the draw is 0 to 4 and the result is -2 to 2.
  const auto span = static_cast<std::uint64_t>(static_cast<std::int64_t>(maxExclusive) - minInclusive);
  return static_cast<int>(minInclusive + static_cast<std::int64_t>(State().generator.Below(span)));
}

float Random::Range(float minInclusive, float maxInclusive) {
  // 2^24 + 1 evenly spaced steps reach both bounds.
  const auto step = static_cast<float>(State().generator.Below((1u << 24) + 1)) / 16777216.0f;
  // step runs from 0 to 1 inclusive; with reversed bounds the difference is negative and the
  // result still lies between them.
  return minInclusive + (maxInclusive - minInclusive) * step;
}

float Random::Value() { return State().generator.UnitFloat(); }

void Random::Seed(std::uint64_t seed) {
  // On first use State() seeds from entropy and sets the epoch to 1, so an explicit seed given
  // first leaves it at 2.
  auto& state = State();
  state.seed = seed;
  state.generator.Seed(seed);
  ++state.epoch;
}

std::uint64_t Random::SeedFresh() {
  const std::uint64_t seed = EntropySeed();
  Seed(seed);
  return seed;
}

std::uint64_t Random::SeedEpoch() { return State().epoch; }

std::uint64_t Random::CurrentSeed() { return State().seed; }

std::uint64_t Random::NextBits() { return State().generator.Next(); }

}  // namespace engine
