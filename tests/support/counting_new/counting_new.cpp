// Replaces the global operator new and delete with malloc and free that count what this thread
// allocates. Linked into the test and benchmark programs only; the game keeps the library's.
#include <cstdlib>
#include <new>

#include "support/allocation_count.h"

namespace {

// Per thread, so counting needs no lock and other threads' work stays out of a measurement.
// Freeing does not lower either total, which lets a caller subtract two readings.
thread_local std::uint64_t tCount = 0;
thread_local std::uint64_t tBytes = 0;

void* Allocate(std::size_t size) {
  // Counted before malloc is tried, so a request that fails is in the tally too. A request for 0
  // bytes adds 1 to the count and 0 to the bytes.
  ++tCount;
  tBytes += size;
  // malloc(0) may return null, which would pass for running out of memory, so at least 1 byte is
  // asked for.
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}

void* AllocateAligned(std::size_t size, std::align_val_t align) {
  ++tCount;
  tBytes += size;
  // posix_memalign rejects an alignment below the pointer size: with 8-byte pointers, a request
  // for 4 is raised to 8.
  const std::size_t alignment = static_cast<std::size_t>(align) < sizeof(void*) ? sizeof(void*) : static_cast<std::size_t>(align);
  void* p = nullptr;
  if (posix_memalign(&p, alignment, size == 0 ? 1 : size) == 0) return p;
  throw std::bad_alloc();
}

}  // namespace

namespace allocation_count {
Tally Now() { return {tCount, tBytes}; }
}  // namespace allocation_count

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  // The function is noexcept, so a bad_alloc that got out would end the program.
  try {
    return Allocate(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return Allocate(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new(std::size_t size, std::align_val_t align) { return AllocateAligned(size, align); }
void* operator new[](std::size_t size, std::align_val_t align) { return AllocateAligned(size, align); }

// free takes back memory from both malloc and posix_memalign, so the forms of delete can ignore
// size and alignment.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
