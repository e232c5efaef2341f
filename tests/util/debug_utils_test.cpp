/*
 * Checks how DebugUtils::ToString writes sequences and dictionaries, passed either by reference or
 * by pointer. Sequences read {1, 2} and dictionaries {key:value}, and a null pointer reads "null"
 * in place of the container or of an element. Elements that are optionals or pointers show the
 * value they hold.
 */
#include "util/debug_utils.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

TEST(DebugUtilsTest, ArrayForms) {
  const std::vector<int> numbers = {1, 2, 3};
  const std::vector<int> empty;
  const std::vector<int>* absent = nullptr;
  const int seven = 7;

  EXPECT_EQ(DebugUtils::ToString(absent), "null");
  EXPECT_EQ(DebugUtils::ToString(&empty), "{}");
  EXPECT_EQ(DebugUtils::ToString(&numbers), "{1, 2, 3}");
  EXPECT_EQ(DebugUtils::ToString(numbers), "{1, 2, 3}");
  EXPECT_EQ(DebugUtils::ToString(std::vector<std::string>{"a", "b c"}), "{a, b c}");
  EXPECT_EQ(DebugUtils::ToString(std::vector<double>{1.5, 2.0}), "{1.5, 2}");
  EXPECT_EQ(DebugUtils::ToString(std::vector<bool>{true, false}), "{True, False}");
  EXPECT_EQ(DebugUtils::ToString(std::vector<std::optional<int>>{4, std::nullopt}), "{4, null}");
  EXPECT_EQ(DebugUtils::ToString(std::vector<const int*>{&seven, nullptr}), "{7, null}");

  // unique_ptr cannot be copied out of an initializer list, so this vector is filled by push_back.
  std::vector<std::unique_ptr<std::string>> owned;
  owned.push_back(std::make_unique<std::string>("cup"));
  owned.push_back(nullptr);
  EXPECT_EQ(DebugUtils::ToString(&owned), "{cup, null}");
}

TEST(DebugUtilsTest, DictionaryForms) {
  const std::map<std::string, int> scores = {{"b", 2}, {"a", 1}};
  const std::map<std::string, int>* absent = nullptr;
  const std::map<int, int> empty;

  // std::map iterates in key order, so "a" comes first although "b" was listed first.
  EXPECT_EQ(DebugUtils::ToString(&scores), "{a:1, b:2}");
  EXPECT_EQ(DebugUtils::ToString(scores), "{a:1, b:2}");
  EXPECT_EQ(DebugUtils::ToString(absent), "null");
  EXPECT_EQ(DebugUtils::ToString(&empty), "{}");
  EXPECT_EQ(DebugUtils::ToString(std::map<int, bool>{{3, true}}), "{3:True}");
  EXPECT_EQ(DebugUtils::ToString(std::map<std::string, std::optional<int>>{{"k", std::nullopt}}), "{k:null}");
}

TEST(DebugUtilsTest, DictionaryKeepsItsOwnOrder) {
  // A vector of pairs is a dictionary in insertion order, not a sorted one.
  const std::vector<std::pair<std::string, int>> ordered = {{"b", 2}, {"a", 1}};
  EXPECT_EQ(DebugUtils::ToString(&ordered), "{b:2, a:1}");

  const std::unordered_map<int, std::string> hashed = {{1, "x"}, {2, "y"}, {3, "z"}};
  std::string expected = "{";
  // The order of an unordered_map is unspecified, so the expected text is built by walking the
  // same map. The size passes 1 once an entry follows the brace, which keeps a comma from the
  // first entry.
  for (const auto& [key, value] : hashed) expected += (expected.size() > 1 ? ", " : "") + std::to_string(key) + ":" + value;
  EXPECT_EQ(DebugUtils::ToString(hashed), expected + "}");
}

}  // namespace
