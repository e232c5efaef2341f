// The game in the browser: the content packed beside the wasm, saves in the page's IndexedDB
// folder (mounted and loaded by web/pre.js before main runs), the desktop renderer on WebGL2 and
// the browser's frame callback driving the same loop as the desktop window.
#include <emscripten/emscripten.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "web_game.h"
#include "web_later_audio.h"
#include "assembly/game_assembly.h"
#include "content/content_loader.h"
#include "flow/autoplay_bot.h"
#include "platform/engine/engine.h"
#include "platform/core/log.h"
#include "platform/io/analytics.h"
#include "platform/io/preferences.h"
#include "platform/io/synced_stores.h"
#include "platform/render/gl/gl_renderer.h"
#include "platform/core/game_time.h"
#include "platform/window/web/web_window.h"
#include "progress/player_data.h"
#include "ui/ui.h"

namespace {

// Where web/pre.js mounts the IndexedDB folder and the packed content lands.
constexpr const char* kSaveFolder = "/save";
constexpr const char* kContentFolder = "/content";
// A stall (a slow frame, a debugger) counts no longer than this, as on the desktop.
constexpr double kMaxFrameSeconds = 0.1;

EM_JS(void, cupmatch_sync_saves, (), { if (Module.cupmatchSyncSaves) Module.cupmatchSyncSaves(); });
EM_JS(void, cupmatch_show_failure, (const char* text), {
  if (Module.cupmatchFailed) Module.cupmatchFailed(UTF8ToString(text));
});
// Where the start goes, for bench/web/start_phases.mjs.
EM_JS(void, cupmatch_mark, (const char* what), { performance.mark("cupmatch:" + UTF8ToString(what)); });
EM_JS(void, cupmatch_first_frame, (), { if (Module.cupmatchFirstFrame) Module.cupmatchFirstFrame(); });
// The page keeps the screen awake while a level is in play.
EM_JS(void, cupmatch_in_play, (int playing), { if (Module.cupmatchInPlay) Module.cupmatchInPlay(!!playing); });
// The page's query: "?seed=7&autoplay".
EM_JS(char*, cupmatch_query, (), {
  const text = typeof location !== "undefined" ? location.search : "";
  const size = lengthBytesUTF8(text) + 1;
  const out = _malloc(size);
  stringToUTF8(text, out, size);
  return out;
});

struct Query {
  // Without one, a seed of the engine's own choosing, as on the desktop.
  std::optional<std::uint64_t> seed;
  bool autoplay = false;
};

Query ReadQuery() {
  Query query;
  char* raw = cupmatch_query();
  const std::string text = raw;
  std::free(raw);
  std::size_t at = text.empty() || text[0] != '?' ? 0 : 1;
  while (at < text.size()) {
    const std::size_t end = std::min(text.find('&', at), text.size());
    const std::string part = text.substr(at, end - at);
    if (part == "autoplay") query.autoplay = true;
    if (part.rfind("seed=", 0) == 0) {
      char* stop = nullptr;
      const unsigned long long seed = std::strtoull(part.c_str() + 5, &stop, 10);
      if (stop != part.c_str() + 5 && *stop == '\0') query.seed = seed;
    }
    at = end + 1;
  }
  return query;
}


void RunFrame(void*) {
  if (!game->firstFrameShown) cupmatch_mark("first frame started");
  const double now = emscripten_get_now();
  const double delta = std::clamp((now - game->lastFrameMs) / 1000.0, 0.0, kMaxFrameSeconds);
  game->lastFrameMs = now;
  game->play->Frame(static_cast<float>(delta));
  ++game->frames;
  if (!game->firstFrameShown) {
    game->firstFrameShown = true;
    cupmatch_first_frame();
  } else if (game->audio != nullptr && !game->audio->Opened()) {
    game->audio->Open();
  }
  // A level on the screen and running: not its game-over panel, not stood still by a popup.
  const bool inPlay = UI::Panel().CurrentPanel() == ContentTypes::InGamePanel && !engine::Time::IsPaused();
  if (inPlay != game->inPlay) {
    game->inPlay = inPlay;
    cupmatch_in_play(inPlay ? 1 : 0);
  }
}

// Hidden, the page gets no frames and the game stands; shown again, it goes on from where it
// stood rather than catching up on the time away.
void OnVisibility(bool visible) {
  if (game == nullptr || !game->play) return;
  if (visible) {
    ResumeFrames();
  } else {
    emscripten_pause_main_loop();
    cupmatch_sync_saves();
  }
}

int Fail(const std::string& text) {
  std::fprintf(stderr, "cupmatch: %s\n", text.c_str());
  cupmatch_show_failure(text.c_str());
  return 2;
}

}  // namespace

WebGame* game = nullptr;

void ResumeFrames() {
  game->lastFrameMs = emscripten_get_now();
  emscripten_resume_main_loop();
}

int main() {
  cupmatch_mark("main");
  const Query query = ReadQuery();
  const content::ContentLoadResult loaded = content::LoadContent(kContentFolder, {});
  cupmatch_mark("content loaded");
  for (const std::string& problem : loaded.problems) std::fprintf(stderr, "%s\n", problem.c_str());
  if (!loaded.Ok()) return Fail("the packed content has " + std::to_string(loaded.problems.size()) + " problems");

  game = new WebGame();
  engine::WebWindowResult opened = engine::OpenWebWindow("#canvas", OnVisibility);
  if (opened.window == nullptr) return Fail(opened.error);
  game->window = std::move(opened.window);
  // The quality follows the device, as in the desktop window.
  engine::GlRendererOptions rendering;
  rendering.followDevice = true;
  engine::GlRendererResult gl = engine::MakeGlRenderer(rendering);
  if (gl.renderer == nullptr) return Fail("cannot draw with WebGL2: " + gl.error);
  game->renderer = std::move(gl.renderer);
  cupmatch_mark("renderer made");

  GameSetup setup;
  setup.seed = query.seed;
  setup.preferences = std::make_unique<engine::SyncedPreferenceStore>(
      std::make_unique<engine::FilePreferenceStore>(kSaveFolder, engine::PreferenceFileCalls{},
                                                    PlayerData::StoredKinds()),
      cupmatch_sync_saves);
  setup.settings = std::make_unique<engine::SyncedSettingsStore>(
      std::make_unique<engine::FileSettingsStore>(kSaveFolder), cupmatch_sync_saves);
  setup.analytics = std::make_unique<engine::SyncedAnalytics>(
      std::make_unique<engine::JsonlAnalyticsSink>(std::string(kSaveFolder) + "/analytics.jsonl"),
      cupmatch_sync_saves);
  setup.haptics = engine::MakeWebHaptics();
  // Emscripten's OpenAL over Web Audio; it starts at the first touch (the web window resumes it).
  // Opened by the second frame, so that the first does not wait on it.
  auto audio = std::make_unique<LaterAudio>([] {
    std::string note;
    std::unique_ptr<engine::Audio> device = MakeDeviceAudio(note);
    if (!note.empty()) engine::Log::Info(note);
    return device;
  });
  game->audio = audio.get();
  setup.audio = std::move(audio);
  game->engine = MakeGame(loaded, std::move(setup));
  if (game->engine == nullptr) return Fail("the packed content cannot be installed");
  cupmatch_mark("game made");
  engine::Engine& engine = *game->engine;
  if (query.autoplay) engine.Scene().CreateObject("Autoplay").AddComponent<AutoplayBot>();
#ifdef CUPMATCH_TEST_HOOKS
  game->counter = engine.Scene().CreateObject("Press counter").AddComponent<PressCounter>();
#endif

  game->look = content::Settings(*loaded.content).scene;
  game->play = std::make_unique<WindowGame>(engine, *game->window, *game->renderer, game->look);
  std::string fontError;
  game->font = engine::UiFont::Load(engine::FindUiFont(kContentFolder), fontError);
  if (game->font == nullptr) engine::Log::Error("cannot read the UI's font: " + fontError + "; texts are not drawn");
  game->play->SetUiFont(game->font.get());
  game->lastFrameMs = emscripten_get_now();
  // The objects outlive main: the browser calls the frame callback from here on.
  emscripten_set_main_loop_arg(RunFrame, nullptr, 0, false);
  if (!game->window->Visible()) emscripten_pause_main_loop();
  return 0;
}
