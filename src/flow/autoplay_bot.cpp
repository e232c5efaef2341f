#include "flow/autoplay_bot.h"

#include "level/ball_behaviour.h"
#include "level/click_object.h"
#include "level/player_behaviour.h"
#include "platform/core/engine.h"
#include "platform/physics/physics.h"
#include "platform/ui/ui_widgets.h"
#include "ui/base_content.h"
#include "ui/ui.h"
#include "ui/ui_controller.h"

namespace {

// A tap swings the hands out and back in a second; tapping again sooner does nothing.
constexpr double kSwingTime = 1.0;

}  // namespace

void AutoplayBot::OnUpdate() {
  const double now = engine::Time::Now();
  const ContentTypes panel = UI::Panel().CurrentPanel();
  if (panel != ContentTypes::InGamePanel && panel != ContentTypes::None) {
    if (_panelShownAt < 0.0) _panelShownAt = now;
    if (now - _panelShownAt >= ButtonDelay && PressShownButton()) _panelShownAt = -1.0;
    _playSeenAt = -1.0;
    _clickPressed = false;
    return;
  }
  _panelShownAt = -1.0;
  if (_playSeenAt < 0.0) _playSeenAt = now;
  // A scene with click targets is played by pressing one, once, after the same moment's look.
  if (!_clickPressed && now - _playSeenAt >= ButtonDelay && PressClickTarget()) _clickPressed = true;

  PlayerBehaviour* character = GetGameObject().Scene().FindObjectOfType<PlayerBehaviour>();
  if (character == nullptr) return;
  if (!Tapping || now - _lastTapAt < kSwingTime) return;
  if (BallComingAtCharacter(character->GetTransform())) Tap();
}

bool AutoplayBot::BallComingAtCharacter(const engine::Transform& character) const {
  const glm::vec3 centre = character.Position();
  const glm::vec3 facing = character.Forward();
  const glm::vec3 gravity = engine::Engine::Current().Physics().Gravity();
  for (const BallBehaviour* ball : GetGameObject().Scene().FindObjectsOfType<BallBehaviour>()) {
    const engine::GameObject* object = &ball->GetGameObject();
    const auto* body = object->GetComponent<engine::RigidBody>();
    if (body == nullptr || body->IsKinematic()) continue;
    const glm::vec3 p = object->GetTransform().Position();
    const glm::vec3 v = body->Velocity();
    // How far the ball still is from the hands' plane, and how fast it closes on it.
    const float ahead = glm::dot(p - centre, facing) - HandReach;
    const float closing = -glm::dot(v, facing);
    if (ahead < 0.0f || closing <= 0.0f) continue;
    const float t = ahead / closing;
    if (t > TapLead) continue;
    // Where it crosses that plane, as a player would judge its flight: near the body or not.
    const glm::vec3 at = p + v * t + 0.5f * gravity * t * t;
    const glm::vec3 off = at - centre - facing * glm::dot(at - centre, facing);
    if (glm::length(off) < DangerRadius) return true;
  }
  return false;
}

void TapScreen(engine::Engine& engine) {
  const glm::vec2 centre(engine.Settings().screenWidth / 2.0f, engine.Settings().screenHeight / 2.0f);
  engine.Input().QueuePress(centre);
  engine.Input().QueueRelease();
}

void AutoplayBot::Tap() {
  TapScreen(engine::Engine::Current());
  _lastTapAt = engine::Time::Now();
  ++_taps;
}

bool AutoplayBot::PressClickTarget() {
  for (ClickObject* target : GetGameObject().Scene().FindObjectsOfType<ClickObject>()) {
    engine::GameObject& object = target->GetGameObject();
    auto* collider = object.GetComponent<engine::Collider>();
    if (!object.ActiveInHierarchy() || collider == nullptr || !collider->Enabled()) continue;
    // As a player's tap on it: the engine delivers the press in its next pointer phase.
    engine::Engine::Current().Physics().QueuePointerPress(*collider);
    ++_clicks;
    return true;
  }
  return false;
}

bool AutoplayBot::PressShownButton() {
  const ContentTypes panel = UI::Panel().CurrentPanel();
  const auto* content = UIController::Instance().PanelLists.TryGet(panel);
  if (content == nullptr || content->Get() == nullptr) return false;
  // The first button a player can press: shown and interactable.
  for (engine::Button* button : (*content)->GetGameObject().GetComponentsInChildren<engine::Button>()) {
    if (!button->GetGameObject().ActiveInHierarchy() || !button->Interactable()) continue;
    if (button->Click()) {
      ++_presses;
      return true;
    }
  }
  return false;
}
