#pragma once
// Short vibrations that confirm the player's touches and mark a blow; devices without a motor get
// NullHaptics.
#include <algorithm>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace engine {

// LightImpact confirms a touch; HeavyImpact marks a blow (a ball hitting the character).
enum class HapticType { LightImpact, HeavyImpact };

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

// Hands requests on to the device only while `enabled` says so: the player's vibration switch.
class SwitchedHaptics final : public Haptics {
 public:
  SwitchedHaptics(std::unique_ptr<Haptics> device, std::function<bool()> enabled)
      : _device(std::move(device)), _enabled(std::move(enabled)) {}
  void Play(HapticType type) override {
    if (_device && (!_enabled || _enabled())) _device->Play(type);
  }
  void SetDevice(std::unique_ptr<Haptics> device) { _device = std::move(device); }

 private:
  std::unique_ptr<Haptics> _device;
  std::function<bool()> _enabled;
};

}  // namespace engine
