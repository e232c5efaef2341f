// The cupmatch executable: loads the content, checks it, and runs the game headless on the
// stepped clock (the window comes later).
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "content/content_loader.h"
#include "flow/command_line.h"
#include "flow/headless_game.h"
#include "flow/level_analysis.h"
#include "platform/io/analytics.h"
#include "platform/physics/bullet/bullet_physics.h"
#include "platform/core/engine.h"
#include "platform/io/preferences.h"
#include "progress/player_data.h"

#ifndef CUPMATCH_VERSION
#define CUPMATCH_VERSION "dev"
#endif

namespace {

// The content installed beside the program, else the one in the current folder.
std::filesystem::path DefaultContentFolder() {
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    const std::filesystem::path beside = exe.parent_path() / "content";
    if (std::filesystem::is_directory(beside, ec)) return beside;
  }
  return "content";
}

// Without a folder to save in, the run goes on from memory: every save then fails and counts.
std::unique_ptr<engine::PreferenceStore> MakePreferences(const CommandLine& options) {
  std::string note;
  const std::filesystem::path folder = options.saveDir ? std::filesystem::path(*options.saveDir)
                                                       : engine::FilePreferenceStore::DefaultFolder(&note);
  if (folder.empty()) {
    std::fprintf(stderr, "cupmatch: %s; progress cannot be saved in this run (--save-dir DIR names a folder)\n",
                 note.c_str());
    auto memory = std::make_unique<engine::MemoryPreferenceStore>();
    memory->SetFailWrites(true);
    return memory;
  }
  if (!note.empty()) std::fprintf(stderr, "cupmatch: %s; progress is saved in %s\n", note.c_str(), folder.c_str());
  return std::make_unique<engine::FilePreferenceStore>(folder, engine::PreferenceFileCalls{}, PlayerData::StoredKinds());
}

std::unique_ptr<engine::Analytics> MakeAnalytics(const CommandLine& options) {
  std::string note;
  const std::filesystem::path file = options.analyticsFile ? std::filesystem::path(*options.analyticsFile)
                                                           : engine::JsonlAnalyticsSink::DefaultPath(&note);
  if (file.empty()) {
    std::fprintf(stderr, "cupmatch: %s; analytics events are not kept in this run (--analytics FILE names a file)\n",
                 note.c_str());
    return std::make_unique<engine::NullAnalytics>();
  }
  if (!note.empty()) std::fprintf(stderr, "cupmatch: %s; analytics events go to %s\n", note.c_str(), file.c_str());
  return std::make_unique<engine::JsonlAnalyticsSink>(file);
}

}  // namespace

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

  const std::filesystem::path contentFolder = options.contentDir ? std::filesystem::path(*options.contentDir)
                                                                  : DefaultContentFolder();
  // The check and the run read the content alike, so that content the check passes runs.
  content::InstallOptions install;
  install.minigame = options.minigame;
  const content::ContentLoadResult loaded = content::LoadContent(contentFolder, install);
  for (const std::string& problem : loaded.problems) std::fprintf(stderr, "%s\n", problem.c_str());
  if (!loaded.Ok()) {
    std::fprintf(stderr, "cupmatch: the content in %s has %zu problem%s; nothing was started\n",
                 contentFolder.c_str(), loaded.problems.size(), loaded.problems.size() == 1 ? "" : "s");
    return 2;
  }
  if (options.checkContent) {
    std::printf("content in %s: no problems\n", contentFolder.c_str());
    return 0;
  }
  if (options.analyze) {
    // Every sample is a game of its own: a fresh engine on Bullet with the content and an empty store.
    const GameMaker makeGame = [&](std::uint64_t seed, const std::function<void(engine::Engine&)>& play) {
      engine::EngineSettings settings;
      settings.randomSeed = seed;
      settings.logToStderr = false;
      engine::Engine game(settings);
      game.Physics().SetBackend(std::make_unique<engine::BulletPhysicsBackend>());
      if (!content::InstallContent(loaded, game.Scene(), {})) return false;
      play(game);
      return true;
    };
    AnalysisOptions analysis;
    analysis.seeds = options.seeds.value_or(analysis.seeds);
    analysis.tapJitterMs = options.tapJitterMs.value_or(analysis.tapJitterMs);
    const std::optional<ContentAnalysis> result = AnalyzeLevels(makeGame, analysis);
    if (!result) {
      std::fprintf(stderr, "cupmatch: the content in %s could not be played\n", contentFolder.c_str());
      return 2;
    }
    std::fputs((options.json ? FormatAnalysisJson(*result) : FormatAnalysisTable(*result)).c_str(), stdout);
    return 0;
  }
  if (!options.headless) {
    std::fprintf(stderr, "cupmatch: there is no window yet; run with --headless\n");
    return 2;
  }

  engine::EngineSettings settings;
  settings.randomSeed = options.seed;
  settings.logToStderr = false;  // the run prints its own report; errors still reach stderr below
  engine::Engine game(settings);
  struct ErrorsOnly final : engine::LogSink {
    void Write(const engine::LogEntry& entry) override {
      if (entry.level == engine::LogLevel::Error) inner.Write(entry);
    }
    engine::StderrLogSink inner;
  };
  auto errorSink = std::make_shared<ErrorsOnly>();
  engine::Log::AddSink(errorSink);
  game.Physics().SetBackend(std::make_unique<engine::BulletPhysicsBackend>());
  game.SetPreferences(MakePreferences(options));
  game.SetAnalytics(MakeAnalytics(options));

  if (!content::InstallContent(loaded, game.Scene(), install)) {
    engine::Log::RemoveSink(errorSink);
    return 2;
  }

  HeadlessRunOptions run;
  run.levels = options.levels.value_or(0);
  run.autoplay = options.autoplay;
  run.autoplayTaps = !options.noTaps;
  run.tapJitterMs = options.tapJitterMs.value_or(run.tapJitterMs);
  const HeadlessRunSummary summary =
      RunHeadless(game, run, [](const std::string& line) { std::printf("%s\n", line.c_str()); });
  std::printf("%s\n", FormatSummary(summary).c_str());
  engine::Log::RemoveSink(errorSink);
  if (!summary.progressSaved) {
    std::fprintf(stderr, "cupmatch: the progress of this run was not saved\n");
    return 1;
  }
  return 0;
}
