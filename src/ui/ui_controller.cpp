#include "ui/ui_controller.h"

#include <memory>

#include "flow/base_scene_controller.h"
#include "platform/engine/engine.h"
#include "ui/ui.h"

void UIController::OnLevelCompleted() {
  UI::Panel().ChangePanel(ContentTypes::GameOverPanel, GameOverArgs::Of(true));
}

void UIController::OnLevelFailed() {
  UI::Panel().ChangePanel(ContentTypes::GameOverPanel, GameOverArgs::Of(false));
}

void UIController::OnStart() {
  if (const engine::Image* image = CrossfadeImage.Get()) _coverTakesPresses = image->RaycastTarget();
  BaseSceneController::LevelChangeRequested.Subscribe<&UIController::OnLevelChangeRequested>(this);
  BaseSceneController::LevelPrepared.Subscribe<&UIController::OnLevelPrepared>(this);
  OpenInGamePanel();
}

void UIController::OnDisable() {
  BaseSceneController::LevelChangeRequested.Unsubscribe<&UIController::OnLevelChangeRequested>(this);
  BaseSceneController::LevelPrepared.Unsubscribe<&UIController::OnLevelPrepared>(this);
}

void UIController::OpenInGamePanel() {
  UI::Panel().ChangePanel(ContentTypes::InGamePanel, std::make_shared<UiArgs>(false));
}

void UIController::OnLevelChangeRequested() {
  engine::Log::Info("Level Requested");
  auto covered = [] {
    if (CrossFadeInitiated.HasSubscribers()) CrossFadeInitiated.Raise();
    OpenInGamePanel();
  };
  if (engine::Image* image = _missing.Get(CrossfadeImage, *this, "CrossfadeImage")) {
    image->GetGameObject().SetActive(true);
    // While it comes and while it covers it takes every press, so a double tap on a game-over
    // button starts one next level.
    image->SetRaycastTarget(_coverTakesPresses);
    engine::UiTweens::Alpha(*image, 1.0f, CrossfadeImageFadeTime).SetEase(CrossfadeEaseType).SetUnscaled();
  }
  // The cover is timed apart from the image, so that it still comes when the image is missing or
  // goes away mid-fade; made after the fade, it completes after the fade's last step. It must
  // never come within the request itself, which the scene controller is not ready for.
  engine::Tweens::To([] { return 0.0f; }, [](float) {}, 1.0f, CrossfadeImageFadeTime, this)
      .SetEase(CrossfadeEaseType)
      .SetUnscaled()
      .OnComplete(covered);
}

void UIController::OnLevelPrepared() { LiftCover(); }

void UIController::LiftCover() {
  engine::Image* image = _missing.Get(CrossfadeImage, *this, "CrossfadeImage");
  if (image == nullptr) return;
  // The level under it is in play: a tap while the cover fades away counts.
  image->SetRaycastTarget(false);
  engine::Ref<engine::Image> faded(image);
  // On real time, as the cover's coming is: the settings may stop the game under it.
  engine::UiTweens::Alpha(*image, 0.0f, CrossfadeImageFadeTime).SetUnscaled().OnComplete([faded] {
    if (engine::Image* done = faded.Get()) done->GetGameObject().SetActive(false);
  });
}
