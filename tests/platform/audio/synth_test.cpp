// The synthesiser: every wave starts and ends at silence, has no DC offset, stays under full
// scale, follows its pitch sweep, and the music loop joins its end to its start without a seam.
#include "platform/audio/synth.h"

#include <cmath>
#include <numeric>
#include <string>

#include <gtest/gtest.h>

namespace {

constexpr int kRate = 44100;

double Mean(const std::vector<float>& s) { return std::accumulate(s.begin(), s.end(), 0.0) / static_cast<double>(s.size()); }

float PeakOf(const std::vector<float>& s) {
  float peak = 0.0f;
  for (float x : s) peak = std::max(peak, std::abs(x));
  return peak;
}

// Upward zero crossings in [from, to) per second: the pitch of a plain wave.
double CrossingRate(const std::vector<float>& s, std::size_t from, std::size_t to) {
  int crossings = 0;
  for (std::size_t i = from + 1; i < to; ++i)
    if (s[i - 1] < 0.0f && s[i] >= 0.0f) ++crossings;
  return crossings * static_cast<double>(kRate) / static_cast<double>(to - from);
}

struct WaveCase {
  const char* name;
  engine::Wave wave;
  float lowpass;
};

class EveryWave : public ::testing::TestWithParam<WaveCase> {};

TEST_P(EveryWave, StartsAndEndsSilentWithoutOffsetOrClipping) {
  engine::SoundRecipe recipe;
  engine::SoundLayer layer;
  layer.wave = GetParam().wave;
  layer.frequency = 330.0f;
  // A square wave's sudden start is where a click would come from.
  layer.attack = 0.0f;
  layer.decay = 0.2f;
  layer.sustain = 0.5f;
  layer.hold = 0.1f;
  layer.release = 0.05f;
  layer.lowpass = GetParam().lowpass;
  recipe.layers.push_back(layer);
  const std::vector<float> s = engine::RenderSound(recipe, kRate);
  ASSERT_GT(s.size(), static_cast<std::size_t>(0.35 * kRate));
  // The first samples rise from nothing and the last fall to it: no step to click.
  EXPECT_LT(PeakOf({s.begin(), s.begin() + 10}), 0.15f);
  EXPECT_LT(PeakOf({s.end() - 10, s.end()}), 0.15f);
  EXPECT_LT(std::abs(s.back()), 0.01f);
  EXPECT_LT(std::abs(Mean(s)), 0.005);
  EXPECT_LE(PeakOf(s), 1.0f);
  EXPECT_GT(PeakOf(s), 0.2f);
}

INSTANTIATE_TEST_SUITE_P(Synth, EveryWave,
                         ::testing::Values(WaveCase{"sine", engine::Wave::Sine, 0.0f},
                                           WaveCase{"square", engine::Wave::Square, 0.0f},
                                           WaveCase{"triangle", engine::Wave::Triangle, 0.0f},
                                           WaveCase{"saw", engine::Wave::Saw, 0.0f},
                                           WaveCase{"noise", engine::Wave::Noise, 0.0f},
                                           WaveCase{"filtered_noise", engine::Wave::Noise, 800.0f}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(Synth, PitchSweepsFromItsStartToItsEnd) {
  engine::SoundRecipe recipe;
  engine::SoundLayer layer;
  layer.frequency = 1000.0f;
  layer.frequencyEnd = 250.0f;
  layer.attack = 0.01f;
  layer.decay = 0.0f;
  layer.sustain = 1.0f;
  layer.hold = 1.0f;
  layer.release = 0.01f;
  recipe.layers.push_back(layer);
  const std::vector<float> s = engine::RenderSound(recipe, kRate);
  EXPECT_NEAR(CrossingRate(s, kRate / 50, kRate / 10), 950.0, 80.0);
  EXPECT_NEAR(CrossingRate(s, kRate * 9 / 10, kRate), 265.0, 40.0);
}

TEST(Synth, LayerDelayKeepsSilenceBeforeIt) {
  engine::SoundRecipe recipe;
  engine::SoundLayer layer;
  layer.delay = 0.1f;
  recipe.layers.push_back(layer);
  const std::vector<float> s = engine::RenderSound(recipe, kRate);
  EXPECT_LT(PeakOf({s.begin(), s.begin() + kRate / 10 - 10}), 1e-4f);
  EXPECT_GT(PeakOf({s.begin() + kRate / 10, s.end()}), 0.2f);
}

TEST(Synth, MusicLoopsWithoutASeamAndHasTheLengthOfItsBeats) {
  engine::MusicRecipe music;
  music.tempo = 120.0f;
  music.beats = 4;
  music.gain = 0.5f;
  engine::MusicTrack track;
  track.voice.wave = engine::Wave::Triangle;
  track.voice.attack = 0.01f;
  track.voice.decay = 0.1f;
  track.voice.sustain = 0.6f;
  track.voice.release = 0.3f;
  // The last note rings past the loop's end, into its start.
  track.notes = {{60, 0.0f, 1.0f}, {64, 1.0f, 1.0f}, {67, 3.0f, 1.0f}};
  music.tracks.push_back(track);
  const std::vector<float> s = engine::RenderMusic(music, kRate);
  ASSERT_EQ(s.size(), static_cast<std::size_t>(2 * kRate));  // 4 beats at 120 a minute
  float largestStep = 0.0f;
  for (std::size_t i = 1; i < s.size(); ++i) largestStep = std::max(largestStep, std::abs(s[i] - s[i - 1]));
  EXPECT_LE(std::abs(s.front() - s.back()), largestStep * 1.01f);
  // The wrapped tail is heard at the start: the loop's first note is not alone there.
  EXPECT_GT(std::abs(s[10]), 1e-3f);
  EXPECT_LT(std::abs(Mean(s)), 0.005);
  EXPECT_LE(PeakOf(s), 1.0f);
}

TEST(Synth, NoteNames) {
  const struct {
    const char* name;
    std::optional<int> note;
  } cases[] = {{"C4", 60}, {"A4", 69}, {"F#3", 54}, {"Bb2", 46}, {"C0", 12}, {"H4", std::nullopt},
               {"C", std::nullopt}, {"C#", std::nullopt}, {"c4", std::nullopt}, {"C44", std::nullopt}, {"", std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(engine::ParseNoteName(c.name), c.note) << c.name;
  EXPECT_FLOAT_EQ(engine::NoteFrequency(69), 440.0f);
  EXPECT_NEAR(engine::NoteFrequency(60), 261.63f, 0.01f);
}

}  // namespace
