#pragma once
// The game's own synthesiser: renders a recipe into mono samples from -1 to 1.
#include <optional>
#include <string_view>
#include <vector>

#include "platform/audio/sound_recipe.h"

namespace engine {

// Starts and ends at silence, without DC offset.
std::vector<float> RenderSound(const SoundRecipe& recipe, int sampleRate);
// Exactly one loop's samples: the last runs into the first.
std::vector<float> RenderMusic(const MusicRecipe& recipe, int sampleRate);

// "C4" (60), "F#3", "Bb2": a note name with its octave; none when it is not one.
std::optional<int> ParseNoteName(std::string_view name);
float NoteFrequency(int note);

}  // namespace engine
