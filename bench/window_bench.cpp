// The game in a window: the frame time split into update and draw at 1080 x 1920, and the time
// from start to the first drawn frame. Needs a display; under Xvfb the drawing is Mesa's software
// rasteriser (llvmpipe). Without a display each benchmark skips.
// Run: xvfb-run -a -s "-screen 0 1280x1024x24" cupmatch_bench --benchmark_filter=Window
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <vector>

#include "bench_window.h"
#include "content/content_loader.h"
#include "flow/autoplay_bot.h"
#include "flow/window_game.h"
#include "platform/engine/engine.h"
#include "platform/io/preferences.h"
#include "platform/physics/bullet/bullet_physics.h"
#include "platform/render/gl/gl_floor.h"
#include "platform/render/gl/gl_renderer.h"
#include "platform/window/sdl/sdl_window.h"
#include "progress/player_data.h"
#include "support/shipped_game.h"
#include "support/quantile.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }


// The executable's setup: the shipped content at a regular level, the bot playing.
std::unique_ptr<engine::Engine> MakeGame(const content::ContentLoadResult& loaded, int level) {
  engine::EngineSettings settings;
  settings.randomSeed = 1;
  settings.logToStderr = false;
  auto game = std::make_unique<engine::Engine>(settings);
  game->Physics().SetBackend(std::make_unique<engine::BulletPhysicsBackend>());
  auto store = std::make_unique<engine::MemoryPreferenceStore>();
  store->SetInt(PlayerData::kPlayerLevelKey, level);
  store->SetInt(PlayerData::kIsTutorialCompletedKey, 1);
  game->SetPreferences(std::move(store));
  if (!content::InstallContent(loaded, game->Scene(), {})) return nullptr;
  game->Scene().CreateObject("Autoplay").AddComponent<AutoplayBot>();
  return game;
}

// One iteration is one frame of a level in play: the engine's update, then the picture with the
// wait for the rasteriser to finish. Arguments: multisamples, shadow map size.
void BM_WindowFrame(benchmark::State& state) {
  static const content::ContentLoadResult loaded = content::LoadContent(ShippedContent());
  std::unique_ptr<engine::Engine> game = MakeGame(loaded, 5);
  if (game == nullptr) {
    state.SkipWithError("the shipped content does not install");
    return;
  }
  std::optional<BenchDisplay> display = OpenBenchDisplay(state, 1080, 1920);
  if (!display) return;
  engine::SceneSettings settings = content::Settings(*loaded.content).scene;
  settings.multisamples = static_cast<int>(state.range(0));
  settings.shadowMapSize = static_cast<int>(state.range(1));
  WindowGame play(*game, *display->opened.window, *display->gl.renderer, settings);
  // Into the level: balls in the air, the character swinging.
  for (int i = 0; i < 150; ++i) game->RunFrame(1.0f / 60.0f);
  play.SetMeasuring(true);
  for (auto _ : state) play.Frame(1.0f / 60.0f);
  const FrameTimes& times = play.Times();
  state.counters["update_median_ms"] = Quantile(times.update, 0.5);
  state.counters["update_p99_ms"] = Quantile(times.update, 0.99);
  state.counters["draw_median_ms"] = Quantile(times.draw, 0.5);
  state.counters["draw_p99_ms"] = Quantile(times.draw, 0.99);
  state.counters["draw_items"] = static_cast<double>(play.LastDrawList().items.size());
}
BENCHMARK(BM_WindowFrame)->Args({4, 2048})->Args({1, 2048})->Args({4, 512})->Unit(benchmark::kMillisecond);

// The game's frame at a phone's size over the floor of the same window: `ratio` is its drawing
// and showing (the update left out) over the multisampled clear and resolve, `swap_ratio` over
// the bare clear and swap. Like is compared with like: one window, one context, each frame
// waited for and swapped, the three interleaved in every iteration so that the machine's load
// falls on all of them alike. The pass counters are the game frame's passes, each waited for in
// a frame of its own after the timed ones. Argument: 0 the settings' quality (4x samples), 1 the
// quality following the device as the game plays in a window: it settles over frames of the game
// alone, then holds for the timed ones (`samples` says where it went).
void BM_WindowFrameOverFloor(benchmark::State& state) {
  static const content::ContentLoadResult loaded = content::LoadContent(ShippedContent());
  std::unique_ptr<engine::Engine> game = MakeGame(loaded, 5);
  if (game == nullptr) {
    state.SkipWithError("the shipped content does not install");
    return;
  }
  constexpr glm::ivec2 kSize{540, 960};
  engine::GlRendererOptions options;
  options.followDevice = state.range(0) != 0;
  std::optional<BenchDisplay> display = OpenBenchDisplay(state, kSize.x, kSize.y, options);
  if (!display) return;
  engine::Window& window = *display->opened.window;
  if (window.DrawableSize() != kSize) {
    state.SkipWithError("the window is not 540 by 960");
    return;
  }
  engine::GlFloorFrames floor(kSize);
  if (!floor.Ok()) {
    state.SkipWithError("no 4x multisampled framebuffer here");
    return;
  }
  WindowGame play(*game, window, *display->gl.renderer, content::Settings(*loaded.content).scene);
  for (int i = 0; i < 150; ++i) game->RunFrame(1.0f / 60.0f);
  play.SetMeasuring(true);
  if (options.followDevice) {
    for (int i = 0; i < 300; ++i) play.Frame(1.0f / 60.0f);
    display->gl.renderer->HoldQuality(true);
  }
  std::vector<double> frame, bare, floored;
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    play.Frame(1.0f / 60.0f);
    const Clock::time_point played = Clock::now();
    floor.ClearAndSwap(window);
    const Clock::time_point swapped = Clock::now();
    floor.ClearResolveAndSwap(window);
    const Clock::time_point resolved = Clock::now();
    frame.push_back(Ms(played - start) - play.Times().update.back());
    bare.push_back(Ms(swapped - played));
    floored.push_back(Ms(resolved - swapped));
  }
  const double frameMs = Quantile(frame, 0.5);
  state.counters["frame_ms"] = frameMs;
  state.counters["floor_ms"] = Quantile(floored, 0.5);
  state.counters["swap_ms"] = Quantile(bare, 0.5);
  state.counters["ratio"] = frameMs / Quantile(floored, 0.5);
  state.counters["swap_ratio"] = frameMs / Quantile(bare, 0.5);
  state.counters["samples"] = display->gl.renderer->Quality().multisamples;
  engine::GlSceneRenderer& renderer = *display->gl.renderer;
  renderer.SetTimePasses(true);
  engine::GlPassTimes sum;
  constexpr int kTimed = 10;
  for (int i = 0; i < kTimed; ++i) {
    play.Frame(1.0f / 60.0f);
    const engine::GlPassTimes& t = renderer.LastPassTimes();
    sum.shadow += t.shadow;
    sum.scene += t.scene;
    sum.resolve += t.resolve;
    sum.ui += t.ui;
    sum.blit += t.blit;
  }
  renderer.SetTimePasses(false);
  state.counters["shadow_ms"] = sum.shadow / kTimed;
  state.counters["scene_ms"] = sum.scene / kTimed;
  state.counters["resolve_ms"] = sum.resolve / kTimed;
  state.counters["ui_ms"] = sum.ui / kTimed;
  state.counters["blit_ms"] = sum.blit / kTimed;
}
BENCHMARK(BM_WindowFrameOverFloor)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// From nothing to the first frame on screen, as the executable starts (less loading the program
// itself), with each phase's share. Arguments as above: what multisampling adds to a first frame.
void BM_WindowTimeToFirstFrame(benchmark::State& state) {
  double content = 0, install = 0, window = 0, renderer = 0, frame = 0;
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    const content::ContentLoadResult loaded = content::LoadContent(ShippedContent());
    const Clock::time_point read = Clock::now();
    std::unique_ptr<engine::Engine> game = MakeGame(loaded, 1);
    if (game == nullptr) {
      state.SkipWithError("the shipped content does not install");
      return;
    }
    const Clock::time_point installed = Clock::now();
    engine::SdlWindowResult opened = OpenBenchWindow(540, 960);
    if (opened.window == nullptr) {
      state.SkipWithError(("no window: " + opened.error).c_str());
      return;
    }
    const Clock::time_point shown = Clock::now();
    engine::GlRendererResult gl = engine::MakeGlRenderer();
    if (gl.renderer == nullptr) {
      state.SkipWithError(("no renderer: " + gl.error).c_str());
      return;
    }
    const Clock::time_point compiled = Clock::now();
    engine::SceneSettings sceneSettings = content::Settings(*loaded.content).scene;
    sceneSettings.multisamples = static_cast<int>(state.range(0));
    sceneSettings.shadowMapSize = static_cast<int>(state.range(1));
    WindowGame play(*game, *opened.window, *gl.renderer, sceneSettings);
    play.Frame(1.0f / 60.0f);
    const Clock::time_point first = *play.FirstFrameShown();
    content += Ms(read - start);
    install += Ms(installed - read);
    window += Ms(shown - installed);
    renderer += Ms(compiled - shown);
    frame += Ms(first - compiled);
    state.SetIterationTime(std::chrono::duration<double>(first - start).count());
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["content_ms"] = content / n;
  state.counters["install_ms"] = install / n;
  state.counters["window_ms"] = window / n;
  state.counters["shaders_ms"] = renderer / n;
  state.counters["first_frame_ms"] = frame / n;
}
BENCHMARK(BM_WindowTimeToFirstFrame)->Args({4, 2048})->Args({1, 2048})->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
