#pragma once
// What the synthesiser makes a sound from: layers of an oscillator under an envelope, rendered
// once when the sounds are loaded. The content's sounds.json holds one recipe per sound.
#include <string>
#include <vector>

namespace engine {

enum class Wave { Sine, Square, Triangle, Saw, Noise };

// One oscillator: its pitch glides from `frequency` to `frequencyEnd` over the layer's length,
// shaped by attack, decay to `sustain`, `hold` at it, and `release` back to silence.
struct SoundLayer {
  Wave wave = Wave::Sine;
  float frequency = 440.0f;   // Hz; ignored by noise
  float frequencyEnd = 0.0f;  // Hz; 0 keeps `frequency`
  float delay = 0.0f;         // seconds of silence before the layer
  float attack = 0.005f;
  float decay = 0.1f;
  float sustain = 0.0f;  // 0 to 1: the level the decay falls to
  float hold = 0.0f;
  float release = 0.0f;
  float gain = 1.0f;
  float lowpass = 0.0f;   // Hz, 0 for none
  float highpass = 0.0f;  // Hz, 0 for none

  // Seconds from the layer's start (after its delay) to its silence.
  float Length() const { return attack + decay + (sustain > 0.0f ? hold + release : 0.0f); }
};

struct SoundRecipe {
  std::vector<SoundLayer> layers;
  float gain = 1.0f;
};

// A note of the music: a MIDI number (60 is middle C), from `beat` for `beats` beats.
struct MusicNote {
  int note = 60;
  float beat = 0.0f;
  float beats = 1.0f;
};

// One instrument: its sound (the frequency comes from each note) and what it plays.
struct MusicTrack {
  SoundLayer voice;
  std::vector<MusicNote> notes;
};

// A loop of `beats` beats at `tempo` beats a minute; notes that ring past its end sound again
// at its start, so that it loops without a seam.
struct MusicRecipe {
  float tempo = 120.0f;
  int beats = 16;
  float gain = 0.3f;
  std::vector<MusicTrack> tracks;
};

struct NamedSound {
  std::string name;
  SoundRecipe recipe;
};

// Every sound of the game, and its music loop (none when `music.tracks` is empty).
struct SoundBank {
  std::vector<NamedSound> sounds;
  MusicRecipe music;
};

}  // namespace engine
