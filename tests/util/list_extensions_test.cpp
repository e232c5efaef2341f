/*
 * Checks the seeded list operations: shuffling, picking, removing, picking distinct values and
 * printing. The operations draw from one random stream shared across calls, so a test that
 * compares two results reseeds with the same number before each of them. Exact order is checked
 * against a reference shuffle written here on a plain Mersenne Twister, and the picking operations
 * are then checked as slices of the library's own shuffle. Other tests cover the statistical
 * spread, out-of-range counts, element types with unusual needs, and the handler that forwards to
 * the same operations.
 */
#include "util/list_extensions.h"

#include "platform/engine/engine.h"
#include "platform/core/random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

// Gives 0 to n-1 in ascending order, so the result has no duplicates and can be compared directly
// with a sorted pick. A negative n must not be passed, as the cast would turn it into a huge size.
std::vector<int> Iota(int n) {
  std::vector<int> values(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) values[static_cast<std::size_t>(i)] = i;
  return values;
}

// Takes its argument by value, so sorting works on a copy and the caller's order survives.
std::vector<int> Sorted(std::vector<int> values) {
  std::sort(values.begin(), values.end());
  return values;
}

// The draw rule written out independently: reject the incomplete top block of 2^32, then modulo.
std::size_t ReferenceDraw(std::mt19937& generator, std::size_t bound) {
  // The bound is inclusive, so a bound of 9 gives a span of 10 possible results.
  const std::uint64_t span = bound + 1;
  // Needs 64 bits because 2^32 does not fit in 32. For a span of 10 the limit is 4294967290, so
  // the six highest generator outputs are redrawn; keeping them would make 0 to 5 slightly more
  // likely than 6 to 9. A power-of-two span rejects nothing.
  const std::uint64_t limit = (std::uint64_t{1} << 32) / span * span;
  for (;;) {
    const std::uint64_t r = generator();
    if (r < limit) return static_cast<std::size_t>(r % span);
  }
}

// Walks from the back: each round draws an index among the first n places and swaps that value
// into the last of them. Three values take two accepted draws, with bounds 2 and then 1. The
// number and order of draws matter as much as the swaps, since a single extra draw would shift all
// later results.
std::vector<int> ReferenceShuffle(std::uint32_t seed, std::vector<int> values) {
  std::mt19937 generator(seed);
  for (std::size_t n = values.size(); n > 1;) {
    const std::size_t k = ReferenceDraw(generator, n - 1);
    --n;
    std::swap(values[k], values[n]);
  }
  return values;
}

TEST(ListExtensionsTest, NoOperationChangesItsInput) {
  const std::vector<int> original = {5, 1, 4, 1, 3, 9, 2, 6};
  const std::vector<std::pair<const char*, std::function<void(const std::vector<int>&)>>> operations = {
      {"ShuffleList", [](const auto& list) { ListExtensions::ShuffleList(list); }},
      {"GetRandomElements", [](const auto& list) { ListExtensions::GetRandomElements(list, 3); }},
      {"GetRandomUniqueElements", [](const auto& list) { ListExtensions::GetRandomUniqueElements(list, 3); }},
      {"RemoveRandomElements", [](const auto& list) { ListExtensions::RemoveRandomElements(list, 3); }},
      {"LogList", [](const auto& list) { ListExtensions::LogList(list); }},
  };
  ListExtensions::Seed(1);
  for (const auto& [name, operation] : operations) {
    // A fresh copy for each operation keeps a change made by one from being blamed on the next.
    const std::vector<int> input = original;
    operation(input);
    EXPECT_EQ(input, original) << name;
  }
}

TEST(ListExtensionsTest, ShuffleOfEmptyAndSingleListsUsesNoDraw) {
  ListExtensions::Seed(99);
  const auto expected = ListExtensions::ShuffleList(Iota(10));

  // The same seed again, now with an empty and a one-element shuffle first. The ten-element result
  // can match the earlier one only if those two left the stream where it was.
  ListExtensions::Seed(99);
  EXPECT_TRUE(ListExtensions::ShuffleList(std::vector<int>{}).empty());
  EXPECT_EQ(ListExtensions::ShuffleList(std::vector<int>{7}), std::vector<int>{7});
  EXPECT_EQ(ListExtensions::ShuffleList(Iota(10)), expected);
}

TEST(ListExtensionsTest, ShuffleFollowsTheFisherYatesDrawRule) {
  for (std::uint32_t seed : {0u, 1u, 2024u, 0xDEADBEEFu}) {
    for (int length : {2, 3, 10, 52}) {
      ListExtensions::Seed(seed);
      EXPECT_EQ(ListExtensions::ShuffleList(Iota(length)), ReferenceShuffle(seed, Iota(length)))
          << "seed " << seed << ", length " << length;
    }
  }
}

// The input repeats values, so comparing sorted copies also catches a value that is lost while
// another is duplicated.
TEST(ListExtensionsTest, ShuffleIsAPermutation) {
  ListExtensions::Seed(5);
  const std::vector<int> list = {3, 3, 1, 8, 8, 8, 0};
  EXPECT_EQ(Sorted(ListExtensions::ShuffleList(list)), Sorted(list));
}

TEST(ListExtensionsTest, ShuffleIsUniformOverAllPermutations) {
  ListExtensions::Seed(20240611);
  constexpr int kRounds = 60000;
  std::map<std::vector<int>, int> counts;
  for (int i = 0; i < kRounds; ++i) ++counts[ListExtensions::ShuffleList(Iota(3))];

  // The sum below visits only the orders that occurred, so a missing permutation would add nothing
  // to it. All 3! = 6 must be present first.
  ASSERT_EQ(counts.size(), 6u);
  const double expected = kRounds / 6.0;
  double chiSquare = 0.0;
  // Each order is expected 10000 times. A count of 10100, for example, adds 100 * 100 / 10000 = 1
  // to the sum.
  for (const auto& [permutation, count] : counts) chiSquare += (count - expected) * (count - expected) / expected;
  // 5 degrees of freedom: 20.5 is the 0.1% tail, so only a real bias gets past 30.
  EXPECT_LT(chiSquare, 30.0);
}

TEST(ListExtensionsTest, SeedReplaysTheSamePicks) {
  ListExtensions::Seed(42);
  const auto first = ListExtensions::GetRandomElements(Iota(20), 5);
  ListExtensions::Seed(42);
  EXPECT_EQ(ListExtensions::GetRandomElements(Iota(20), 5), first);
}

// The picking operations are a shuffle followed by a cut; the same seed must give the same shuffle.
// One seed fixes one game: every engine made with a seed restarts the list stream from it,
// whatever was drawn before and whoever made the engine.
TEST(ListExtensionsTest, AnEngineSeedFixesTheListStream) {
  // The engine is local to the call, so it is gone before the next one is created. The result
  // holds twenty shuffled values plus one number from the engine's own generator, which makes the
  // comparison cover both sources.
  auto drawsUnder = [](std::uint64_t seed) {
    engine::EngineSettings settings;
    settings.logToStderr = false;
    settings.randomSeed = seed;
    engine::Engine engine(settings);
    std::vector<int> draws = ListExtensions::ShuffleList(Iota(20));
    draws.push_back(engine::Random::Range(0, 1000));
    return draws;
  };
  const std::vector<int> first = drawsUnder(1);
  ListExtensions::Seed(12345);  // a stray reseed between games does not leak into the next
  ListExtensions::ShuffleList(Iota(5));
  EXPECT_EQ(drawsUnder(1), first);
  EXPECT_EQ(drawsUnder(1), first);
  EXPECT_NE(drawsUnder(2), first);
}

// The list repeats 4 and 2 but has five distinct values, enough for a unique pick of three.
// Picking keeps the first three of the shuffle, while removing keeps the other five, both in
// shuffled order.
TEST(ListExtensionsTest, PicksCutTheSeededShuffle) {
  const std::vector<int> list = {4, 2, 4, 7, 2, 9, 1, 4};
  ListExtensions::Seed(314);
  const auto shuffled = ListExtensions::ShuffleList(list);

  ListExtensions::Seed(314);
  EXPECT_EQ(ListExtensions::GetRandomElements(list, 3), std::vector<int>(shuffled.begin(), shuffled.begin() + 3));

  ListExtensions::Seed(314);
  EXPECT_EQ(ListExtensions::RemoveRandomElements(list, 3), std::vector<int>(shuffled.begin() + 3, shuffled.end()));

  // Distinct picks follow the order in which values first appear in the shuffle, so later repeats
  // are skipped before the cut to three.
  std::vector<int> firstOccurrences;
  for (int value : shuffled)
    if (std::find(firstOccurrences.begin(), firstOccurrences.end(), value) == firstOccurrences.end())
      firstOccurrences.push_back(value);
  ListExtensions::Seed(314);
  EXPECT_EQ(ListExtensions::GetRandomUniqueElements(list, 3),
            std::vector<int>(firstOccurrences.begin(), firstOccurrences.begin() + 3));
}

// A requested count and the size the result must have; for removal that size is what remains.
struct CountCase {
  int count;
  std::size_t expectedSize;
};

TEST(ListExtensionsTest, GetRandomElementsCounts) {
  const std::vector<int> list = Iota(6);
  // Negative counts act as zero and counts beyond the length act as the length, so 100 from six
  // elements gives six.
  for (const auto& c : {CountCase{-1, 0}, {0, 0}, {1, 1}, {4, 4}, {6, 6}, {100, 6}}) {
    // The offset keeps the seed non-negative before the cast: a count of -1 seeds with 9.
    ListExtensions::Seed(static_cast<std::uint32_t>(c.count + 10));
    const auto picked = ListExtensions::GetRandomElements(list, c.count);
    EXPECT_EQ(picked.size(), c.expectedSize) << "count " << c.count;
    // When everything is taken, the pick must be the whole list reordered. The list is already
    // ascending, so only the pick needs sorting.
    if (picked.size() == list.size()) {
      EXPECT_EQ(Sorted(picked), list) << "count " << c.count;
    }
  }
}

TEST(ListExtensionsTest, GetRandomUniqueElementsNeverRepeatsAValue) {
  // A plain cut of two from this list could return 1 twice, so many seeds are tried to meet such
  // shuffles.
  for (std::uint32_t seed = 0; seed < 50; ++seed) {
    ListExtensions::Seed(seed);
    EXPECT_EQ(Sorted(ListExtensions::GetRandomUniqueElements(std::vector<int>{1, 1, 2}, 2)),
              (std::vector<int>{1, 2}))
        << "seed " << seed;
  }
  // Ten are requested but only two distinct values exist, so the result is shorter than the count.
  ListExtensions::Seed(3);
  EXPECT_EQ(Sorted(ListExtensions::GetRandomUniqueElements(std::vector<int>{5, 5, 5, 6, 6}, 10)),
            (std::vector<int>{5, 6}));
  EXPECT_TRUE(ListExtensions::GetRandomUniqueElements(std::vector<int>{1, 2}, 0).empty());
}

// Only operator== is needed to tell values apart: no ordering, no hash.
struct Token {
  std::string name;
  bool operator==(const Token&) const = default;
};

TEST(ListExtensionsTest, GetRandomUniqueElementsNeedsOnlyEquality) {
  ListExtensions::Seed(8);
  const std::vector<Token> tokens = {{"a"}, {"b"}, {"a"}, {"a"}};
  const auto unique = ListExtensions::GetRandomUniqueElements(tokens, 5);
  // Stops the test here on a wrong size, because the next line indexes both elements.
  ASSERT_EQ(unique.size(), 2u);
  EXPECT_NE(unique[0], unique[1]);
}

TEST(ListExtensionsTest, RemoveRandomElementsCounts) {
  const std::vector<int> list = Iota(5);
  // Removing a negative count leaves all five, and removing nine leaves none.
  for (const auto& c : {CountCase{-3, 5}, {0, 5}, {2, 3}, {5, 0}, {9, 0}}) {
    ListExtensions::Seed(11);
    const auto left = ListExtensions::RemoveRandomElements(list, c.count);
    EXPECT_EQ(left.size(), c.expectedSize) << "count " << c.count;
    for (int value : left) EXPECT_NE(std::find(list.begin(), list.end(), value), list.end());
  }
}

TEST(ListExtensionsTest, OperationsWorkOnBoolLists) {
  // vector<bool> hands out proxies instead of references.
  ListExtensions::Seed(4);
  const std::vector<bool> flags = {true, false, false, true, true};
  const auto shuffled = ListExtensions::ShuffleList(flags);
  EXPECT_EQ(std::count(shuffled.begin(), shuffled.end(), true), 3);
  // Converted to int because the sorting helper takes only int lists; false becomes 0 and true
  // becomes 1.
  EXPECT_EQ(Sorted(std::vector<int>(shuffled.begin(), shuffled.end())), (std::vector<int>{0, 0, 1, 1, 1}));
  EXPECT_EQ(ListExtensions::GetRandomUniqueElements(flags, 5).size(), 2u);
}

// Pins the exact text: bracketed elements, then a closing EndList even for an empty list. Booleans
// are spelled as words, whole doubles lose their decimals, and pointers show the value they point
// to, or null.
TEST(ListExtensionsTest, LogListForms) {
  const int five = 5;
  EXPECT_EQ(ListExtensions::LogList(std::vector<int>{1, 2}), "{[1], [2], EndList}");
  EXPECT_EQ(ListExtensions::LogList(std::vector<int>{}), "{EndList}");
  EXPECT_EQ(ListExtensions::LogList(std::vector<std::string>{"cup", ""}), "{[cup], [], EndList}");
  EXPECT_EQ(ListExtensions::LogList(std::vector<double>{0.5, 3.0}), "{[0.5], [3], EndList}");
  EXPECT_EQ(ListExtensions::LogList(std::vector<bool>{true}), "{[True], EndList}");
  EXPECT_EQ(ListExtensions::LogList(std::vector<const int*>{nullptr, &five}), "{[null], [5], EndList}");
}

TEST(ListExtensionHandlerTest, ForwardsToListExtensions) {
  const std::vector<int> list = {1, 2, 2, 3, 4, 5};
  using Pick = std::function<std::vector<int>()>;
  // Each pair holds the direct call first and the forwarded call second, and the loop below relies
  // on that order.
  const std::array<std::pair<Pick, Pick>, 4> pairs = {{
      {[&] { return ListExtensions::ShuffleList(list); }, [&] { return ListExtensionHandler::ShuffleList(list); }},
      {[&] { return ListExtensions::GetRandomElements(list, 2); },
       [&] { return ListExtensionHandler::GetRandomElements(list, 2); }},
      {[&] { return ListExtensions::GetRandomUniqueElements(list, 4); },
       [&] { return ListExtensionHandler::GetRandomUniqueElements(list, 4); }},
      {[&] { return ListExtensions::RemoveRandomElements(list, 2); },
       [&] { return ListExtensionHandler::RemoveRandomElements(list, 2); }},
  }};
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    ListExtensions::Seed(77);
    const auto direct = pairs[i].first();
    // Reseeding through the handler also proves that its seed reaches the stream the direct call
    // used.
    ListExtensionHandler::Seed(77);
    EXPECT_EQ(pairs[i].second(), direct) << "operation " << i;
  }
  EXPECT_EQ(ListExtensionHandler::LogList(list), ListExtensions::LogList(list));
}

}  // namespace
