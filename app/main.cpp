// The cupmatch executable. For now it runs the engine headless on the stepped clock over the
// player's saved progress; the levels and the window come with the game itself.
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "flow/command_line.h"
#include "platform/analytics.h"
#include "platform/engine.h"
#include "platform/preferences.h"
#include "progress/player_data.h"

#ifndef CUPMATCH_VERSION
#define CUPMATCH_VERSION "dev"
#endif

int main(int argc, char** argv) {
  const std::string program = argc > 0 ? argv[0] : "cupmatch";
  const CommandLineResult parsed = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  if (!parsed.error.empty()) {
    std::fprintf(stderr, "cupmatch: %s\n", parsed.error.c_str());
    return 2;
  }
  const CommandLine& options = parsed.options;
  if (options.help) {
    std::fputs(CommandLineHelp(program).c_str(), stdout);
    return 0;
  }
  if (options.version) {
    std::printf("cupmatch %s\n", CUPMATCH_VERSION);
    return 0;
  }

  engine::EngineSettings settings;
  settings.randomSeed = options.seed;
  engine::Engine game(settings);
  game.SetPreferences(std::make_unique<engine::FilePreferenceStore>(
      options.saveDir ? std::filesystem::path(*options.saveDir) : engine::FilePreferenceStore::DefaultFolder()));
  game.SetAnalytics(std::make_unique<engine::JsonlAnalyticsSink>(
      options.analyticsFile ? std::filesystem::path(*options.analyticsFile) : engine::JsonlAnalyticsSink::DefaultPath()));
  game.Analytics().Initialize();

  const auto started = std::chrono::steady_clock::now();
  engine::SteppedClock clock(game);
  clock.AdvanceFrames(options.frames);
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

  std::printf("cupmatch %s (headless): stored level %d, tutorial %s, soft currency %d\n", CUPMATCH_VERSION,
              PlayerData::PlayerLevel(), PlayerData::IsTutorialCompleted() ? "completed" : "not completed",
              PlayerData::PlayerSoftCurrency());
  std::printf("ran %d frames: %.2f s of game time in %.3f s; no levels are installed yet\n", options.frames,
              game.Time().time, wall);
  return 0;
}
