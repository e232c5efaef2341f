// Bullet's memory. Bullet takes and gives back small blocks all through a level: broadphase nodes
// as proxies move between its trees, a body and a shape for every ball that comes into play, the
// solver's arrays. Blocks given back are kept here by size and handed out again, so that a level
// under way costs the heap nothing; the largest (Bullet's pools) go straight to it.
// Everything comes from operator new, so that allocation counts see Bullet's share too.
#include <cstddef>
#include <mutex>
#include <new>

#include <LinearMath/btAlignedAllocator.h>

#include "platform/physics/bullet/bullet_world.h"

namespace engine::bullet {
namespace {

constexpr std::size_t kGrain = 16;
constexpr std::size_t kLargestKept = 64 * 1024;
constexpr std::size_t kClasses = kLargestKept / kGrain;

// Before every block: its size class (0 for a block not kept). Sixteen bytes keep the block as
// aligned as operator new's.
struct alignas(16) Header {
  std::size_t sizeClass = 0;
};

struct FreeBlock {
  FreeBlock* next = nullptr;
};

struct Heap {
  std::mutex mutex;
  FreeBlock* free[kClasses + 1] = {};
};

// Never destroyed: Bullet objects may still be given back while statics are torn down.
Heap& TheHeap() {
  static Heap* heap = new Heap;
  return *heap;
}

void* Take(std::size_t size) {
  const std::size_t sizeClass = (size + kGrain - 1) / kGrain;
  Header* header = nullptr;
  if (sizeClass == 0 || sizeClass > kClasses) {
    header = static_cast<Header*>(::operator new(sizeof(Header) + size));
    header->sizeClass = 0;
    return header + 1;
  }
  Heap& heap = TheHeap();
  {
    const std::lock_guard<std::mutex> lock(heap.mutex);
    if (FreeBlock* block = heap.free[sizeClass]) {
      heap.free[sizeClass] = block->next;
      header = reinterpret_cast<Header*>(block);
    }
  }
  if (header == nullptr) header = static_cast<Header*>(::operator new(sizeof(Header) + sizeClass * kGrain));
  header->sizeClass = sizeClass;
  return header + 1;
}

void GiveBack(void* memory) {
  if (memory == nullptr) return;
  Header* header = static_cast<Header*>(memory) - 1;
  const std::size_t sizeClass = header->sizeClass;
  if (sizeClass == 0) {
    ::operator delete(header);
    return;
  }
  Heap& heap = TheHeap();
  auto* block = reinterpret_cast<FreeBlock*>(header);
  const std::lock_guard<std::mutex> lock(heap.mutex);
  block->next = heap.free[sizeClass];
  heap.free[sizeClass] = block;
}

// Set before main: a block Bullet took from its default allocator must never come back here.
const bool kInstalled = [] {
  btAlignedAllocSetCustom(&Take, &GiveBack);
  return true;
}();

}  // namespace

bool HeapInstalled() { return kInstalled; }

}  // namespace engine::bullet
