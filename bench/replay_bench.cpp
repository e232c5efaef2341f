// Playing a replay headless: game seconds per wall second, for a recorded run of the shipped
// content by the bot (its taps fed back, its state hashes checked), next to
// the bot's own run in the headless benchmark. Run: cupmatch_bench --benchmark_filter=Replay.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>

#include "flow/progress_snapshot.h"
#include "flow/replay_player.h"
#include "flow/replay_recorder.h"
#include "support/shipped_game.h"
#include "platform/engine/engine.h"

namespace {

// The executable's setup on a seed and a progress, handed to `play` before the first frame.
bool WithGame(std::uint64_t seed, const engine::PreferenceMap& progress, const std::function<void(engine::Engine&)>& play) {
  return MakeShippedGameWith(seed, {ProgressStore(progress)}, play);
}

// Ten levels by the bot on seed 1, recorded once.
const std::optional<ReplayFile>& Recorded() {
  static const std::optional<ReplayFile> recorded = [] {
    std::optional<ReplayFile> file;
    ReplayFile start;
    start.program = "bench";
    start.content = "shipped";
    start.seed = 1;
    start.autoplay = true;
    WithGame(start.seed, {}, [&](engine::Engine& game) {
      ReplayRecorder recorder(game, start);
      HeadlessRunOptions run;
      run.autoplay = true;
      run.levels = 10;
      RunHeadless(game, run, [&](const std::string& line) { recorder.AddLine(line); });
      file = recorder.Recorded();
    });
    return file;
  }();
  return recorded;
}

void BM_ReplaySpeed(benchmark::State& state) {
  if (!Recorded()) {
    state.SkipWithError("the shipped content does not load");
    return;
  }
  const ReplayFile& replay = *Recorded();
  double game = 0.0, wall = 0.0;
  bool matches = true;
  for (auto _ : state) {
    WithGame(replay.seed, replay.progress, [&](engine::Engine& engine) {
      const auto start = std::chrono::steady_clock::now();
      const ReplayResult result = PlayReplay(engine, replay, {});
      wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      game += result.summary.gameSeconds;
      matches = matches && result.matches;
    });
  }
  if (!matches) state.SkipWithError("the replay did not match its recording");
  state.counters["game_s_per_wall_s"] = wall > 0.0 ? game / wall : 0.0;
  state.counters["frames"] = static_cast<double>(replay.frames);
}
BENCHMARK(BM_ReplaySpeed)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
