// The level analysis of the shipped content (cupmatch --analyze: every launcher's tap sweep and
// the bot over 30 seeds for every level), and what ten minutes of safe play cost minute by
// minute: the tenth minute should cost what the first did.
// Run: cupmatch_bench --benchmark_filter=Analysis.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <limits>
#include <filesystem>
#include <memory>
#include <vector>

#include "content/content_loader.h"
#include "flow/autoplay_bot.h"
#include "flow/base_scene_controller.h"
#include "flow/level_analysis.h"
#include "level/level_data.h"
#include "platform/engine/engine.h"
#include "platform/physics/bullet/bullet_physics.h"
#include "progress/player_data.h"
#include "support/shipped_game.h"

namespace {

void BM_AnalysisOfTheShippedContent(benchmark::State& state) {
  int levels = 0;
  for (auto _ : state) {
    const std::optional<ContentAnalysis> analysis = AnalyzeLevels(&MakeShippedGame, AnalysisOptions{});
    if (!analysis) {
      state.SkipWithError("the shipped content could not be played");
      return;
    }
    levels = static_cast<int>(analysis->levels.size());
  }
  state.counters["levels"] = levels;
}
BENCHMARK(BM_AnalysisOfTheShippedContent)->Iterations(1)->Unit(benchmark::kSecond);

// The first level with nothing to score and a steady bot batting every ball away, for ten game
// minutes; the wall time of each game minute, the least over the runs, since a shared machine
// only ever slows a minute down.
void BM_AnalysisSafePlayMinutes(benchmark::State& state) {
  std::vector<double> minutes(10, std::numeric_limits<double>::infinity());
  int played = 0;
  for (auto _ : state) {
    MakeShippedGame(1, [&](engine::Engine& engine) {
      if (!SetUpSafePlay(engine)) return;
      engine::SteppedClock clock(engine);
      for (double& minute : minutes) {
        const auto start = std::chrono::steady_clock::now();
        clock.AdvanceSeconds(60.0);
        minute = std::min(minute, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
      }
      ++played;
    });
  }
  if (played == 0) {
    state.SkipWithError("the shipped content could not be played");
    return;
  }
  state.counters["first_minute_ms"] = minutes.front() * 1000.0;
  state.counters["tenth_minute_ms"] = minutes.back() * 1000.0;
  state.counters["tenth_over_first"] = minutes.back() / minutes.front();
  state.counters["game_s_per_wall_s"] = 600.0 / [&] {
    double sum = 0.0;
    for (double m : minutes) sum += m;
    return sum;
  }();
}
BENCHMARK(BM_AnalysisSafePlayMinutes)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
