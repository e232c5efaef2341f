#pragma once
// The shipped content (content/ at the top of the repository) played headless on the Bullet
// backend, the way the executable plays it.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "flow/headless_game.h"
#include "platform/engine/engine.h"
#include "platform/io/haptics.h"
#include "platform/io/preferences.h"
#include "platform/io/settings_file.h"

class LevelBehaviour;
namespace engine {
class ParticleSystem;
}

std::filesystem::path ShippedContent();

// Every template that levels.json plays (tutorial, levels, minigames), each once, in its order.
std::vector<std::string> ShippedPlayedLevels();

// What a fresh shipped game starts from besides its seed.
struct ShippedGameOptions {
  // The store it reads and writes; the engine's own when unset.
  std::unique_ptr<engine::PreferenceStore> preferences;
  bool minigame = false;
  // The player's switches; all on in memory when unset.
  std::unique_ptr<engine::SettingsStore> settings = nullptr;
  // The device behind the vibration switch; none when unset.
  std::unique_ptr<engine::Haptics> haptics = nullptr;
};

// A fresh game of the shipped content (loaded once) on Bullet for one sample, as
// cupmatch --analyze makes them: `play` gets the installed game. False when it does not load.
bool MakeShippedGame(std::uint64_t seed, const std::function<void(engine::Engine&)>& play);
// The same from a given store, or the minigame mode.
bool MakeShippedGameWith(std::uint64_t seed, ShippedGameOptions options, const std::function<void(engine::Engine&)>& play);

struct ShippedRun {
  std::uint64_t seed = 1;
  bool minigame = false;
  HeadlessRunOptions options;
  // The store the game reads and writes; an empty memory store when unset.
  std::unique_ptr<engine::PreferenceStore> preferences;
  // Where analytics go; none when empty.
  std::filesystem::path analyticsFile;
};

struct ShippedResult {
  bool installed = false;
  HeadlessRunSummary summary;
  std::vector<std::string> lines;
  int botTaps = 0;
};

ShippedResult PlayShipped(ShippedRun run);

// Makes the installed shipped game one in which every tap is safe and none scores: the first
// regular level with no cup marked, played by a perfect bot. False when it has no level records.
bool SetUpSafePlay(engine::Engine& engine);

// Instrumented code plays about a tenth as fast: figures over long play are checked
// uninstrumented only.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kMeasureUninstrumented = false;
#else
inline constexpr bool kMeasureUninstrumented = true;
#endif

// The burst a score sets off in the last cup the level shows; null when it has none.
engine::ParticleSystem* ShownCupsBurst(const LevelBehaviour& level);

// How many regular levels the shipped content has.
int ShippedRegularLevelCount();

// Plays the installed game's first frames until its level is prepared; the level in play, or null
// when none was prepared within five seconds.
LevelBehaviour* PlayUntilLevelPrepared(engine::Engine& engine);

// A memory store in which the tutorial is done and the stored level is `level`.
std::unique_ptr<engine::PreferenceStore> StoreAtRegularLevel(int level);
