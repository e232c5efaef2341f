#include "assembly/game_assembly.h"

#include <utility>

#include "platform/physics/bullet/bullet_physics.h"

std::unique_ptr<engine::Engine> MakeGame(const content::ContentLoadResult& loaded, GameSetup setup) {
  engine::EngineSettings settings;
  settings.randomSeed = setup.seed;
  settings.logToStderr = setup.logToStderr;
  auto game = std::make_unique<engine::Engine>(settings);
  game->Physics().SetBackend(std::make_unique<engine::BulletPhysicsBackend>());
  game->SetPreferences(std::move(setup.preferences));
  game->SetSavedSettings(std::move(setup.settings));
  game->SetAnalytics(std::move(setup.analytics));
  game->SetHaptics(std::move(setup.haptics));
  content::InstallOptions install;
  install.minigame = setup.minigame;
  if (!content::InstallContent(loaded, game->Scene(), install)) return nullptr;
  return game;
}

GameMaker FreshGames(const content::ContentLoadResult& loaded) {
  return [&loaded](std::uint64_t seed, const std::function<void(engine::Engine&)>& play) {
    GameSetup setup;
    setup.seed = seed;
    setup.logToStderr = false;
    const std::unique_ptr<engine::Engine> game = MakeGame(loaded, std::move(setup));
    if (game == nullptr) return false;
    play(*game);
    return true;
  };
}
