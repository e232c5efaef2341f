// The headless game on the shipped content with the bot playing: game seconds simulated per wall
// second, the peak memory of a 20-level run, and how much memory 180 more levels add. The memory
// runs happen in a child process each, so that what other benchmarks allocated does not count.
// Run: cupmatch_bench --benchmark_filter=Headless.
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "content/content_loader.h"
#include "flow/base_scene_controller.h"
#include "flow/headless_game.h"
#include "platform/physics/bullet/bullet_physics.h"
#include "platform/engine/engine.h"
#include "platform/io/preferences.h"
#include "support/allocation_count.h"
#include "flow/autoplay_bot.h"
#include "ui/ui.h"
#include "support/shipped_game.h"

namespace {

const content::ContentLoadResult& Loaded() {
  static const content::ContentLoadResult loaded = content::LoadContent(ShippedContent());
  return loaded;
}

// The executable's setup on seed 1, with the store in memory and no analytics file; null when
// the content does not install.
std::unique_ptr<engine::Engine> Installed() {
  engine::EngineSettings settings;
  settings.randomSeed = 1;
  settings.logToStderr = false;
  auto game = std::make_unique<engine::Engine>(settings);
  game->Physics().SetBackend(std::make_unique<engine::BulletPhysicsBackend>());
  game->SetPreferences(std::make_unique<engine::MemoryPreferenceStore>());
  if (!content::InstallContent(Loaded(), game->Scene(), {})) return nullptr;
  return game;
}

HeadlessRunSummary Play(const HeadlessRunOptions& options, const std::function<void(const std::string&)>& onLine = {}) {
  const std::unique_ptr<engine::Engine> game = Installed();
  if (game == nullptr) return {};
  return RunHeadless(*game, options, onLine);
}

double PeakRssMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

double HeapInUseMegabytes() { return static_cast<double>(mallinfo2().uordblks) / (1024.0 * 1024.0); }

double RssMegabytes() {
  long pages = 0, resident = 0;
  if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(statm);
  }
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// Runs `measure` in a child process and returns the numbers it wrote; empty if it failed.
template <std::size_t N, class Measure>
bool InChild(double (&out)[N], Measure measure) {
  int fds[2];
  if (pipe(fds) != 0) return false;
  const pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    close(fds[0]);
    double values[N] = {};
    measure(values);
    const ssize_t written = write(fds[1], values, sizeof values);
    _exit(written == static_cast<ssize_t>(sizeof values) ? 0 : 1);
  }
  close(fds[1]);
  std::size_t got = 0;
  char* at = reinterpret_cast<char*>(out);
  while (got < sizeof out) {
    const ssize_t n = read(fds[0], at + got, sizeof out - got);
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  close(fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  return got == sizeof out && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Target: at least 100 game seconds per wall second.
void BM_HeadlessAutoplaySpeed(benchmark::State& state) {
  if (!Loaded().Ok()) {
    state.SkipWithError("the shipped content does not load");
    return;
  }
  HeadlessRunOptions options;
  options.levels = 6;
  options.autoplay = true;
  double game = 0.0, wall = 0.0;
  int levels = 0;
  for (auto _ : state) {
    const HeadlessRunSummary summary = Play(options);
    game += summary.gameSeconds;
    wall += summary.wallSeconds;
    levels += static_cast<int>(summary.levels.size());
  }
  state.counters["game_s_per_wall_s"] = wall > 0.0 ? game / wall : 0.0;
  state.counters["levels"] = levels;
}
BENCHMARK(BM_HeadlessAutoplaySpeed)->Unit(benchmark::kMillisecond)->Iterations(2);

// Target: under 64 MB at the peak of a 20-level run.
void BM_HeadlessPeakMemory20Levels(benchmark::State& state) {
  for (auto _ : state) {
    double values[2] = {};
    const bool ok = InChild(values, [](double* out) {
      HeadlessRunOptions options;
      options.levels = 20;
      options.autoplay = true;
      const HeadlessRunSummary summary = Play(options);
      out[0] = PeakRssMegabytes();
      out[1] = static_cast<double>(summary.levels.size());
    });
    if (!ok) {
      state.SkipWithError("the child run failed");
      return;
    }
    state.counters["peak_rss_MB"] = values[0];
    state.counters["levels"] = values[1];
  }
}
BENCHMARK(BM_HeadlessPeakMemory20Levels)->Unit(benchmark::kMillisecond)->Iterations(1);

// Target: at most 2 MB more after 200 levels than after 20. The bot lets every ball through
// here, so that 200 levels (each lost and started again) take seconds rather than minutes.
void BM_HeadlessMemoryGrowth200Levels(benchmark::State& state) {
  for (auto _ : state) {
    double values[5] = {};
    const bool ok = InChild(values, [](double* out) {
      HeadlessRunOptions options;
      options.levels = 200;
      options.autoplay = true;
      options.autoplayTaps = false;
      options.maxGameSeconds = 1e6;
      int lines = 0;
      const HeadlessRunSummary summary = Play(options, [&](const std::string&) {
        ++lines;
        if (lines == 20) {
          out[0] = RssMegabytes();
          out[1] = HeapInUseMegabytes();
        } else if (lines == 200) {
          out[2] = RssMegabytes();
          out[3] = HeapInUseMegabytes();
        }
      });
      out[4] = static_cast<double>(summary.levels.size());
    });
    if (!ok) {
      state.SkipWithError("the child run failed");
      return;
    }
    state.counters["rss_at_20_MB"] = values[0];
    state.counters["rss_growth_MB"] = values[2] - values[0];
    state.counters["heap_growth_MB"] = values[3] - values[1];
    state.counters["levels"] = values[4];
  }
}
BENCHMARK(BM_HeadlessMemoryGrowth200Levels)->Unit(benchmark::kMillisecond)->Iterations(1);

// Heap allocations per frame of the whole headless game, the bot playing seed 1: counted over the
// two minutes of game after the start, loads and panels included, and over the frames in play
// only (the level's panel shown before and after the frame). Then, over the whole run of 100
// levels, the allocations in frames of play after each level's first second (playFrameAllocations,
// a count, not a mean) and the frames that made them.
void BM_HeadlessAllocationsPerFrame(benchmark::State& state) {
  if (!Loaded().Ok()) {
    state.SkipWithError("the shipped content does not load");
    return;
  }
  for (auto _ : state) {
    const std::unique_ptr<engine::Engine> installed = Installed();
    if (installed == nullptr) {
      state.SkipWithError("the shipped content does not install");
      return;
    }
    engine::Engine& game = *installed;
    game.Scene().CreateObject("Autoplay").AddComponent<AutoplayBot>();
    double levelStartedAt = -1.0;
    const auto prepared =
        BaseSceneController::LevelPrepared.SubscribeScoped([&] { levelStartedAt = game.Time().time; });
    const LevelTracker tracker(game, {}, 100);
    engine::SteppedClock clock(game);
    // Past the start-up and the first level's loading.
    clock.AdvanceFrames(600);
    constexpr int kFrames = 60 * 120;
    std::uint64_t all = 0, bytes = 0, inPlay = 0, playAllocations = 0;
    int playFrames = 0, playFramesAllocating = 0, lateFramesAllocating = 0;
    // However long the bot takes, with ten game minutes a level as the backstop.
    for (int f = 0; !tracker.Done() && game.Time().time < 100 * 600.0; ++f) {
      const bool playing = UI::Panel().CurrentPanel() == ContentTypes::InGamePanel;
      const bool pastStart = levelStartedAt >= 0.0 && game.Time().time >= levelStartedAt + 1.0;
      const double startedAt = levelStartedAt;
      const allocation_count::Since counted;
      clock.AdvanceFrames(1);
      const allocation_count::Tally taken = counted.Taken();
      const bool stillPlaying = playing && UI::Panel().CurrentPanel() == ContentTypes::InGamePanel;
      if (stillPlaying && pastStart && startedAt == levelStartedAt) {
        playAllocations += taken.count;
        if (taken.count > 0) ++lateFramesAllocating;
      }
      if (f >= kFrames) continue;
      all += taken.count;
      bytes += taken.bytes;
      if (stillPlaying) {
        ++playFrames;
        inPlay += taken.count;
        if (taken.count > 0) ++playFramesAllocating;
      }
    }
    state.counters["allocs_per_frame"] = static_cast<double>(all) / kFrames;
    state.counters["bytes_per_frame"] = static_cast<double>(bytes) / kFrames;
    state.counters["allocs_per_play_frame"] = playFrames > 0 ? static_cast<double>(inPlay) / playFrames : 0.0;
    state.counters["play_frames_allocating_pct"] = playFrames > 0 ? 100.0 * playFramesAllocating / playFrames : 0.0;
    state.counters["playFrameAllocations"] = static_cast<double>(playAllocations);
    state.counters["playFramesAllocating"] = lateFramesAllocating;
    state.counters["levels"] = tracker.Played();
  }
}
BENCHMARK(BM_HeadlessAllocationsPerFrame)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
