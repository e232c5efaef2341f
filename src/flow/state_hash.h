#pragma once
// A hash of the scene's state as far as play goes, which a replay compares with the recording's.
// A recording made in one build is checked in another (the desktop, the browser), so every value
// goes in as bytes of a fixed width in little-endian order, never as a type whose size the build
// chooses.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace engine {
class Engine;
}

// FNV-1a over the bytes the values are written as.
class StateHash {
 public:
  void Add(std::uint8_t value) { Byte(value); }
  void Add(std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) Byte(static_cast<std::uint8_t>(value >> shift));
  }
  void Add(std::uint64_t value) {
    for (int shift = 0; shift < 64; shift += 8) Byte(static_cast<std::uint8_t>(value >> shift));
  }
  // By their IEEE bits (the browser's library has no std::bit_cast).
  void Add(float value) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    Add(bits);
  }
  void Add(double value) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    Add(bits);
  }
  void Add(const glm::vec3& v) {
    Add(v.x);
    Add(v.y);
    Add(v.z);
  }
  void Add(const glm::quat& q) {
    Add(q.x);
    Add(q.y);
    Add(q.z);
    Add(q.w);
  }
  // A count goes in as 8 bytes, whatever the size of size_t.
  void AddCount(std::size_t count) { Add(static_cast<std::uint64_t>(count)); }
  // Anything else (int, bool, a size_t of 4 bytes) is no fixed width: say which.
  template <class T>
  void Add(T) = delete;

  std::uint64_t Value() const { return _hash; }

 private:
  void Byte(std::uint8_t b) {
    _hash ^= b;
    _hash *= 0x100000001b3ull;
  }
  std::uint64_t _hash = 0xcbf29ce484222325ull;
};

// Every object's activity and placement, the game time and the screen.
std::uint64_t HashGameState(engine::Engine& engine);
