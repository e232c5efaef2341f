#pragma once
// Text dumps of arrays and dictionaries for logs and the debug overlay.
#include <concepts>
#include <ranges>
#include <string>
#include <vector>

#include "util/text.h"

namespace debug_detail {

// Anything iterated as key/value pairs: std::map, std::unordered_map, a vector of pairs, ...
template <class D>
concept Dictionary = std::ranges::input_range<const D> &&
    requires(std::ranges::range_reference_t<const D> entry) {
      entry.first;
      entry.second;
    };

}  // namespace debug_detail

class DebugUtils {
 public:
  // "{1, 2, 3}"; "{}" when empty; "null" when there is no array. A vector of pairs is a
  // dictionary and goes to the overloads below.
  template <class T>
    requires(!debug_detail::Dictionary<std::vector<T>>)
  static std::string ToString(const std::vector<T>* array) {
    return array == nullptr ? std::string("null") : ToString(*array);
  }

  template <class T>
    requires(!debug_detail::Dictionary<std::vector<T>>)
  static std::string ToString(const std::vector<T>& array) {
    std::string text = "{";
    bool first = true;
    for (const auto& element : array) {
      if (!first) text += ", ";
      first = false;
      text += TextOf(element);
    }
    return text + "}";
  }

  // "{a:1, b:2}" in the dictionary's own iteration order; "{}" when empty; "null" when there is
  // no dictionary.
  template <debug_detail::Dictionary D>
  static std::string ToString(const D* dict) {
    return dict == nullptr ? std::string("null") : ToString(*dict);
  }

  template <debug_detail::Dictionary D>
  static std::string ToString(const D& dict) {
    std::string text = "{";
    bool first = true;
    for (const auto& entry : dict) {
      if (!first) text += ", ";
      first = false;
      text += TextOf(entry.first) + ":" + TextOf(entry.second);
    }
    return text + "}";
  }
};
