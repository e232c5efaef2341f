#include "platform/core/block_cache.h"

#include <cstdint>
#include <cstring>

#include <gtest/gtest.h>

#include "support/allocation_count.h"

namespace {

struct BlockCase {
  std::size_t given;  // the size of the block given back
  std::size_t asked;  // the size asked for next
  bool kept;          // whether that request takes the block back without the heap
};

class BlockCacheTest : public ::testing::TestWithParam<BlockCase> {};

TEST_P(BlockCacheTest, AGivenBackBlockServesTheNextRequestOfItsSize) {
  const BlockCase& c = GetParam();
  engine::BlockCache cache(1024);
  void* first = cache.Take(c.given);
  std::memset(first, 0xab, c.given);
  cache.GiveBack(first);
  const allocation_count::Since counted;
  void* second = cache.Take(c.asked);
  EXPECT_EQ(counted.Taken().count, c.kept ? 0u : 1u);
  // The heap may well hand the same memory out again, so only a kept block is known by its address.
  if (c.kept) {
    EXPECT_EQ(second, first);
  }
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(second) % 16, 0u) << "as aligned as operator new";
  std::memset(second, 0xcd, c.asked);
  cache.GiveBack(second);
}

INSTANTIATE_TEST_SUITE_P(Sizes, BlockCacheTest,
                         ::testing::Values(BlockCase{24, 24, true},
                                           // Sizes are rounded up to 16 bytes: 17 and 32 share a block.
                                           BlockCase{17, 32, true}, BlockCase{32, 33, false},
                                           // The largest kept, and one past it that never is.
                                           BlockCase{1024, 1024, true}, BlockCase{1025, 1025, false},
                                           BlockCase{0, 0, false}),
                         [](const auto& paramInfo) { return "case" + std::to_string(paramInfo.index); });

TEST(BlockCacheTest, KeepsEveryBlockGivenBackNotJustTheLast) {
  engine::BlockCache cache(256);
  void* blocks[3] = {cache.Take(64), cache.Take(64), cache.Take(64)};
  for (void* block : blocks) cache.GiveBack(block);
  const allocation_count::Since counted;
  void* again[3] = {cache.Take(64), cache.Take(64), cache.Take(64)};
  EXPECT_EQ(counted.Taken().count, 0u);
  for (void* block : again) cache.GiveBack(block);
  cache.GiveBack(nullptr);
}

}  // namespace
