// The game in the browser: the content packed beside the wasm, saves in the page's IndexedDB
// folder (mounted and loaded by web/pre.js before main runs), the desktop renderer on WebGL2 and
// the browser's frame callback driving the same loop as the desktop window.
#include <emscripten/emscripten.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "content/content_loader.h"
#include "flow/autoplay_bot.h"
#include "flow/window_game.h"
#include "level/ball_behaviour.h"
#include "level/cup_behaviour.h"
#include "level/player_behaviour.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/io/analytics.h"
#include "platform/io/preferences.h"
#include "platform/io/synced_stores.h"
#include "platform/physics/bullet/bullet_physics.h"
#include "platform/physics/physics.h"
#include "platform/render/gl/gl_renderer.h"
#include "platform/render/rendering.h"
#include "platform/rig/rig.h"
#include "platform/ui/ui_widgets.h"
#include "platform/window/web/web_window.h"
#include "progress/player_data.h"
#include "ui/game_over_panel.h"
#include "ui/ui.h"
#include "ui/ui_controller.h"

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
EM_JS(void, cupmatch_first_frame, (), { if (Module.cupmatchFirstFrame) Module.cupmatchFirstFrame(); });
// The page's query: "?seed=7&autoplay".
EM_JS(char*, cupmatch_query, (), {
  const text = typeof location !== "undefined" ? location.search : "";
  const size = lengthBytesUTF8(text) + 1;
  const out = _malloc(size);
  stringToUTF8(text, out, size);
  return out;
});

struct Query {
  std::uint64_t seed = 1;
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

// Counts the presses the game sees, so a test can tell one tap from two.
class PressCounter final : public engine::Component {
 public:
  long presses = 0;

 protected:
  void OnUpdate() override {
    if (engine::Input::PrimaryPressedThisFrame()) ++presses;
  }
};

struct WebGame {
  std::unique_ptr<engine::Engine> engine;
  std::unique_ptr<engine::Window> window;
  std::unique_ptr<engine::SceneRenderer> renderer;
  std::unique_ptr<WindowGame> play;
  double lastFrameMs = 0.0;
  bool firstFrameShown = false;
  long frames = 0;
  PressCounter* counter = nullptr;
};

WebGame* game = nullptr;

void RunFrame(void*) {
  const double now = emscripten_get_now();
  const double delta = std::clamp((now - game->lastFrameMs) / 1000.0, 0.0, kMaxFrameSeconds);
  game->lastFrameMs = now;
  game->play->Frame(static_cast<float>(delta));
  ++game->frames;
  if (!game->firstFrameShown) {
    game->firstFrameShown = true;
    cupmatch_first_frame();
  }
}

// Hidden, the page gets no frames and the game stands; shown again, it goes on from where it
// stood rather than catching up on the time away.
void OnVisibility(bool visible) {
  if (game == nullptr || !game->play) return;
  if (visible) {
    game->lastFrameMs = emscripten_get_now();
    emscripten_resume_main_loop();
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

std::string Triple(glm::vec3 v) {
  const glm::ivec3 c(glm::round(glm::clamp(v, 0.0f, 1.0f) * 255.0f));
  return "[" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + "]";
}

// Where the camera shows a point, in drawable pixels from the bottom left, and the colour it
// should have there: what a test compares a screenshot with.
std::string Probe(const glm::vec3& world, const engine::Renderer* renderer) {
  const engine::Camera* camera = engine::Camera::Main();
  const auto at = camera ? camera->WorldToScreenPoint(world) : std::nullopt;
  if (!at || renderer == nullptr || renderer->GetMaterial() == nullptr) return "null";
  return "{\"x\":" + std::to_string(at->x) + ",\"y\":" + std::to_string(at->y) +
         ",\"color\":" + Triple(glm::vec3(renderer->GetMaterial()->color)) + ",\"material\":\"" +
         renderer->GetMaterial()->name + "\"}";
}

std::string HandProbe(const engine::Scene& scene) {
  const PlayerBehaviour* character = scene.FindObjectOfType<PlayerBehaviour>();
  if (character == nullptr) return "null";
  const auto arms = character->GetGameObject().GetComponentsInChildren<engine::IKChain>();
  if (arms.empty() || arms[0]->Joints().empty()) return "null";
  const engine::Transform* hand = arms[0]->Joints().back().Get();
  if (hand == nullptr) return "null";
  const auto renderers = hand->GetGameObject().GetComponentsInChildren<engine::Renderer>();
  return Probe(hand->Position(), renderers.empty() ? nullptr : renderers[0]);
}

// The cup nearest the middle of the view, a little above its base.
std::string CupProbe(const engine::Scene& scene) {
  const CupBehaviour* best = nullptr;
  for (const CupBehaviour* cup : scene.FindObjectsOfType<CupBehaviour>()) {
    if (best == nullptr || std::abs(cup->GetTransform().Position().x) < std::abs(best->GetTransform().Position().x))
      best = cup;
  }
  if (best == nullptr) return "null";
  return Probe(best->GetTransform().Position() + glm::vec3(0, 0.3f, 0), best->GetComponent<engine::Renderer>());
}

// The balls in flight, where the camera shows them: what a player watches to time a tap.
std::string FlyingBalls(const engine::Scene& scene) {
  const engine::Camera* camera = engine::Camera::Main();
  std::string out = "[";
  for (const BallBehaviour* ball : scene.FindObjectsOfType<BallBehaviour>()) {
    if (camera == nullptr || !ball->GetGameObject().ActiveInHierarchy()) continue;
    const auto* body = ball->GetComponent<engine::RigidBody>();
    if (body == nullptr || body->IsKinematic() || glm::length(body->Velocity()) < 1.0f) continue;
    const glm::vec3 p = ball->GetTransform().Position();
    const auto at = camera->WorldToScreenPoint(p);
    const auto ahead = camera->WorldToScreenPoint(p + body->Velocity() * 0.1f);
    if (!at || !ahead) continue;
    if (out.size() > 1) out += ",";
    out += "{\"x\":" + std::to_string(at->x) + ",\"y\":" + std::to_string(at->y) +
           ",\"vx\":" + std::to_string((ahead->x - at->x) * 10.0f) + ",\"vy\":" +
           std::to_string((ahead->y - at->y) * 10.0f) + "}";
  }
  return out + "]";
}

std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    if (static_cast<unsigned char>(c) >= 0x20) out += c;
  }
  return out + "\"";
}

}  // namespace

// What a test reads through the page: the game's state as one JSON object.
extern "C" EMSCRIPTEN_KEEPALIVE const char* cupmatch_state() {
  static std::string text;
  if (game == nullptr || !game->play) return "{\"running\":false}";
  const ContentTypes panel = UI::Panel().CurrentPanel();
  bool success = false;
  if (const auto* content = UIController::Instance().PanelLists.TryGet(ContentTypes::GameOverPanel)) {
    if (const auto* over = dynamic_cast<const GameOverPanel*>(content->Get())) success = over->ShowsSuccess();
  }
  const glm::ivec2 size = game->window->DrawableSize();
  const engine::SaveTally saves = game->engine->Preferences().Saves();
  text = "{\"running\":true,\"frames\":" + std::to_string(game->frames) +
         ",\"time\":" + std::to_string(game->engine->Time().time) + ",\"width\":" + std::to_string(size.x) +
         ",\"height\":" + std::to_string(size.y) + ",\"panel\":" + std::to_string(static_cast<int>(panel)) +
         ",\"gameOver\":" + (panel == ContentTypes::GameOverPanel ? "true" : "false") +
         ",\"success\":" + (success ? "true" : "false") + ",\"level\":" + std::to_string(PlayerData::PlayerLevel()) +
         ",\"tutorialCompleted\":" + (PlayerData::IsTutorialCompleted() ? "true" : "false") +
         ",\"softCurrency\":" + std::to_string(PlayerData::PlayerSoftCurrency()) +
         ",\"saves\":" + std::to_string(saves.saves) + ",\"failedSaves\":" + std::to_string(saves.failed) +
         ",\"nickname\":" + Quoted(PlayerData::PlayerNickname()) +
         ",\"presses\":" + std::to_string(game->counter ? game->counter->presses : 0) +
         ",\"background\":" + Triple(engine::SceneSettings{}.background) +
         ",\"hand\":" + HandProbe(game->engine->Scene()) + ",\"cup\":" + CupProbe(game->engine->Scene()) +
         ",\"balls\":" + FlyingBalls(game->engine->Scene()) + "}";
  return text.c_str();
}

// The shown panel's first button a player could press, pressed as a tap on it would. Until the
// UI answers taps itself, this is how a test reaches the game-over panel's button.
extern "C" EMSCRIPTEN_KEEPALIVE int cupmatch_press_panel_button() {
  if (game == nullptr || !game->play) return 0;
  const auto* content = UIController::Instance().PanelLists.TryGet(UI::Panel().CurrentPanel());
  if (content == nullptr || content->Get() == nullptr) return 0;
  for (engine::Button* button : (*content)->GetGameObject().GetComponentsInChildren<engine::Button>()) {
    if (!button->GetGameObject().ActiveInHierarchy() || !button->Interactable()) continue;
    if (button->Click()) return 1;
  }
  return 0;
}

// Stops the frame callback (1) or starts it again (0), so that a test can take a screenshot and
// read the state of the same frame.
extern "C" EMSCRIPTEN_KEEPALIVE void cupmatch_hold(int hold) {
  if (game == nullptr || !game->play) return;
  if (hold != 0) {
    emscripten_pause_main_loop();
  } else if (game->window->Visible()) {
    game->lastFrameMs = emscripten_get_now();
    emscripten_resume_main_loop();
  }
}

int main() {
  const Query query = ReadQuery();
  const content::ContentLoadResult loaded = content::LoadContent(kContentFolder, {});
  for (const std::string& problem : loaded.problems) std::fprintf(stderr, "%s\n", problem.c_str());
  if (!loaded.Ok()) return Fail("the packed content has " + std::to_string(loaded.problems.size()) + " problems");

  game = new WebGame();
  engine::WebWindowResult opened = engine::OpenWebWindow("#canvas", OnVisibility);
  if (opened.window == nullptr) return Fail(opened.error);
  game->window = std::move(opened.window);
  engine::GlRendererResult gl = engine::MakeGlRenderer();
  if (gl.renderer == nullptr) return Fail("cannot draw with WebGL2: " + gl.error);
  game->renderer = std::move(gl.renderer);

  engine::EngineSettings settings;
  settings.randomSeed = query.seed;
  game->engine = std::make_unique<engine::Engine>(settings);
  engine::Engine& engine = *game->engine;
  engine.Physics().SetBackend(std::make_unique<engine::BulletPhysicsBackend>());
  engine.SetPreferences(std::make_unique<engine::SyncedPreferenceStore>(
      std::make_unique<engine::FilePreferenceStore>(kSaveFolder, engine::PreferenceFileCalls{},
                                                    PlayerData::StoredKinds()),
      cupmatch_sync_saves));
  engine.SetAnalytics(std::make_unique<engine::SyncedAnalytics>(
      std::make_unique<engine::JsonlAnalyticsSink>(std::string(kSaveFolder) + "/analytics.jsonl"),
      cupmatch_sync_saves));
  engine.SetHaptics(engine::MakeWebHaptics());
  if (!content::InstallContent(loaded, engine.Scene(), {})) return Fail("the packed content cannot be installed");
  if (query.autoplay) engine.Scene().CreateObject("Autoplay").AddComponent<AutoplayBot>();
  game->counter = engine.Scene().CreateObject("Press counter").AddComponent<PressCounter>();

  game->play = std::make_unique<WindowGame>(engine, *game->window, *game->renderer);
  game->lastFrameMs = emscripten_get_now();
  // The objects outlive main: the browser calls the frame callback from here on.
  emscripten_set_main_loop_arg(RunFrame, nullptr, 0, false);
  if (!game->window->Visible()) emscripten_pause_main_loop();
  return 0;
}
