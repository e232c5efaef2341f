#pragma once
// Heap allocations made by this thread so far, counted by the replacement operator new that a
// program links in (counting_new/counting_new.cpp). Programs without it link no definition, so a
// counter used by mistake fails to link rather than reading zero.
#include <cstddef>
#include <cstdint>

namespace allocation_count {

struct Tally {
  std::uint64_t count = 0;
  std::uint64_t bytes = 0;
};

Tally Now();

// The allocations made between its construction and `Taken()`.
class Since {
 public:
  Since() : _start(Now()) {}
  Tally Taken() const {
    const Tally now = Now();
    return {now.count - _start.count, now.bytes - _start.bytes};
  }

 private:
  Tally _start;
};

}  // namespace allocation_count
