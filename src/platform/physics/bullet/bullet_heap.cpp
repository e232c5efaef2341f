// Bullet's memory. Bullet takes and gives back small blocks all through a level: broadphase nodes
// as proxies move between its trees, a body and a shape for every ball that comes into play, the
// solver's arrays. Blocks given back are kept here by size and handed out again, so that a level
// under way costs the heap nothing; the largest (Bullet's pools) go straight to it.
// Everything comes from operator new, so that allocation counts see Bullet's share too.
#include <LinearMath/btAlignedAllocator.h>

#include "platform/core/block_cache.h"
#include "platform/physics/bullet/bullet_world.h"

namespace engine::bullet {
namespace {

// Never destroyed: Bullet objects may still be given back while statics are torn down.
BlockCache& TheHeap() {
  static BlockCache* heap = new BlockCache(64 * 1024);
  return *heap;
}

void* Take(std::size_t size) { return TheHeap().Take(size); }
void GiveBack(void* memory) { TheHeap().GiveBack(memory); }

// Set before main: a block Bullet took from its default allocator must never come back here.
const bool kInstalled = [] {
  btAlignedAllocSetCustom(&Take, &GiveBack);
  return true;
}();

}  // namespace

bool HeapInstalled() { return kInstalled; }

}  // namespace engine::bullet
