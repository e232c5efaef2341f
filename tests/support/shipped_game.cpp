/*
 * Builds games from the repository's content folder and runs them without a window, so that tests
 * can look at shipped levels. There are two routes: MakeShippedGameWith lends a finished engine to
 * a callback and destroys it on return, while PlayShipped runs a whole headless game and brings
 * back its figures. The remaining helpers either prepare what goes into a game, such as a
 * preference store, or work on an engine that is already installed. Failure to load or build comes
 * back as false, null, zero or an empty result.
 */
#include "support/shipped_game.h"

#include <fstream>
#include <set>

#include <nlohmann/json.hpp>

#include "assembly/game_assembly.h"
#include "content/content_loader.h"
#include "flow/autoplay_bot.h"
#include "flow/base_scene_controller.h"
#include "level/cup_behaviour.h"
#include "level/cup_controller.h"
#include "level/level_behaviour.h"
#include "level/level_data.h"
#include "platform/core/game_object.h"
#include "platform/engine/engine.h"
#include "platform/io/analytics.h"
#include "platform/render/rendering.h"
#include "progress/player_data.h"

std::filesystem::path ShippedContent() { return std::filesystem::path(CUPMATCH_SOURCE_DIR) / "content"; }

std::vector<std::string> ShippedPlayedLevels() {
  std::ifstream in(ShippedContent() / "levels.json");
  // With exceptions off, a missing or malformed file parses to a discarded value, which is not an
  // object, so the caller gets an empty list.
  const nlohmann::json levels = nlohmann::json::parse(in, nullptr, false);
  std::vector<std::string> names;
  if (!levels.is_object()) return names;
  // The first mention decides a name's place: tutorial [A] and levels [B, A] give A, B.
  std::set<std::string> seen;
  for (const char* list : {"TutorialLevels", "Levels", "Minigames"})
    for (const auto& name : levels.value(list, nlohmann::json::array()))
      if (name.is_string() && seen.insert(name.get<std::string>()).second) names.push_back(name.get<std::string>());
  return names;
}

bool MakeShippedGame(std::uint64_t seed, const std::function<void(engine::Engine&)>& play) {
  return MakeShippedGameWith(seed, {}, play);
}

bool MakeShippedGameWith(std::uint64_t seed, ShippedGameOptions options, const std::function<void(engine::Engine&)>& play) {
  // Both loads run at the first call, whichever mode it asks for, and later calls reuse them. A
  // failed load therefore stays failed for the rest of the process.
  static const content::ContentLoadResult regular = content::LoadContent(ShippedContent());
  static const content::ContentLoadResult minigames = content::LoadContent(ShippedContent(), {true});
  const content::ContentLoadResult& loaded = options.minigame ? minigames : regular;
  if (!loaded.Ok()) return false;
  GameSetup setup;
  setup.seed = seed;
  setup.minigame = options.minigame;
  setup.logToStderr = false;
  setup.preferences = std::move(options.preferences);
  setup.settings = std::move(options.settings);
  setup.haptics = std::move(options.haptics);
  // The engine lives until this function returns, so `play` must not keep pointers into it.
  const std::unique_ptr<engine::Engine> game = MakeGame(loaded, std::move(setup));
  if (game == nullptr) return false;
  play(*game);
  return true;
}

ShippedResult PlayShipped(ShippedRun run) {
  ShippedResult result;
  // Loads anew at each call, apart from the static results above.
  const content::ContentLoadResult loaded = content::LoadContent(ShippedContent());
  if (!loaded.Ok()) return result;
  GameSetup setup;
  setup.seed = run.seed;
  setup.minigame = run.minigame;
  setup.logToStderr = false;
  setup.preferences = run.preferences ? std::move(run.preferences) : std::make_unique<engine::MemoryPreferenceStore>();
  if (!run.analyticsFile.empty()) setup.analytics = std::make_unique<engine::JsonlAnalyticsSink>(run.analyticsFile);
  const std::unique_ptr<engine::Engine> game = MakeGame(loaded, std::move(setup));
  if (game == nullptr) return result;
  // Set before the run: false means that loading or building failed and the other fields hold
  // their defaults.
  result.installed = true;
  result.summary = RunHeadless(*game, run.options, [&](const std::string& line) { result.lines.push_back(line); });
  // The bot has to be read while the engine is still alive; without one the count stays 0.
  if (const AutoplayBot* bot = game->Scene().FindObjectOfType<AutoplayBot>()) result.botTaps = bot->Taps();
  return result;
}

// Zero also stands for a game that could not be made or has no scene controller.
int ShippedRegularLevelCount() {
  int count = 0;
  MakeShippedGame(1, [&](engine::Engine& engine) {
    engine::SteppedClock(engine).AdvanceFrames(1);
    if (const auto* controller = engine.Scene().FindObjectOfType<BaseSceneController>())
      count = static_cast<int>(controller->Levels.size());
  });
  return count;
}

LevelBehaviour* PlayUntilLevelPrepared(engine::Engine& engine) {
  bool prepared = false;
  // Subscribed before the first frame, since a level prepared before this call goes unnoticed. The
  // scoped subscription ends with the function, so the static event keeps no reference to
  // `prepared`.
  const auto sub = BaseSceneController::LevelPrepared.SubscribeScoped([&] { prepared = true; });
  engine::SteppedClock clock(engine, engine::kFrameSeconds);
  for (int frame = 0; frame < 300 && !prepared; ++frame) clock.AdvanceFrames(1);
  if (!prepared) return nullptr;
  auto* controller = engine.Scene().FindObjectOfType<BaseSceneController>();
  return controller != nullptr ? controller->GetCurrentLevel() : nullptr;
}

std::unique_ptr<engine::PreferenceStore> StoreAtRegularLevel(int level) {
  auto store = std::make_unique<engine::MemoryPreferenceStore>();
  store->SetInt(PlayerData::kPlayerLevelKey, level);
  store->SetInt(PlayerData::kIsTutorialCompletedKey, 1);
  return store;
}

bool SetUpSafePlay(engine::Engine& engine) {
  auto* controller = engine.Scene().FindObjectOfType<BaseSceneController>();
  if (controller == nullptr || controller->LevelDatas.empty()) return false;
  // The record is held by shared pointer, so the marks are cleared on a copy and the loaded record
  // stays as it was for other holders.
  auto record = std::make_shared<LevelData>(*controller->LevelDatas[0]);
  std::fill(record->CupIndices.begin(), record->CupIndices.end(), false);
  controller->LevelDatas[0] = record;
  PlayerData::IsTutorialCompleted(true);
  PlayerData::PlayerLevel(1);
  engine.Scene().CreateObject("Autoplay").AddComponent<AutoplayBot>()->TapJitterMs = 0.0f;
  return true;
}

// The loop has no break, so the last active cup wins: of active A, active B and inactive C it
// picks B. A missing controller, cup, "Glow" child or particle system gives null.
engine::ParticleSystem* ShownCupsBurst(const LevelBehaviour& level) {
  const CupBehaviour* cup = nullptr;
  if (const CupController* cups = level.Cups())
    for (const auto& ref : cups->Cups())
      if (ref && ref->GetGameObject().ActiveInHierarchy()) cup = ref.Get();
  const engine::Transform* glow = cup != nullptr ? cup->GetTransform().FindChild("Glow") : nullptr;
  return glow != nullptr ? glow->GetGameObject().GetComponent<engine::ParticleSystem>() : nullptr;
}
