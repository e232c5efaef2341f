#pragma once
// Random picks from lists (level contents, rewards, spawn orders). The draws come from a
// generator of their own, separate from engine::Random, so that picking from a list never shifts
// the gameplay draws; Seed() replays a run.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "util/text.h"

class ListExtensions {
 public:
  // Fisher–Yates from the back on a copy: for n = size down to 2, k is drawn uniformly in
  // [0, n - 1], then n is lowered and elements k and n trade places. Lists of 0 or 1 elements
  // use no draw.
  template <class T>
  static std::vector<T> ShuffleList(const std::vector<T>& list) {
    std::vector<T> shuffled = list;
    std::size_t n = shuffled.size();
    while (n > 1) {
      const std::size_t k = DrawAtMost(n - 1);
      --n;
      std::iter_swap(shuffled.begin() + static_cast<std::ptrdiff_t>(k),
                     shuffled.begin() + static_cast<std::ptrdiff_t>(n));
    }
    return shuffled;
  }

  // Where in a list of `size` elements the first of GetRandomElements(list, 1) comes from, drawn
  // alike, without copying the list; 0 for an empty list. For the catalogues' short lists.
  static std::size_t RandomIndex(std::size_t size) {
    constexpr std::size_t kInPlace = 64;
    if (size > kInPlace) {
      std::vector<std::size_t> order(size);
      for (std::size_t i = 0; i < size; ++i) order[i] = i;
      return ShuffleList(order).front();
    }
    std::size_t order[kInPlace];
    for (std::size_t i = 0; i < size; ++i) order[i] = i;
    std::size_t n = size;
    while (n > 1) {
      const std::size_t k = DrawAtMost(n - 1);
      --n;
      std::swap(order[k], order[n]);
    }
    return size > 0 ? order[0] : 0;
  }

  // The first `count` elements of a shuffled copy: all of them, shuffled, when count exceeds the
  // length; none when count <= 0. The list is shuffled whatever the count, so the number of draws
  // used depends on the length only.
  template <class T>
  static std::vector<T> GetRandomElements(const std::vector<T>& list, int count) {
    std::vector<T> shuffled = ShuffleList(list);
    shuffled.resize(Clamped(count, shuffled.size()));
    return shuffled;
  }

  // As GetRandomElements, after dropping every value that already occurred earlier in the
  // shuffled order (equality by operator==), so no value comes back twice.
  template <class T>
  static std::vector<T> GetRandomUniqueElements(const std::vector<T>& list, int count) {
    std::vector<T> unique;
    for (auto&& element : ShuffleList(list))
      if (std::find(unique.begin(), unique.end(), element) == unique.end()) unique.push_back(std::move(element));
    unique.resize(Clamped(count, unique.size()));
    return unique;
  }

  // A shuffled copy without its first `count` elements: the whole shuffled copy for count <= 0,
  // an empty list when count reaches the length.
  template <class T>
  static std::vector<T> RemoveRandomElements(const std::vector<T>& list, int count) {
    std::vector<T> shuffled = ShuffleList(list);
    shuffled.erase(shuffled.begin(), shuffled.begin() + static_cast<std::ptrdiff_t>(Clamped(count, shuffled.size())));
    return shuffled;
  }

  // "{[1], [2], EndList}"; "{EndList}" when empty.
  template <class T>
  static std::string LogList(const std::vector<T>& listToPrint) {
    std::string text = "{";
    for (const auto& element : listToPrint) text += "[" + TextOf(element) + "], ";
    return text + "EndList}";
  }

  // Restarts the stream from `seed` until the engine is seeded again; the same seed gives the
  // same picks with any standard library.
  static void Seed(std::uint32_t seed);

 private:
  // Uniform in [0, bound]. Each 32-bit output r of the generator is rejected while
  // r >= 2^32 - 2^32 % (bound + 1), then k = r % (bound + 1); bounds of 2^32 and more use the
  // 64-bit value (first output << 32 | second output) the same way against 2^64 - 1.
  static std::size_t DrawAtMost(std::size_t bound);
  static std::mt19937& Generator();

  static std::size_t Clamped(int count, std::size_t size) {
    return count <= 0 ? 0 : std::min(static_cast<std::size_t>(count), size);
  }

  // A stream of the engine's seed: made on first use and remade whenever the engine is seeded
  // again, from the seed folded to 32 bits, unless Seed() came after.
  static std::optional<std::mt19937> _rng;
  static inline std::uint64_t _epoch = 0;
};

// The same operations for code that reaches them through the handler.
class ListExtensionHandler {
 public:
  template <class T>
  static std::vector<T> ShuffleList(const std::vector<T>& list) {
    return ListExtensions::ShuffleList(list);
  }
  template <class T>
  static std::vector<T> GetRandomElements(const std::vector<T>& list, int count) {
    return ListExtensions::GetRandomElements(list, count);
  }
  template <class T>
  static std::vector<T> GetRandomUniqueElements(const std::vector<T>& list, int count) {
    return ListExtensions::GetRandomUniqueElements(list, count);
  }
  template <class T>
  static std::vector<T> RemoveRandomElements(const std::vector<T>& list, int count) {
    return ListExtensions::RemoveRandomElements(list, count);
  }
  template <class T>
  static std::string LogList(const std::vector<T>& listToPrint) {
    return ListExtensions::LogList(listToPrint);
  }
  static std::size_t RandomIndex(std::size_t size) { return ListExtensions::RandomIndex(size); }
  static void Seed(std::uint32_t seed) { ListExtensions::Seed(seed); }
};
