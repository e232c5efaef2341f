#pragma once
// Small blocks of memory kept once given back and handed out again to a request of the same size,
// for whatever takes and gives back many of them all through play (the physics library's nodes
// and arrays, the routines' frames): once a game is under way they cost the heap nothing. Blocks
// come from operator new, so that allocation counts see them. Safe to use from any thread.
#include <cstddef>
#include <mutex>
#include <vector>

namespace engine {

class BlockCache {
 public:
  // Blocks of up to `largestKept` bytes are kept, by size rounded up to 16 bytes; larger ones go
  // straight back to the heap.
  explicit BlockCache(std::size_t largestKept);
  BlockCache(const BlockCache&) = delete;
  BlockCache& operator=(const BlockCache&) = delete;
  // Blocks still kept go back to the heap; blocks handed out must not be given back after.
  ~BlockCache();

  // Aligned as operator new aligns; never null (throws std::bad_alloc).
  void* Take(std::size_t size);
  // Null is ignored.
  void GiveBack(void* memory);

 private:
  struct FreeBlock {
    FreeBlock* next;
  };
  std::mutex _mutex;
  std::vector<FreeBlock*> _free;  // by size class; 0 is unused
};

}  // namespace engine
