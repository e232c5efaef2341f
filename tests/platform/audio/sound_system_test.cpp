// The sound system on OpenAL Soft's loopback device: what is heard, measured on the rendered
// samples, after each call and switch.
#include "platform/audio/sound_system.h"

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "platform/audio/openal/openal_audio.h"
#include "platform/audio/wav.h"
#include "platform/audio/audio_measure.h"

namespace {

constexpr int kRate = 44100;
// At kRate a frame of this length is 44100 / 60 = 735 whole samples, so exact sample counts can be
// expected.
constexpr double kFrame = 1.0 / 60.0;

engine::SoundLayer Tone(float frequency, float hold) {
  engine::SoundLayer layer;
  layer.wave = engine::Wave::Sine;
  layer.frequency = frequency;
  layer.attack = 0.005f;
  layer.decay = 0.05f;
  layer.sustain = 0.9f;
  layer.hold = hold;
  layer.release = 0.02f;
  return layer;
}

// The music is 2 beats at 120 a minute, a loop of 1 s. Its one note starts on beat 0 and lasts
// both beats, so the loop has no long gap that a measurement could take for silence.
engine::SoundBank Bank() {
  engine::SoundBank bank;
  bank.sounds.push_back({"beep", {{Tone(440.0f, 0.8f)}, 1.0f}});
  bank.sounds.push_back({"tick", {{Tone(1200.0f, 0.3f)}, 1.0f}});
  engine::MusicTrack track;
  track.voice = Tone(220.0f, 0.0f);
  track.notes = {{57, 0.0f, 2.0f}};
  bank.music.tempo = 120.0f;
  bank.music.beats = 2;
  bank.music.gain = 0.8f;
  bank.music.tracks.push_back(track);
  return bank;
}

class LoopbackAudio : public ::testing::Test {
 protected:
  void SetUp() override {
    tape = std::make_shared<engine::AudioTape>();
    std::string problem;
    std::unique_ptr<engine::AudioDevice> device = engine::OpenOpenAlLoopback(kRate, tape, problem);
    // A fatal failure in SetUp keeps the test body from running, so audio is not used when no
    // device opened.
    ASSERT_NE(device, nullptr) << problem;
    audio = std::make_unique<engine::SoundSystem>(std::move(device));
    audio->Load(Bank());
  }

  // The loudness of the next `seconds`, rendered in 60 Hz frames.
  double Listen(double seconds) {
    const std::size_t from = tape->samples.size();
    // Rounded rather than truncated: a quotient that comes out just under 12 would otherwise lose
    // a whole frame.
    for (long i = 0; i < std::lround(seconds / kFrame); ++i) audio->Advance(kFrame);
    return Rms(tape->samples, from, tape->samples.size());
  }
  // The same after a frame, in which a sound that was stopped fades out (no click), and the
  // limiter's look-ahead lets its last samples through.
  double ListenAfterAFrame(double seconds) {
    audio->Advance(kFrame);
    // Taken after the first frame, so that frame's fade does not count towards the loudness.
    const std::size_t from = tape->samples.size();
    for (long i = 0; i < std::lround(seconds / kFrame); ++i) audio->Advance(kFrame);
    return Rms(tape->samples, from, tape->samples.size());
  }

  // Shared with the loopback device, which the sound system owns, so the samples can be read
  // between its frames.
  std::shared_ptr<engine::AudioTape> tape;
  std::unique_ptr<engine::SoundSystem> audio;
};

TEST_F(LoopbackAudio, RendersExactlyTheSamplesOfEachFramesSeconds) {
  for (int i = 0; i < 60; ++i) audio->Advance(kFrame);
  EXPECT_EQ(tape->samples.size(), static_cast<std::size_t>(kRate));
  // One long step must add as many samples as the 30 frames it stands for: 22050 more, 66150 in
  // all.
  audio->Advance(0.5);
  EXPECT_EQ(tape->samples.size(), static_cast<std::size_t>(kRate * 3 / 2));
  EXPECT_EQ(tape->sampleRate, kRate);
  EXPECT_EQ(tape->channels, 1);
}

TEST_F(LoopbackAudio, APlayedSoundIsHeardAfterSilence) {
  EXPECT_LT(Listen(0.2), kSilence);
  EXPECT_TRUE(audio->Play("beep", 1.0f, 1.0f, engine::SoundGroup::Game));
  EXPECT_GT(Listen(0.2), kHeard);
  // Its end is silence again.
  Listen(1.0);
  // By now 1.2 s have been rendered since the call, past the beep's 0.875 s.
  EXPECT_LT(Listen(0.2), kSilence);
}

TEST_F(LoopbackAudio, AnUnknownSoundDoesNotPlay) {
  EXPECT_FALSE(audio->Play("no such sound", 1.0f, 1.0f, engine::SoundGroup::Game));
  EXPECT_LT(Listen(0.2), kSilence);
}

struct SwitchCase {
  const char* name;
  bool effects;
  bool music;
};

class Switches : public LoopbackAudio, public ::testing::WithParamInterface<SwitchCase> {};

TEST_P(Switches, EachSilencesItsOwnSoundsOnly) {
  audio->SetEffectsEnabled(GetParam().effects);
  audio->SetMusicEnabled(GetParam().music);
  audio->Play("beep", 1.0f, 1.0f, engine::SoundGroup::Game);
  const double effect = Listen(0.3);
  // Lets the beep run out, 1.3 s against its 0.875 s, so the next measurement holds music alone.
  Listen(1.0);
  audio->StartMusic();
  const double music = Listen(0.5);
  // Each level is held against both thresholds, so one that lies between silent and heard fails
  // whichever way the switch stands.
  EXPECT_EQ(effect > kHeard, GetParam().effects) << "effect rms " << effect;
  EXPECT_EQ(effect < kSilence, !GetParam().effects) << "effect rms " << effect;
  EXPECT_EQ(music > kHeard, GetParam().music) << "music rms " << music;
  EXPECT_EQ(music < kSilence, !GetParam().music) << "music rms " << music;
}

INSTANTIATE_TEST_SUITE_P(LoopbackAudio, Switches,
                         ::testing::Values(SwitchCase{"both_on", true, true}, SwitchCase{"effects_off", false, true},
                                           SwitchCase{"music_off", true, false}, SwitchCase{"both_off", false, false}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(LoopbackAudio, EffectsOffSilencesTheOnesAlreadyPlaying) {
  audio->Play("beep", 1.0f, 1.0f, engine::SoundGroup::Game);
  audio->Play("tick", 1.0f, 1.0f, engine::SoundGroup::Interface);
  ASSERT_GT(Listen(0.1), kHeard);
  audio->SetEffectsEnabled(false);
  // The window ends about 0.32 s after the calls, before even the tick's 0.375 s are over, so only
  // the switch can explain the silence.
  EXPECT_LT(ListenAfterAFrame(0.2), kSilence);
  // Switched on again, they do not come back; new ones play.
  audio->SetEffectsEnabled(true);
  // The beep would have lasted well past this window, so it would be heard here if switching on
  // resumed it.
  EXPECT_LT(Listen(0.2), kSilence);
  audio->Play("tick", 1.0f, 1.0f, engine::SoundGroup::Interface);
  EXPECT_GT(Listen(0.1), kHeard);
}

TEST_F(LoopbackAudio, MusicOffSilencesTheLoopAndOnBringsItBack) {
  audio->StartMusic();
  const double playing = Listen(1.0);
  ASSERT_GT(playing, kHeard);
  audio->SetMusicEnabled(false);
  EXPECT_LT(ListenAfterAFrame(0.5), kSilence);
  audio->SetMusicEnabled(true);
  // No second StartMusic is needed: the switch alone brings the loop back.
  EXPECT_GT(Listen(1.0), kHeard);
  // It loops: long past its two beats it still plays.
  EXPECT_GT(Listen(3.0), kHeard);
}

TEST_F(LoopbackAudio, PausedHoldsTheGamesSoundsAndPlaysInterfaceOnes) {
  audio->Play("beep", 1.0f, 1.0f, engine::SoundGroup::Game);
  ASSERT_GT(Listen(0.1), kHeard);
  audio->SetPaused(true);
  EXPECT_LT(ListenAfterAFrame(0.3), kSilence);
  // A game sound asked for during the pause is refused, not kept for later.
  EXPECT_FALSE(audio->Play("beep", 1.0f, 1.0f, engine::SoundGroup::Game));
  EXPECT_LT(Listen(0.2), kSilence);
  EXPECT_TRUE(audio->Play("tick", 1.0f, 1.0f, engine::SoundGroup::Interface));
  EXPECT_GT(Listen(0.1), kHeard);
  // Lets the tick's 0.375 s run out, so what is heard after the pause can only be the beep.
  Listen(0.5);
  // The held sound goes on from where it stood.
  audio->SetPaused(false);
  // About 1.2 s have been rendered since the beep began. Had it run on through the pause, its
  // 0.875 s would be over and nothing would be heard.
  EXPECT_GT(Listen(0.3), kHeard);
}

struct BurstCase {
  const char* name;
  int perFrame;
  int frames;
};

class Bursts : public LoopbackAudio, public ::testing::WithParamInterface<BurstCase> {};

// Spreads the same 64 sounds over 1, 16 or 64 frames. Volume falls from 1.0 to 0.874 and pitch
// cycles through 1.00 to 1.06, so the sounds are neither equally loud nor identical in pitch.
TEST_P(Bursts, SixtyFourContactsStayWithinTheVoiceLimitAndUnderFullScale) {
  const std::size_t from = tape->samples.size();
  int contact = 0;
  for (int frame = 0; frame < GetParam().frames; ++frame) {
    for (int i = 0; i < GetParam().perFrame; ++i, ++contact)
      audio->Play("beep", 1.0f - 0.002f * static_cast<float>(contact), 1.0f + 0.01f * static_cast<float>(contact % 7),
                  engine::SoundGroup::Game);
    // Checked before the frame is rendered: the limit must hold as soon as the calls return.
    EXPECT_LE(audio->ActiveEffects(), audio->EffectVoiceLimit());
    audio->Advance(kFrame);
  }
  // Keeps the table honest: perFrame times frames must be 64 in each case.
  ASSERT_EQ(contact, 64);
  Listen(1.0);
  EXPECT_LT(Peak(tape->samples, from), 32767.0 / 32768.0);
  // Without this a mix that was muted altogether would pass the peak check.
  EXPECT_GT(Rms(tape->samples, from, tape->samples.size()), kHeard);
}

INSTANTIATE_TEST_SUITE_P(LoopbackAudio, Bursts,
                         ::testing::Values(BurstCase{"all_in_one_frame", 64, 1}, BurstCase{"four_a_frame", 4, 16},
                                           BurstCase{"one_a_frame", 1, 64}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(LoopbackAudio, ASoundQuieterThanEveryVoiceIsDroppedALouderOneTakesTheQuietest) {
  for (int i = 0; i < audio->EffectVoiceLimit(); ++i) {
    // Volumes climb from 0.5 in steps of 0.01, so the first voice is the quietest. It must still
    // be playing when the loop ends, which leaves room for about 52 frames in its 0.875 s.
    ASSERT_TRUE(audio->Play("beep", 0.5f + 0.01f * static_cast<float>(i), 1.0f, engine::SoundGroup::Game));
    audio->Advance(kFrame);
  }
  EXPECT_EQ(audio->ActiveEffects(), audio->EffectVoiceLimit());
  EXPECT_FALSE(audio->Play("tick", 0.1f, 1.0f, engine::SoundGroup::Game));
  // Louder than the 0.5 of the first voice, so it takes that place and the count stays at the
  // limit.
  EXPECT_TRUE(audio->Play("tick", 0.9f, 1.0f, engine::SoundGroup::Game));
  EXPECT_EQ(audio->ActiveEffects(), audio->EffectVoiceLimit());
}

}  // namespace
