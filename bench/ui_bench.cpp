// The UI's cost in a window at 1080 x 1920: the frames of the game-over panel while its coin
// burst flies, over a level in play. Needs a display (under Xvfb: Mesa's llvmpipe); without one
// it skips. Run: xvfb-run -a -s "-screen 0 1280x1024x24" cupmatch_bench --benchmark_filter=WindowUi
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <vector>

#include "bench_window.h"
#include "content/content_loader.h"
#include "flow/window_game.h"
#include "platform/engine/engine.h"
#include "platform/io/preferences.h"
#include "platform/physics/bullet/bullet_physics.h"
#include "platform/ui/ui_draw.h"
#include "platform/ui/ui_font.h"
#include "progress/player_data.h"
#include "ui/game_over_panel.h"
#include "ui/moving_coins_element.h"
#include "ui/ui.h"
#include "support/quantile.h"
#include "support/shipped_game.h"
#include "ui/ui_controller.h"

namespace {

using Clock = std::chrono::steady_clock;

// One iteration is one whole burst: the panel opened for a won level, its button pressed, and
// every frame until the last coin has arrived. The time is the median frame's drawing (gathering
// the scene and the UI, drawing both, waiting for the rasteriser).
void BM_WindowUiGameOverCoinBurst(benchmark::State& state) {
  static const content::ContentLoadResult loaded = content::LoadContent(ShippedContent());
  engine::EngineSettings settings;
  settings.randomSeed = 1;
  settings.logToStderr = false;
  engine::Engine game(settings);
  game.Physics().SetBackend(std::make_unique<engine::BulletPhysicsBackend>());
  game.SetPreferences(StoreAtRegularLevel(5));
  if (!content::InstallContent(loaded, game.Scene(), {})) {
    state.SkipWithError("the shipped content does not install");
    return;
  }
  std::optional<BenchDisplay> display = OpenBenchDisplay(state, 1080, 1920);
  if (!display) return;
  std::string error;
  const std::unique_ptr<engine::UiFont> font = engine::UiFont::Load(engine::FindUiFont(ShippedContent()), error);
  WindowGame play(game, *display->opened.window, *display->gl.renderer, content::Settings(*loaded.content).scene);
  play.SetUiFont(font.get());
  for (int i = 0; i < 60; ++i) play.Frame(1.0f / 60.0f);

  std::vector<double> draw, gather;
  std::size_t quads = 0, batches = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // Back in play, then the panel for a won level, its button pressed.
    for (int i = 0; i < 60 * 10 && UI::Panel().CurrentPanel() != ContentTypes::InGamePanel; ++i) play.Frame(1.0f / 60.0f);
    UIController::Instance().OnLevelCompleted();
    play.Frame(1.0f / 60.0f);
    GameOverPanel* panel = game.Scene().FindObjectOfType<GameOverPanel>();
    if (panel == nullptr) {
      state.SkipWithError("no game-over panel");
      return;
    }
    bool landed = false;
    const auto sub = MovingCoinsElement::LastCoinReachedTarget.SubscribeScoped([&] { landed = true; });
    panel->OnSuccessButtonClicked();
    const std::size_t first = play.Times().draw.size();
    play.SetMeasuring(true);
    state.ResumeTiming();
    while (!landed) {
      play.Frame(1.0f / 60.0f);
      const Clock::time_point start = Clock::now();
      engine::UiDrawList list;
      engine::CollectUiDrawList(game.Scene(), font.get(), list);
      gather.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
      quads = std::max(quads, list.QuadCount());
      batches = std::max(batches, list.batches.size());
    }
    state.PauseTiming();
    play.SetMeasuring(false);
    const std::vector<double>& times = play.Times().draw;
    draw.insert(draw.end(), times.begin() + static_cast<std::ptrdiff_t>(first), times.end());
    state.SetIterationTime(Quantile({times.begin() + static_cast<std::ptrdiff_t>(first), times.end()}, 0.5) / 1000.0);
    state.ResumeTiming();
  }
  state.counters["draw_median_ms"] = Quantile(draw, 0.5);
  state.counters["draw_p99_ms"] = Quantile(draw, 0.99);
  state.counters["ui_gather_median_ms"] = Quantile(gather, 0.5);
  state.counters["ui_quads"] = static_cast<double>(quads);
  state.counters["ui_batches"] = static_cast<double>(batches);
  state.counters["frames"] = static_cast<double>(draw.size());
}
BENCHMARK(BM_WindowUiGameOverCoinBurst)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
