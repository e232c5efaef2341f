/*
 * Builds a playable engine from loaded content and makes the audio that can be handed to it.
 * MakeGame takes over the GameSetup: backend and services go into the engine first, then the
 * content is installed, then sound is attached. FreshGames runs MakeGame once per call for a game
 * that lasts only as long as its callback.
 */
#include "assembly/game_assembly.h"

#include <utility>

#include "flow/game_controller.h"
#include "flow/game_sounds.h"
#include "platform/audio/openal/openal_audio.h"
#include "platform/audio/sound_system.h"
#include "platform/physics/bullet/bullet_physics.h"

std::unique_ptr<engine::Engine> MakeGame(const content::ContentLoadResult& loaded, GameSetup setup) {
  engine::EngineSettings settings;
  settings.randomSeed = setup.seed;
  settings.logToStderr = setup.logToStderr;
  auto game = std::make_unique<engine::Engine>(settings);
  // The backend and the services below are set before InstallContent makes components, whose
  // creation callbacks may run during the install.
  game->Physics().SetBackend(std::make_unique<engine::BulletPhysicsBackend>());
  game->SetPreferences(std::move(setup.preferences));
  game->SetSavedSettings(std::move(setup.settings));
  game->SetAnalytics(std::move(setup.analytics));
  game->SetHaptics(std::move(setup.haptics));
  content::InstallOptions install;
  // Must match the options `loaded` was checked with, as LoadContent vouches only for that
  // install.
  install.minigame = setup.minigame;
  const content::InstalledContent installed = content::InstallContent(loaded, game->Scene(), install);
  if (!installed) return nullptr;
  if (setup.audio) {
    // The install succeeded, so `loaded.content` is set; loading comes before the move, which
    // leaves `setup.audio` null.
    setup.audio->Load(content::Sounds(*loaded.content));
    game->SetAudio(std::move(setup.audio));
  }
  // On the game controller's object, with or without sound: a run with sound has the same scene
  // (and the same state hashes) as one without, so that a replay recorded with either plays on
  // the other.
  installed.game->GetGameObject().AddComponent<GameSounds>();
  return game;
}

std::unique_ptr<engine::Audio> MakeDeviceAudio(std::string& note) {
  std::string problem;
  std::unique_ptr<engine::AudioDevice> device = engine::OpenOpenAlOutput(problem);
  if (device == nullptr) {
    // Written only on failure; with a device, `note` keeps what the caller had in it.
    note = problem + "; the game plays without sound";
    return std::make_unique<engine::NullAudio>();
  }
  return std::make_unique<engine::SoundSystem>(std::move(device));
}

std::unique_ptr<engine::Audio> MakeRecordingAudio(const std::shared_ptr<engine::AudioTape>& tape, std::string& problem,
                                                  int sampleRate) {
  std::unique_ptr<engine::AudioDevice> device = engine::OpenOpenAlLoopback(sampleRate, tape, problem);
  if (device == nullptr) return nullptr;
  return std::make_unique<engine::SoundSystem>(std::move(device));
}

GameMaker FreshGames(const content::ContentLoadResult& loaded) {
  return [&loaded](std::uint64_t seed, const std::function<void(engine::Engine&)>& play) {
    GameSetup setup;
    setup.seed = seed;
    setup.logToStderr = false;
    const std::unique_ptr<engine::Engine> game = MakeGame(loaded, std::move(setup));
    // False means `play` was never called.
    if (game == nullptr) return false;
    // The engine is destroyed on return, so `play` must not keep references into it.
    play(*game);
    return true;
  };
}
