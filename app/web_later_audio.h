#pragma once
// The browser's sound, opened after the first frame rather than before it: making the
// AudioContext and rendering the bank's sounds cost the page's start tens of milliseconds, and
// the browser keeps the sound suspended until the first touch anyway. Until it opens, a sound
// plays nothing; what the game set by then (the bank, the switches, the music) is applied as
// it opens.
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "platform/audio/audio.h"
#include "platform/audio/sound_recipe.h"

class LaterAudio final : public engine::Audio {
 public:
  explicit LaterAudio(std::function<std::unique_ptr<engine::Audio>()> open) : _open(std::move(open)) {}

  bool Opened() const { return _audio != nullptr; }

  void Open() {
    if (_audio != nullptr || !_open) return;
    _audio = _open();
    _open = nullptr;
    if (_audio == nullptr) _audio = std::make_unique<engine::NullAudio>();
    if (_bank) _audio->Load(*_bank);
    _bank.reset();
    if (_effects) _audio->SetEffectsEnabled(*_effects);
    if (_music) _audio->SetMusicEnabled(*_music);
    if (_paused) _audio->SetPaused(*_paused);
    if (_musicPlaying) _audio->StartMusic();
  }

  void Load(const engine::SoundBank& bank) override {
    if (_audio != nullptr) return _audio->Load(bank);
    _bank = bank;
  }
  bool Play(std::string_view name, float gain, float pitch, engine::SoundGroup group) override {
    return _audio != nullptr && _audio->Play(name, gain, pitch, group);
  }
  void StartMusic() override {
    if (_audio != nullptr) return _audio->StartMusic();
    _musicPlaying = true;
  }
  void StopMusic() override {
    if (_audio != nullptr) return _audio->StopMusic();
    _musicPlaying = false;
  }
  void SetEffectsEnabled(bool enabled) override { Set(_effects, enabled, &engine::Audio::SetEffectsEnabled); }
  void SetMusicEnabled(bool enabled) override { Set(_music, enabled, &engine::Audio::SetMusicEnabled); }
  void SetPaused(bool paused) override { Set(_paused, paused, &engine::Audio::SetPaused); }
  void Advance(double seconds) override {
    if (_audio != nullptr) _audio->Advance(seconds);
  }

 private:
  void Set(std::optional<bool>& kept, bool value, void (engine::Audio::*call)(bool)) {
    if (_audio != nullptr) return (_audio.get()->*call)(value);
    kept = value;
  }

  std::function<std::unique_ptr<engine::Audio>()> _open;
  std::unique_ptr<engine::Audio> _audio;
  std::optional<engine::SoundBank> _bank;
  std::optional<bool> _effects;
  std::optional<bool> _music;
  std::optional<bool> _paused;
  bool _musicPlaying = false;
};
