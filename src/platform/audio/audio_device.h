#pragma once
// What an audio backend offers the sound system: clips in its memory and a fixed number of
// voices that play them. The choices (which voice, how loud, when to stop) are the sound
// system's, the same on every backend.
#include <cstdint>
#include <vector>

namespace engine {

class AudioDevice {
 public:
  virtual ~AudioDevice() = default;

  // The rate the clips are rendered at.
  virtual int SampleRate() const = 0;
  virtual int VoiceCount() const = 0;
  // Keeps a mono clip; returns its id.
  virtual int AddClip(const std::vector<float>& samples) = 0;
  virtual void ClearClips() = 0;

  virtual void Start(int voice, int clip, float gain, float pitch, bool loop) = 0;
  virtual void SetGain(int voice, float gain) = 0;
  virtual void Stop(int voice) = 0;
  virtual void Pause(int voice) = 0;
  virtual void Resume(int voice) = 0;
  // Started and not at its end yet; a paused voice is playing.
  virtual bool Playing(int voice) const = 0;
  // The whole mix's gain: the headroom under full scale.
  virtual void SetMasterGain(float gain) = 0;

  // A device that renders on the game's clock renders this many seconds here; one on a sound
  // card plays in real time and ignores it.
  virtual void Advance(double seconds) { (void)seconds; }
};

}  // namespace engine
