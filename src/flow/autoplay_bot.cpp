#include "flow/autoplay_bot.h"

#include "level/ball_behaviour.h"
#include "level/player_behaviour.h"
#include "platform/engine.h"
#include "platform/physics.h"
#include "platform/ui_widgets.h"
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
    return;
  }
  _panelShownAt = -1.0;

  PlayerBehaviour* character = GetGameObject().GetScene().FindObjectOfType<PlayerBehaviour>();
  if (character == nullptr) return;
  if (now - _lastTapAt < kSwingTime) return;
  if (BallComingAtCharacter(character->GetTransform().Position())) Tap();
}

bool AutoplayBot::BallComingAtCharacter(const glm::vec3& character) const {
  const glm::vec3 gravity = engine::Engine::Current().Physics().Gravity();
  for (const BallBehaviour* ball : GetGameObject().GetScene().FindObjectsOfType<BallBehaviour>()) {
    const engine::GameObject* object = &ball->GetGameObject();
    const auto* body = object->GetComponent<engine::RigidBody>();
    if (body == nullptr || body->IsKinematic()) continue;
    // Where the ball will be TapLead seconds from now, as a player would judge its flight.
    const glm::vec3 p = object->GetTransform().Position();
    const glm::vec3 v = body->Velocity();
    const float t = TapLead;
    const glm::vec3 ahead = p + v * t + 0.5f * gravity * t * t;
    const bool closing = glm::dot(character - p, v) > 0.0f;
    if (closing && glm::length(ahead - character) < DangerRadius) return true;
  }
  return false;
}

void AutoplayBot::Tap() {
  auto& input = engine::Engine::Current().GetInput();
  const glm::vec2 centre(engine::Screen::Width() / 2.0f, engine::Screen::Height() / 2.0f);
  input.QueuePress(centre);
  input.QueueRelease();
  _lastTapAt = engine::Time::Now();
  ++_taps;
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
