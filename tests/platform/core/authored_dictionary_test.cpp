/*
 * Checks that values are listed in the order they were written, not by key, and how the lookups
 * treat a missing key.
 */
#include <gmock/gmock.h>

#include "platform/core/authored_dictionary.h"

namespace {

TEST(AuthoredDictionaryTest, LookupsAndAuthoredOrder) {
  engine::AuthoredDictionary<int, std::string> d{{3, "c"}, {1, "a"}, {2, "b"}};
  EXPECT_THAT(d.Values(), ::testing::ElementsAre("c", "a", "b"));
  ASSERT_NE(d.TryGet(1), nullptr);
  EXPECT_EQ(*d.TryGet(1), "a");
  EXPECT_EQ(d.TryGet(9), nullptr);
  // The marker shows that a miss leaves the output alone.
  std::string out = "untouched";
  EXPECT_FALSE(d.TryGetValue(9, out));
  EXPECT_EQ(out, "untouched");
  EXPECT_EQ(d.Get(2), "b");
  EXPECT_THROW((void)d.Get(9), std::out_of_range);
  d.Set(1, "A");
  EXPECT_THAT(d.Values(), ::testing::ElementsAre("c", "A", "b")) << "replacing keeps the place";
}

}  // namespace
