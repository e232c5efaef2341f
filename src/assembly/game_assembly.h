#pragma once
// One game: an engine on the Bullet backend with the content installed. The executable's modes,
// the browser's entry, the pictures tool and the tests all make their game here, so that they
// play the same one. It sits above the game code, which may not know the backend.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "content/content_loader.h"
#include "flow/level_analysis.h"
#include "platform/audio/audio.h"
#include "platform/audio/wav.h"
#include "platform/engine/engine.h"
#include "platform/io/analytics.h"
#include "platform/io/haptics.h"
#include "platform/io/preferences.h"
#include "platform/io/settings_file.h"

struct GameSetup {
  // Every random draw follows it; the clock's when unset.
  std::optional<std::uint64_t> seed;
  bool minigame = false;
  // Off where the runner keeps logs of its own.
  bool logToStderr = true;
  // Each is the engine's own (an empty memory store, none) when unset.
  std::unique_ptr<engine::PreferenceStore> preferences;
  // The player's switches (settings.json beside the save); all on in memory when unset.
  std::unique_ptr<engine::SettingsStore> settings;
  std::unique_ptr<engine::Analytics> analytics;
  std::unique_ptr<engine::Haptics> haptics;
  // The content's sounds are rendered into it; without one the game is silent.
  std::unique_ptr<engine::Audio> audio;
};

// The sound card's audio (OpenAL); silent where there is none, with the reason in `note` (for
// the runner to say once), never a failure.
std::unique_ptr<engine::Audio> MakeDeviceAudio(std::string& note);
// The game's mix rendered on its clock into `tape` (OpenAL Soft's loopback device), no sound card
// needed; null, with the reason in `problem`, where it cannot be made.
std::unique_ptr<engine::Audio> MakeRecordingAudio(const std::shared_ptr<engine::AudioTape>& tape, std::string& problem,
                                                  int sampleRate = 44100);

// The game of `loaded`, ready for its first frame; null when the content does not install (the
// reasons are logged).
std::unique_ptr<engine::Engine> MakeGame(const content::ContentLoadResult& loaded, GameSetup setup);

// Fresh games of `loaded` (which must outlive them), one per seed, each from an empty store and
// quiet on stderr: the samples of the level analysis.
GameMaker FreshGames(const content::ContentLoadResult& loaded);
