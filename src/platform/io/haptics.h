#pragma once
// Short vibrations that confirm the player's touches; devices without a motor get NullHaptics.
#include <algorithm>
#include <vector>

namespace engine {

enum class HapticType { LightImpact };

class Haptics {
 public:
  virtual ~Haptics() = default;
  virtual void Play(HapticType type) = 0;
};

class NullHaptics final : public Haptics {
 public:
  void Play(HapticType) override {}
};

// Keeps every request, in order, for tests to read.
class HapticsRecorder final : public Haptics {
 public:
  void Play(HapticType type) override { _played.push_back(type); }
  const std::vector<HapticType>& Played() const { return _played; }
  int Count(HapticType type) const { return static_cast<int>(std::count(_played.begin(), _played.end(), type)); }
  void Clear() { _played.clear(); }

 private:
  std::vector<HapticType> _played;
};

}  // namespace engine
