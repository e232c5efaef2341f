/*
 * Plays the sound system's voices on OpenAL sources, either on the default output or into a tape
 * in memory. Both openers create a device and a context and hand them to OpenAlDevice, which
 * closes them when it is destroyed. Voice numbers and clip ids are indexes into its source and
 * buffer lists. For the tape, LoopbackDevice forwards the voice calls to an OpenAlDevice and pulls
 * the mix out in Advance.
 */
#include "platform/audio/openal/openal_audio.h"

#include <AL/al.h>
#include <AL/alc.h>
#ifndef __EMSCRIPTEN__
#include <AL/alext.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

namespace engine {

namespace {

// The sound system keeps one for the music; the rest play effects.
constexpr int kWantedSources = 16;
// The fallback when the device reports no positive rate.
constexpr int kOutputRate = 44100;

class OpenAlDevice final : public AudioDevice {
 public:
  // Takes over the device and the context. Source creation stops at the first refusal, so
  // VoiceCount may be below kWantedSources, even zero; the openers check it.
  OpenAlDevice(ALCdevice* device, ALCcontext* context, int rate) : _device(device), _context(context), _rate(rate) {
    Use();
    for (int i = 0; i < kWantedSources; ++i) {
      ALuint source = 0;
      alGenSources(1, &source);
      if (alGetError() != AL_NO_ERROR) break;
      // Every sound is heard as it is, with no place in the world.
      alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
      alSource3f(source, AL_POSITION, 0.0f, 0.0f, 0.0f);
      alSourcef(source, AL_ROLLOFF_FACTOR, 0.0f);
      _sources.push_back(source);
    }
  }
  ~OpenAlDevice() override {
    Use();
    for (const ALuint source : _sources) alSourceStop(source);
    alDeleteSources(static_cast<ALsizei>(_sources.size()), _sources.data());
    ClearClips();
    // A context must not be current when it is destroyed, and the device closes only once its
    // contexts are gone. Other devices make their own context current again through Use.
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(_context);
    alcCloseDevice(_device);
  }
  OpenAlDevice(const OpenAlDevice&) = delete;
  OpenAlDevice& operator=(const OpenAlDevice&) = delete;

  int SampleRate() const override { return _rate; }
  int VoiceCount() const override { return static_cast<int>(_sources.size()); }

  // Converts to 16 bits with one scale for both signs: 0.5 becomes 16384, and 1.5 is clamped to 1
  // and becomes 32767. The id is the buffer's index, so ids start at 0 again after ClearClips.
  int AddClip(const std::vector<float>& samples) override {
    Use();
    std::vector<std::int16_t> pcm(samples.size());
    std::transform(samples.begin(), samples.end(), pcm.begin(), [](float s) {
      return static_cast<std::int16_t>(std::lround(std::clamp(s, -1.0f, 1.0f) * 32767.0f));
    });
    ALuint buffer = 0;
    alGenBuffers(1, &buffer);
    alBufferData(buffer, AL_FORMAT_MONO16, pcm.data(), static_cast<ALsizei>(pcm.size() * sizeof(std::int16_t)), _rate);
    _buffers.push_back(buffer);
    return static_cast<int>(_buffers.size()) - 1;
  }

  void ClearClips() override {
    Use();
    for (const ALuint source : _sources) {
      alSourceStop(source);
      // OpenAL refuses to delete a buffer that a source still holds, so each source lets go of its
      // buffer first.
      alSourcei(source, AL_BUFFER, 0);
    }
    alDeleteBuffers(static_cast<ALsizei>(_buffers.size()), _buffers.data());
    _buffers.clear();
  }

  void Start(int voice, int clip, float gain, float pitch, bool loop) override {
    Use();
    const ALuint source = _sources.at(static_cast<std::size_t>(voice));
    // A playing or paused source does not accept a new buffer, so the voice is stopped first and
    // whatever it was playing is cut off.
    alSourceStop(source);
    alSourcei(source, AL_BUFFER, static_cast<ALint>(_buffers.at(static_cast<std::size_t>(clip))));
    alSourcef(source, AL_GAIN, gain);
    alSourcef(source, AL_PITCH, pitch);
    alSourcei(source, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
    alSourcePlay(source);
  }
  void SetGain(int voice, float gain) override {
    Use();
    alSourcef(Source(voice), AL_GAIN, gain);
  }
  void Stop(int voice) override {
    Use();
    alSourceStop(Source(voice));
  }
  void Pause(int voice) override {
    Use();
    alSourcePause(Source(voice));
  }
  void Resume(int voice) override {
    Use();
    ALint state = 0;
    alGetSourcei(Source(voice), AL_SOURCE_STATE, &state);
    // Playing a source that already plays would start it from the beginning, and a stopped one
    // would sound again, so only a paused voice is continued.
    if (state == AL_PAUSED) alSourcePlay(Source(voice));
  }
  bool Playing(int voice) const override {
    Use();
    ALint state = 0;
    alGetSourcei(Source(voice), AL_SOURCE_STATE, &state);
    return state == AL_PLAYING || state == AL_PAUSED;
  }
  void SetMasterGain(float gain) override {
    Use();
    alListenerf(AL_GAIN, gain);
  }

 protected:
  ALCdevice* Device() const { return _device; }

 private:
  ALuint Source(int voice) const { return _sources.at(static_cast<std::size_t>(voice)); }
  // Several games (tests) may each hold a device; each call speaks to its own.
  void Use() const {
    if (alcGetCurrentContext() != _context) alcMakeContextCurrent(_context);
  }

  ALCdevice* _device;
  ALCcontext* _context;
  int _rate;
  std::vector<ALuint> _sources;
  std::vector<ALuint> _buffers;

  friend class LoopbackDevice;
};

#ifndef __EMSCRIPTEN__
// The limiter holds the mix at full scale; the tape is kept a decibel under it, so that no
// sample of it is clipped.
constexpr float kTapeCeiling = 0.89f;

// Playback moves only when Advance renders, so a voice started between two calls sounds from the
// first sample of the next block.
class LoopbackDevice final : public AudioDevice {
 public:
  LoopbackDevice(std::unique_ptr<OpenAlDevice> inner, LPALCRENDERSAMPLESSOFT render, std::shared_ptr<AudioTape> tape)
      : _inner(std::move(inner)), _render(render), _tape(std::move(tape)) {}

  int SampleRate() const override { return _inner->SampleRate(); }
  int VoiceCount() const override { return _inner->VoiceCount(); }
  int AddClip(const std::vector<float>& samples) override { return _inner->AddClip(samples); }
  void ClearClips() override { _inner->ClearClips(); }
  void Start(int voice, int clip, float gain, float pitch, bool loop) override {
    _inner->Start(voice, clip, gain, pitch, loop);
  }
  void SetGain(int voice, float gain) override { _inner->SetGain(voice, gain); }
  void Stop(int voice) override { _inner->Stop(voice); }
  void Pause(int voice) override { _inner->Pause(voice); }
  void Resume(int voice) override { _inner->Resume(voice); }
  bool Playing(int voice) const override { return _inner->Playing(voice); }
  void SetMasterGain(float gain) override { _inner->SetMasterGain(gain); }

  void Advance(double seconds) override {
    // The frames so far at the rate, rounded once from the running total: no drift, and every
    // run of the same frames renders the same samples.
    _seconds += seconds;
    // At 44100 Hz and steps of 1/64 s, a step is 689.0625 frames. The first seven blocks have 689
    // frames each, 4823 in all; the eighth total, 5512.5, rounds to 5513, so that block has 690.
    const auto due = static_cast<std::int64_t>(std::llround(_seconds * _inner->SampleRate()));
    const std::int64_t frames = due - _rendered;
    // A step too short to complete a frame renders nothing, but its time stays in `_seconds` and
    // counts in a later call.
    if (frames <= 0) return;
    _block.resize(static_cast<std::size_t>(frames));
    _render(_inner->Device(), _block.data(), static_cast<ALCsizei>(frames));
    _rendered = due;
    // A mix sample at full scale, 1.0, lands on the tape as 29163.
    for (const float s : _block)
      _tape->samples.push_back(
          static_cast<std::int16_t>(std::lround(std::clamp(s * kTapeCeiling, -1.0f, 1.0f) * 32767.0f)));
  }

 private:
  std::unique_ptr<OpenAlDevice> _inner;
  LPALCRENDERSAMPLESSOFT _render;
  std::shared_ptr<AudioTape> _tape;
  double _seconds = 0.0;
  std::int64_t _rendered = 0;
  std::vector<float> _block;
};
#endif

}  // namespace

std::unique_ptr<AudioDevice> OpenOpenAlOutput(std::string& problem) {
  ALCdevice* device = alcOpenDevice(nullptr);
  if (device == nullptr) {
    problem = "no audio device could be opened";
    return nullptr;
  }
#ifdef __EMSCRIPTEN__
  ALCcontext* context = alcCreateContext(device, nullptr);
#else
  // The limiter keeps a loud moment from clipping.
  const ALCint attributes[] = {ALC_OUTPUT_LIMITER_SOFT, ALC_TRUE, 0};
  ALCcontext* context = alcCreateContext(device, attributes);
#endif
  if (context == nullptr) {
    alcCloseDevice(device);
    problem = "the audio device has no context to play in";
    return nullptr;
  }
  alcMakeContextCurrent(context);
  // Stays at kOutputRate if the query writes nothing. The device's own rate becomes SampleRate, so
  // clips made at it need no resampling at pitch 1.
  ALCint rate = kOutputRate;
  alcGetIntegerv(device, ALC_FREQUENCY, 1, &rate);
  auto opened = std::make_unique<OpenAlDevice>(device, context, rate > 0 ? rate : kOutputRate);
  // One voice for the music and one for effects is the least accepted. Returning null destroys
  // `opened`, which closes the context and the device, so neither is closed by hand here.
  if (opened->VoiceCount() < 2) {
    problem = "the audio device has no voices to play on";
    return nullptr;
  }
  return opened;
}

std::unique_ptr<AudioDevice> OpenOpenAlLoopback(int sampleRate, std::shared_ptr<AudioTape> tape, std::string& problem) {
#ifdef __EMSCRIPTEN__
  (void)sampleRate;
  (void)tape;
  problem = "this OpenAL has no loopback device";
  return nullptr;
#else
  if (alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback") != ALC_TRUE) {
    problem = "this OpenAL has no loopback device (ALC_SOFT_loopback)";
    return nullptr;
  }
  // The extension's functions are looked up at run time, with a null device because the loopback
  // device does not exist until `open` has made it.
  auto open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
  auto supported = reinterpret_cast<LPALCISRENDERFORMATSUPPORTEDSOFT>(
      alcGetProcAddress(nullptr, "alcIsRenderFormatSupportedSOFT"));
  auto render = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
  ALCdevice* device = open != nullptr ? open(nullptr) : nullptr;
  if (device == nullptr || supported == nullptr || render == nullptr) {
    // The device may have opened while one of the other functions is absent; it is then closed
    // before giving up.
    if (device != nullptr) alcCloseDevice(device);
    problem = "the OpenAL loopback device could not be opened";
    return nullptr;
  }
  // Float out of OpenAL, rounded to 16 bits here: no dither, the same bytes every run.
  if (supported(device, sampleRate, ALC_MONO_SOFT, ALC_FLOAT_SOFT) != ALC_TRUE) {
    alcCloseDevice(device);
    problem = "the OpenAL loopback device cannot render mono at " + std::to_string(sampleRate) + " Hz";
    return nullptr;
  }
  // Pairs of attribute and value, ended by a zero. A loopback context needs its format and rate
  // stated, as no hardware supplies them.
  const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_MONO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT,
                               ALC_FREQUENCY, sampleRate, ALC_OUTPUT_LIMITER_SOFT, ALC_TRUE, 0};
  ALCcontext* context = alcCreateContext(device, attributes);
  if (context == nullptr) {
    alcCloseDevice(device);
    problem = "the OpenAL loopback device has no context";
    return nullptr;
  }
  alcMakeContextCurrent(context);
  // `tape` must not be null. Only its format is set here; Advance appends to whatever samples it
  // already holds.
  tape->sampleRate = sampleRate;
  tape->channels = 1;
  auto inner = std::make_unique<OpenAlDevice>(device, context, sampleRate);
  if (inner->VoiceCount() < 2) {
    problem = "the OpenAL loopback device has no voices";
    return nullptr;
  }
  return std::make_unique<LoopbackDevice>(std::move(inner), render, std::move(tape));
#endif
}

}  // namespace engine
