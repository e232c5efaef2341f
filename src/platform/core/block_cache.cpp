/*
 * Puts a 16-byte header in front of each block to record its size class, so GiveBack finds the
 * right free list without being told the size. While a block sits in a list, its link overwrites
 * that header. The mutex covers only the list operations, not the heap calls in Take.
 */
#include "platform/core/block_cache.h"

#include <new>

namespace engine {
namespace {

constexpr std::size_t kGrain = 16;

// Before every block: its size class (0 for a block not kept). Sixteen bytes keep the block as
// aligned as operator new's.
struct alignas(16) Header {
  std::size_t sizeClass = 0;
};

}  // namespace

BlockCache::BlockCache(std::size_t largestKept) : _free(largestKept / kGrain + 1, nullptr) {}

BlockCache::~BlockCache() {
  for (FreeBlock*& head : _free)
    while (head != nullptr) {
      FreeBlock* block = head;
      head = block->next;
      ::operator delete(block);
    }
}

void* BlockCache::Take(std::size_t size) {
  // Rounds up to whole grains: 1 to 16 bytes give class 1, 17 bytes give class 2. Size 0 gives
  // class 0, which goes to the heap.
  const std::size_t sizeClass = (size + kGrain - 1) / kGrain;
  Header* header = nullptr;
  if (sizeClass == 0 || sizeClass >= _free.size()) {
    header = static_cast<Header*>(::operator new(sizeof(Header) + size));
    header->sizeClass = 0;
    return header + 1;
  }
  {
    const std::lock_guard<std::mutex> lock(_mutex);
    if (FreeBlock* block = _free[sizeClass]) {
      _free[sizeClass] = block->next;
      header = reinterpret_cast<Header*>(block);
    }
  }
  if (header == nullptr) header = static_cast<Header*>(::operator new(sizeof(Header) + sizeClass * kGrain));
  // Written for a reused block too, since the list link overwrote its class.
  header->sizeClass = sizeClass;
  return header + 1;
}

void BlockCache::GiveBack(void* memory) {
  if (memory == nullptr) return;
  Header* header = static_cast<Header*>(memory) - 1;
  const std::size_t sizeClass = header->sizeClass;
  if (sizeClass == 0) {
    ::operator delete(header);
    return;
  }
  auto* block = reinterpret_cast<FreeBlock*>(header);
  const std::lock_guard<std::mutex> lock(_mutex);
  block->next = _free[sizeClass];
  _free[sizeClass] = block;
}

}  // namespace engine
