#include "platform/audio/synth.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace engine {

namespace {

constexpr float kTwoPi = 6.28318530718f;
// Short enough to keep an attack sharp, long enough that no edge clicks.
constexpr float kShortestEdge = 0.002f;
constexpr float kEndFade = 0.004f;
// A recipe too loud for full scale is brought under it rather than clipped.
constexpr float kLoudest = 0.98f;

void KeepUnderFullScale(std::vector<float>& samples) {
  float peak = 0.0f;
  for (const float s : samples) peak = std::max(peak, std::abs(s));
  if (peak <= kLoudest) return;
  for (float& s : samples) s *= kLoudest / peak;
}

float Envelope(const SoundLayer& layer, float t) {
  const float attack = std::max(layer.attack, kShortestEdge);
  if (t < attack) return t / attack;
  t -= attack;
  const float decay = std::max(layer.decay, kShortestEdge);
  if (t < decay) {
    const float left = 1.0f - t / decay;
    return layer.sustain + (1.0f - layer.sustain) * left * left;
  }
  if (layer.sustain <= 0.0f) return 0.0f;
  t -= decay;
  if (t < layer.hold) return layer.sustain;
  t -= layer.hold;
  const float release = std::max(layer.release, kShortestEdge);
  if (t < release) {
    const float left = 1.0f - t / release;
    return layer.sustain * left * left;
  }
  return 0.0f;
}

float Oscillator(Wave wave, float phase, std::uint32_t& noise) {
  switch (wave) {
    case Wave::Sine: return std::sin(kTwoPi * phase);
    case Wave::Square: return phase < 0.5f ? 1.0f : -1.0f;
    case Wave::Triangle: return phase < 0.5f ? 4.0f * phase - 1.0f : 3.0f - 4.0f * phase;
    case Wave::Saw: return 2.0f * phase - 1.0f;
    case Wave::Noise:
      // xorshift: the same noise on every machine.
      noise ^= noise << 13;
      noise ^= noise >> 17;
      noise ^= noise << 5;
      return static_cast<float>(noise) / 2147483648.0f - 1.0f;
  }
  return 0.0f;
}

// The one-pole filters' coefficient for a cutoff.
float OnePole(float cutoff, int rate) { return 1.0f - std::exp(-kTwoPi * cutoff / static_cast<float>(rate)); }

// Adds one layer, `frequencyScale` times its pitch, into `out` from sample `start`; `wrap`
// sends what runs past the end round to the beginning.
void AddLayer(const SoundLayer& layer, float frequencyScale, float gain, std::size_t start, int rate,
              std::vector<float>& out, bool wrap) {
  const float length = std::max(layer.Length(), 2.0f * kShortestEdge);
  const auto count = static_cast<std::size_t>(std::ceil(length * static_cast<float>(rate)));
  const float f0 = layer.frequency * frequencyScale;
  const float f1 = (layer.frequencyEnd > 0.0f ? layer.frequencyEnd : layer.frequency) * frequencyScale;
  const float low = layer.lowpass > 0.0f ? OnePole(layer.lowpass, rate) : 1.0f;
  const float high = layer.highpass > 0.0f ? OnePole(layer.highpass, rate) : 0.0f;
  std::uint32_t noise = 0x9E3779B9u;
  float phase = 0.0f;
  float lowState = 0.0f;
  float highState = 0.0f;
  for (std::size_t i = 0; i < count; ++i) {
    const float t = static_cast<float>(i) / static_cast<float>(rate);
    float x = Oscillator(layer.wave, phase, noise);
    // An exponential glide: an even sweep to the ear.
    const float f = f0 * std::pow(f1 / f0, std::min(t / length, 1.0f));
    phase += f / static_cast<float>(rate);
    phase -= std::floor(phase);
    lowState += low * (x - lowState);
    x = lowState;
    highState += high * (x - highState);
    x -= highState;
    std::size_t at = start + i;
    if (at >= out.size()) {
      if (!wrap || out.empty()) break;
      at %= out.size();
    }
    out[at] += x * Envelope(layer, t) * layer.gain * gain;
  }
}

// Takes out the DC offset; run twice over a loop, so that the filter's state carries over its seam.
void BlockDc(std::vector<float>& samples, int rate, bool loop) {
  const float r = 1.0f - kTwoPi * 20.0f / static_cast<float>(rate);
  float lastIn = 0.0f;
  float lastOut = 0.0f;
  for (int pass = loop ? 0 : 1; pass < 2; ++pass) {
    for (float& s : samples) {
      const float y = s - lastIn + r * lastOut;
      lastIn = s;
      lastOut = y;
      if (pass == 1) s = y;
    }
  }
}

}  // namespace

std::vector<float> RenderSound(const SoundRecipe& recipe, int sampleRate) {
  float length = 0.0f;
  for (const SoundLayer& layer : recipe.layers) length = std::max(length, layer.delay + layer.Length());
  std::vector<float> out(static_cast<std::size_t>(std::ceil((length + kEndFade) * static_cast<float>(sampleRate))),
                         0.0f);
  for (const SoundLayer& layer : recipe.layers)
    AddLayer(layer, 1.0f, recipe.gain, static_cast<std::size_t>(layer.delay * static_cast<float>(sampleRate)),
             sampleRate, out, false);
  BlockDc(out, sampleRate, false);
  // The filters ring a little past the envelope: the end fades out whatever is left.
  const auto fade = std::min(out.size(), static_cast<std::size_t>(kEndFade * static_cast<float>(sampleRate)));
  for (std::size_t i = 0; i < fade; ++i) out[out.size() - 1 - i] *= static_cast<float>(i) / static_cast<float>(fade);
  KeepUnderFullScale(out);
  return out;
}

std::vector<float> RenderMusic(const MusicRecipe& recipe, int sampleRate) {
  const double beatSeconds = 60.0 / std::max(recipe.tempo, 1.0f);
  const auto loop = static_cast<std::size_t>(std::llround(beatSeconds * recipe.beats * sampleRate));
  std::vector<float> out(std::max<std::size_t>(loop, 1), 0.0f);
  for (const MusicTrack& track : recipe.tracks) {
    for (const MusicNote& note : track.notes) {
      SoundLayer voice = track.voice;
      voice.frequency = NoteFrequency(note.note);
      voice.frequencyEnd = 0.0f;
      // The note's length is the time it holds before its release.
      const auto sounding = static_cast<float>(note.beats * beatSeconds);
      voice.hold = std::max(0.0f, sounding - voice.attack - voice.decay);
      const auto start = static_cast<std::size_t>(std::llround(note.beat * beatSeconds * sampleRate));
      AddLayer(voice, 1.0f, recipe.gain, start % out.size(), sampleRate, out,
               true);
    }
  }
  BlockDc(out, sampleRate, true);
  KeepUnderFullScale(out);
  return out;
}

std::optional<int> ParseNoteName(std::string_view name) {
  static constexpr int kSteps[] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
  if (name.size() < 2) return std::nullopt;
  const char letter = name[0];
  if (letter < 'A' || letter > 'G') return std::nullopt;
  int note = kSteps[letter - 'A'];
  std::size_t at = 1;
  if (name[at] == '#') ++note, ++at;
  else if (name[at] == 'b') --note, ++at;
  if (at + 1 != name.size() || name[at] < '0' || name[at] > '8') return std::nullopt;
  return note + 12 * (name[at] - '0' + 1);
}

float NoteFrequency(int note) { return 440.0f * std::pow(2.0f, static_cast<float>(note - 69) / 12.0f); }

}  // namespace engine
