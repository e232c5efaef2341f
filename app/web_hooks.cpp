// What a test reaches through the page: the game's state as JSON, the shown panel's button, where
// each shown button is drawn, a hold on the frame callback, and the state of the sound's
// AudioContext. Nothing in the game calls these.
#include <emscripten/emscripten.h>

#include <cmath>
#include <set>
#include <string>

#include "level/ball_behaviour.h"
#include "level/cup_behaviour.h"
#include "level/player_behaviour.h"
#include "platform/core/game_time.h"
#include "platform/physics/physics.h"
#include "platform/render/rendering.h"
#include "platform/render/scene_settings.h"
#include "platform/rig/rig.h"
#include "platform/ui/ui_layout.h"
#include "platform/ui/ui_widgets.h"
#include "progress/game_settings.h"
#include "progress/player_data.h"
#include "ui/game_over_panel.h"
#include "ui/toggle_element.h"
#include "ui/ui.h"
#include "ui/ui_controller.h"
#include "web_game.h"

namespace {

std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    if (static_cast<unsigned char>(c) >= 0x20) out += c;
  }
  return out + "\"";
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
         ",\"color\":" + Triple(glm::vec3(renderer->GetMaterial()->color)) + ",\"material\":" +
         Quoted(renderer->GetMaterial()->name) + "}";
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

// Each of the settings popup's switches as it shows (null while the popup is closed) and as it is
// stored: a popup that shows what is not stored shows the two apart.
std::string Switches(const engine::Scene& scene) {
  struct Row {
    const char* key;
    const char* object;
    Setting setting;
  };
  const Row rows[] = {{"vibration", "Vibration", Setting::Vibration},
                      {"sfx", "Sfx", Setting::Effects},
                      {"music", "Music", Setting::Music}};
  std::string shown = "{", stored = "{";
  for (const Row& row : rows) {
    std::string state = "null";
    for (const ToggleElement* toggle : scene.FindObjectsOfType<ToggleElement>())
      if (toggle->GetGameObject().Name() == row.object) state = toggle->State() == ToggleState::Active ? "true" : "false";
    const char* comma = shown.size() > 1 ? "," : "";
    shown += comma + Quoted(row.key) + ":" + state;
    stored += comma + Quoted(row.key) + ":" + (GameSettings::Get(row.setting) ? "true" : "false");
  }
  return "\"switches\":" + shown + "},\"stored\":" + stored + "}";
}

// The popup on the screen, None when it is closed: the switcher keeps naming the last one it
// opened after that one closes.
ContentTypes ShownPopup() {
  const ContentTypes popup = UI::Popup().CurrentPopup();
  const auto* content = UIController::Instance().PopupLists.TryGet(popup);
  const bool shown = content != nullptr && content->Get() != nullptr && (*content)->GetGameObject().ActiveInHierarchy();
  return shown ? popup : ContentTypes::None;
}

std::string ScreenPoint(const glm::vec2& at) {
  return "{\"x\":" + std::to_string(at.x) + ",\"y\":" + std::to_string(at.y) + "}";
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
  const engine::Image* cover = UIController::Instance().CrossfadeImage.Get();
  const bool covered = cover != nullptr && cover->GetGameObject().ActiveInHierarchy();
  const engine::SaveTally saves = game->engine->Preferences().Saves();
  text = "{\"running\":true,\"frames\":" + std::to_string(game->frames) +
         ",\"time\":" + std::to_string(game->engine->Time().time) + ",\"width\":" + std::to_string(size.x) +
         ",\"height\":" + std::to_string(size.y) + ",\"panel\":" + std::to_string(static_cast<int>(panel)) +
         ",\"popup\":" + std::to_string(static_cast<int>(ShownPopup())) +
         ",\"paused\":" + (engine::Time::IsPaused() ? "true" : "false") + "," + Switches(game->engine->Scene()) +
         ",\"gameOver\":" + (panel == ContentTypes::GameOverPanel ? "true" : "false") +
         ",\"success\":" + (success ? "true" : "false") + ",\"level\":" + std::to_string(PlayerData::PlayerLevel()) +
         ",\"tutorialCompleted\":" + (PlayerData::IsTutorialCompleted() ? "true" : "false") +
         ",\"softCurrency\":" + std::to_string(PlayerData::PlayerSoftCurrency()) +
         ",\"saves\":" + std::to_string(saves.saves) + ",\"failedSaves\":" + std::to_string(saves.failed) +
         ",\"nickname\":" + Quoted(PlayerData::PlayerNickname()) +
         ",\"presses\":" + std::to_string(game->counter ? game->counter->presses : 0) +
         ",\"background\":" + Triple(game->look.background) + ",\"uiAtCenter\":" +
         (engine::UiLayout::HitTest(game->engine->Scene(), glm::vec2(size) / 2.0f) != nullptr ? "true" : "false") +
         ",\"covered\":" + (covered ? "true" : "false") + ",\"hand\":" + HandProbe(game->engine->Scene()) + ",\"cup\":" + CupProbe(game->engine->Scene()) +
         ",\"balls\":" + FlyingBalls(game->engine->Scene()) + "}";
  return text.c_str();
}

// Where the shown panel's first button a player could press is drawn, in drawable pixels from the
// bottom left like the probes; "null" when no such button shows. A test taps it there.
extern "C" EMSCRIPTEN_KEEPALIVE const char* cupmatch_panel_button() {
  static std::string text;
  text = "null";
  if (game == nullptr || !game->play) return text.c_str();
  const auto* content = UIController::Instance().PanelLists.TryGet(UI::Panel().CurrentPanel());
  if (content == nullptr || content->Get() == nullptr) return text.c_str();
  for (engine::Button* button : (*content)->GetGameObject().GetComponentsInChildren<engine::Button>()) {
    if (!button->GetGameObject().ActiveInHierarchy() || !button->Interactable()) continue;
    if (const auto at = engine::UiLayout::ScreenCenter(button->GetGameObject())) {
      text = ScreenPoint(*at);
      break;
    }
  }
  return text.c_str();
}

// Every button shown now, by the name of its object, where it is drawn as cupmatch_panel_button
// says: {"SettingsButton": {"x": .., "y": ..}, ...}. The first of two by one name is given.
extern "C" EMSCRIPTEN_KEEPALIVE const char* cupmatch_buttons() {
  static std::string text;
  text = "{";
  if (game != nullptr && game->play) {
    std::set<std::string> named;
    for (engine::Button* button : game->engine->Scene().FindObjectsOfType<engine::Button>()) {
      const std::string& name = button->GetGameObject().Name();
      const auto at = engine::UiLayout::ScreenCenter(button->GetGameObject());
      if (!at || !named.insert(name).second) continue;
      text += (text.size() > 1 ? "," : "") + Quoted(name) + ":" + ScreenPoint(*at);
    }
  }
  text += "}";
  return text.c_str();
}

// The first AudioContext of emscripten's OpenAL: 1 suspended, 2 running, 3 closed, 0 none.
EM_JS(int, cupmatch_audio_context_state, (), {
  if (typeof AL === "undefined" || !AL.contexts) return 0;
  for (var id in AL.contexts) {
    var audio = AL.contexts[id] && AL.contexts[id].audioCtx;
    if (audio) return ({suspended: 1, running: 2, closed: 3})[audio.state] || 0;
  }
  return 0;
});

// "suspended", "running", "closed", or "none" before the game has made its sound's context.
extern "C" EMSCRIPTEN_KEEPALIVE const char* cupmatch_audio_state() {
  static const char* const kStates[] = {"none", "suspended", "running", "closed"};
  return kStates[cupmatch_audio_context_state()];
}

// Stops the frame callback (1) or starts it again (0), so that a test can take a screenshot and
// read the state of the same frame.
extern "C" EMSCRIPTEN_KEEPALIVE void cupmatch_hold(int hold) {
  if (game == nullptr || !game->play) return;
  if (hold != 0) {
    emscripten_pause_main_loop();
  } else if (game->window->Visible()) {
    ResumeFrames();
  }
}

