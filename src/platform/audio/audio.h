#pragma once
// The game's sounds: effects by name from the loaded bank (overlapping ones mix), one looping
// music track, and the player's switches. Game code sees only this; the engine's audio is
// NullAudio (silent, headless) unless a runner gives it a real one.
#include <string_view>

#include "platform/audio/sound_recipe.h"

namespace engine {

// Game sounds stand still with play (SetPaused); interface sounds (a button) play on.
enum class SoundGroup { Game, Interface };

class Audio {
 public:
  virtual ~Audio() = default;

  // Renders every sound of the bank, replacing what was loaded before.
  virtual void Load(const SoundBank& bank) = 0;
  // Starts a sound of the bank at `gain` (0 to 1) and `pitch` (1 is as rendered); false when it
  // does not start (unknown, switched off, paused, or quieter than every voice it would take).
  virtual bool Play(std::string_view name, float gain = 1.0f, float pitch = 1.0f,
                    SoundGroup group = SoundGroup::Game) = 0;
  // The bank's music loop, from its start; again while it plays does nothing.
  virtual void StartMusic() = 0;
  virtual void StopMusic() = 0;

  // Off silences every effect at once, the ones playing too, and starts none.
  virtual void SetEffectsEnabled(bool enabled) = 0;
  // Off holds the loop where it is, silent; on, it plays on from there.
  virtual void SetMusicEnabled(bool enabled) = 0;
  // Holds the game's effects where they are; interface sounds and the music play on.
  virtual void SetPaused(bool paused) = 0;

  // The engine calls this at the end of every frame with its real seconds.
  virtual void Advance(double seconds) { (void)seconds; }
};

class NullAudio final : public Audio {
 public:
  void Load(const SoundBank&) override {}
  bool Play(std::string_view, float, float, SoundGroup) override { return false; }
  void StartMusic() override {}
  void StopMusic() override {}
  void SetEffectsEnabled(bool) override {}
  void SetMusicEnabled(bool) override {}
  void SetPaused(bool) override {}
};

}  // namespace engine
