#include "util/list_extensions.h"

#include "platform/core/random.h"

std::optional<std::mt19937> ListExtensions::_rng;

void ListExtensions::Seed(std::uint32_t seed) {
  _rng.emplace(seed);
  _epoch = engine::Random::SeedEpoch();
}

std::mt19937& ListExtensions::Generator() {
  if (!_rng || _epoch != engine::Random::SeedEpoch()) {
    const std::uint64_t seed = engine::Random::CurrentSeed();
    _rng.emplace(static_cast<std::uint32_t>(seed ^ (seed >> 32)));
    _epoch = engine::Random::SeedEpoch();
  }
  return *_rng;
}

std::size_t ListExtensions::DrawAtMost(std::size_t bound) {
  std::mt19937& generator = Generator();
  const std::uint64_t span = static_cast<std::uint64_t>(bound) + 1;
  // Rejecting the incomplete top block keeps small results from being favoured.
  constexpr std::uint64_t kOutputs = std::uint64_t{1} << 32;
  if (span <= kOutputs) {
    const std::uint64_t limit = kOutputs - kOutputs % span;
    std::uint64_t r;
    do {
      r = generator();
    } while (r >= limit);
    return static_cast<std::size_t>(r % span);
  }
  // Only lists of more than 2^32 elements get here; span did not wrap since bound < size.
  const std::uint64_t max = ~std::uint64_t{0};
  const std::uint64_t limit = max - max % span;
  std::uint64_t r;
  do {
    const std::uint64_t high = generator();
    r = (high << 32) | static_cast<std::uint64_t>(generator());
  } while (r >= limit);
  return static_cast<std::size_t>(r % span);
}
