/*
 * Plays named sounds and a looping music clip on a device's voices, with voice 0 kept for the
 * music and the rest shared by effects. Load turns a bank into device clips; Play then looks a
 * clip up by name and picks a voice for it. Advance moves the device on and raises the frame
 * counter by which Play recognises requests made together.
 */
#include "platform/audio/sound_system.h"

#include <algorithm>
#include <utility>

#include "platform/audio/synth.h"
#include "platform/core/log.h"

namespace engine {

SoundSystem::SoundSystem(std::unique_ptr<AudioDevice> device, SoundSystemOptions options)
    : _device(std::move(device)) {
  const int effects = std::clamp(options.effectVoices, 1, _device->VoiceCount() - 1);
  _musicVoice = 0;
  for (int i = 0; i < effects; ++i) _voices.push_back(Voice{i + 1, {}, SoundGroup::Game, 0.0f, 0, 0});
  _device->SetMasterGain(options.masterGain);
}

void SoundSystem::Load(const SoundBank& bank) {
  // Music and effects stop before the clips are cleared, and _clips is then refilled with the
  // numbers AddClip returns.
  StopMusic();
  for (Voice& voice : _voices) {
    _device->Stop(voice.device);
    voice.sound.clear();
  }
  _device->ClearClips();
  _clips.clear();
  const int rate = _device->SampleRate();
  for (const NamedSound& sound : bank.sounds) _clips[sound.name] = _device->AddClip(RenderSound(sound.recipe, rate));
  // -1 marks a bank without music, for which StartMusic does nothing.
  _musicClip = bank.music.tracks.empty() ? -1 : _device->AddClip(RenderMusic(bank.music, rate));
  _musicGain = 1.0f;
}

bool SoundSystem::Play(std::string_view name, float gain, float pitch, SoundGroup group) {
  if (!_effectsOn || (_paused && group == SoundGroup::Game)) return false;
  gain = std::clamp(gain, 0.0f, 1.0f);
  if (gain <= 0.0f) return false;
  const auto clip = _clips.find(name);
  if (clip == _clips.end()) {
    Log::Error("audio: there is no sound \"" + std::string(name) + "\"");
    return false;
  }
  // The same sound again in the same frame is one sound, as loud as the loudest of them: a
  // burst of contacts must not add up.
  for (Voice& voice : _voices) {
    // Pitch is not compared, so the first request's stands: gains 0.4 then 0.7 leave one voice at
    // 0.7.
    if (voice.frame == _frame && voice.sound == name && voice.group == group && Busy(voice)) {
      if (gain > voice.gain) {
        voice.gain = gain;
        _device->SetGain(voice.device, gain);
      }
      return true;
    }
  }
  Voice* chosen = nullptr;
  for (Voice& voice : _voices) {
    if (!Busy(voice)) {
      chosen = &voice;
      break;
    }
    if (chosen == nullptr || voice.gain < chosen->gain || (voice.gain == chosen->gain && voice.started < chosen->started))
      chosen = &voice;
  }
  // Still busy here only when no voice was free. With voices at 0.3 and 0.5, a new 0.2 is dropped,
  // while a new 0.3 takes over the 0.3 voice, since equal gain favours the newcomer.
  if (Busy(*chosen)) {
    if (chosen->gain > gain) return false;
    _device->Stop(chosen->device);
  }
  chosen->sound = std::string(name);
  chosen->group = group;
  chosen->gain = gain;
  chosen->started = ++_serial;
  chosen->frame = _frame;
  _device->Start(chosen->device, clip->second, gain, std::clamp(pitch, 0.25f, 4.0f), false);
  return true;
}

void SoundSystem::StartMusic() {
  if (_musicClip < 0 || _musicPlaying) return;
  _musicPlaying = true;
  _device->Start(_musicVoice, _musicClip, _musicGain, 1.0f, true);
  // Started even with music switched off, then held, so that SetMusicEnabled has a voice to
  // resume.
  if (!_musicOn) _device->Pause(_musicVoice);
}

void SoundSystem::StopMusic() {
  if (!_musicPlaying) return;
  _musicPlaying = false;
  _device->Stop(_musicVoice);
}

void SoundSystem::SetEffectsEnabled(bool enabled) {
  _effectsOn = enabled;
  if (enabled) return;
  for (Voice& voice : _voices) {
    if (!voice.sound.empty()) _device->Stop(voice.device);
    // An empty name makes Busy false without asking the device, so the voice is free at once.
    voice.sound.clear();
  }
}

void SoundSystem::SetMusicEnabled(bool enabled) {
  if (enabled == _musicOn) return;
  _musicOn = enabled;
  // Held where it is, so that it comes back from there.
  if (!_musicPlaying) return;
  if (enabled)
    _device->Resume(_musicVoice);
  else
    _device->Pause(_musicVoice);
}

void SoundSystem::SetPaused(bool paused) {
  if (paused == _paused) return;
  _paused = paused;
  for (const Voice& voice : _voices) {
    // Voices of other groups play on through a pause; Play refuses new Game sounds meanwhile.
    if (voice.group != SoundGroup::Game || !Busy(voice)) continue;
    if (paused)
      _device->Pause(voice.device);
    else
      _device->Resume(voice.device);
  }
}

void SoundSystem::Advance(double seconds) {
  _device->Advance(seconds);
  ++_frame;
}

int SoundSystem::ActiveEffects() const {
  return static_cast<int>(std::count_if(_voices.begin(), _voices.end(), [this](const Voice& v) { return Busy(v); }));
}

}  // namespace engine
