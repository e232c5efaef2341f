#pragma once
// The game's audio on a backend's voices: the bank rendered once into clips, the switches, and
// a voice limit, so that a burst of contacts never piles up into a roar.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/audio.h"
#include "platform/audio/audio_device.h"

namespace engine {

struct SoundSystemOptions {
  // Effects playing at once; a new one takes the quietest (then the oldest) voice, or is
  // dropped when it is quieter than all of them. One more voice is kept for the music.
  int effectVoices = 12;
  // The whole mix under full scale, so that a few loud sounds together stay clean; the
  // backend's limiter takes the rest.
  float masterGain = 0.6f;
};

class SoundSystem final : public Audio {
 public:
  explicit SoundSystem(std::unique_ptr<AudioDevice> device, SoundSystemOptions options = {});

  void Load(const SoundBank& bank) override;
  bool Play(std::string_view name, float gain, float pitch, SoundGroup group) override;
  void StartMusic() override;
  void StopMusic() override;
  void SetEffectsEnabled(bool enabled) override;
  void SetMusicEnabled(bool enabled) override;
  void SetPaused(bool paused) override;
  void Advance(double seconds) override;

  // Effect voices playing now.
  int ActiveEffects() const;
  int EffectVoiceLimit() const { return static_cast<int>(_voices.size()); }
  bool Has(std::string_view name) const { return _clips.find(std::string(name)) != _clips.end(); }

 private:
  struct Voice {
    int device = 0;
    std::string sound;
    SoundGroup group = SoundGroup::Game;
    float gain = 0.0f;
    std::uint64_t started = 0;  // a serial: the lower, the older
    std::uint64_t frame = 0;
  };
  bool Busy(const Voice& voice) const { return !voice.sound.empty() && _device->Playing(voice.device); }

  std::unique_ptr<AudioDevice> _device;
  std::map<std::string, int, std::less<>> _clips;
  int _musicClip = -1;
  float _musicGain = 0.0f;
  bool _musicPlaying = false;
  std::vector<Voice> _voices;
  int _musicVoice = 0;
  std::uint64_t _serial = 0;
  std::uint64_t _frame = 0;
  bool _effectsOn = true;
  bool _musicOn = true;
  bool _paused = false;
};

}  // namespace engine
