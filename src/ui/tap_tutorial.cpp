/*
 * Enabling an uncompleted tutorial resets its widgets and starts two loops: a repeating invocation
 * that presses the hand, and an endless scale tween on the text. Each press also schedules a short
 * flash of the indicator through CoroutineController. Deactivation, which a player's press causes,
 * stops both loops, while a flash already scheduled runs out by itself.
 */
#include "ui/tap_tutorial.h"

#include "platform/engine/engine.h"
#include "progress/player_data.h"
#include "util/coroutine_controller.h"

namespace {

// The key of the repeating invocation: OnDisable cancels by the same name that OnEnable registers.
constexpr const char* kHandPressName = "HandPressOneShot";

void SetShown(const engine::Ref<engine::Image>& image, bool shown) {
  if (engine::Image* widget = image.Get()) widget->GetGameObject().SetActive(shown);
}

}  // namespace

void TapTutorial::OnEnable() {
  if (PlayerData::IsTutorialCompleted()) return;
  if (engine::GameObject* container = _missing.Get(_container, *this, "_container")) container->SetActive(true);
  if (engine::Image* hand = _missing.Get(_handImage, *this, "_handImage")) hand->GetTransform().SetLocalScale(glm::vec3(1.0f));
  engine::Text* text = _missing.Get(_tutorialText, *this, "_tutorialText");
  // A pulse killed midway can leave the text at, say, 0.95, and the next one would then swing only
  // between 0.95 and 0.9.
  if (text != nullptr) text->GetTransform().SetLocalScale(glm::vec3(1.0f));
  if (engine::Image* indicator = _missing.Get(_pressIndicator, *this, "_pressIndicator"))
    indicator->GetGameObject().SetActive(false);
  engine::Engine::Current().Invocations().InvokeRepeating(*this, kHandPressName, 0.0f, 0.4f,
                                                          [this] { HandPressOneShot(); });
  if (text != nullptr)
    _textTween = engine::Tweens::Scale(text->GetTransform(), 0.9f, 0.5f).SetLoops(-1, engine::LoopType::Yoyo);
}

void TapTutorial::OnDisable() {
  engine::Engine::Current().Invocations().CancelInvoke(*this, kHandPressName);
  _textTween.Kill();
  _textTween = {};
}

void TapTutorial::OnUpdate() {
  // Shown or not, the first press retires the tutorial.
  if (engine::Input::PrimaryPressedThisFrame()) GetGameObject().SetActive(false);
}

void TapTutorial::HandPressOneShot() {
  // Two yoyo loops of 0.2 s take the hand to 0.7 and back, filling the 0.4 s until the next press.
  if (engine::Image* hand = _missing.Get(_handImage, *this, "_handImage"))
    engine::Tweens::Scale(hand->GetTransform(), 0.7f, 0.2f).SetLoops(2, engine::LoopType::Yoyo);
  if (_missing.Get(_pressIndicator, *this, "_pressIndicator") == nullptr) return;
  // Deferred actions cannot be cancelled: they hold the indicator by reference and may land
  // after the tutorial has gone; the next activation hides the indicator again.
  engine::Ref<engine::Image> indicator = _pressIndicator;
  // The flash shows at 0.2 s, when the hand is smallest, and goes at 0.3 s.
  CoroutineController::DoAfterGivenTime(0.2f, [indicator] {
    SetShown(indicator, true);
    CoroutineController::DoAfterGivenTime(0.1f, [indicator] { SetShown(indicator, false); });
  });
}
