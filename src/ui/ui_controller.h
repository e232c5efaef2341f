#pragma once
// The UI controller: the content maps the switchers look up, the game-over shortcuts, and the
// crossfade that covers the hand-over between levels.
#include "platform/core/easing.h"
#include "platform/core/event.h"
#include "platform/ui/ui_widgets.h"
#include "ui/base_content.h"
#include "ui/missing_widgets.h"
#include "util/singleton.h"

class UIController final : public Singleton<UIController> {
 public:
  // Each half of the crossfade, in seconds.
  float CrossfadeImageFadeTime = 0.5f;
  // The fade-in's curve; the fade-out keeps the tweens' default.
  engine::Ease CrossfadeEaseType = engine::Ease::OutQuad;
  // Raised when the crossfade image has become fully opaque.
  static inline engine::StaticEvent<> CrossFadeInitiated;
  engine::Ref<engine::Image> CrossfadeImage;
  PanelListDictionary PanelLists;
  PopupListDictionary PopupLists;

  // Open the game-over panel as a win or a loss, without a crossfade.
  void OnLevelCompleted();
  void OnLevelFailed();
  // Fades the crossfade image away as a new level would: for a hand-over that could not start
  // its level, so that the player is not left behind the cover.
  void LiftCover();

  template <class Visit>
  void Reflect(Visit&& visit) {
    visit("CrossfadeImageFadeTime", CrossfadeImageFadeTime);
    visit("CrossfadeEaseType", CrossfadeEaseType);
    visit("CrossfadeImage", CrossfadeImage);
    visit("PanelLists", PanelLists);
    visit("PopupLists", PopupLists);
  }

 protected:
  void OnStart() override;
  void OnDisable() override;

 private:
  void OnLevelChangeRequested();
  void OnLevelPrepared();
  static void OpenInGamePanel();

  MissingWidgets _missing;
  // Whether the content made the cover take presses; it does so only while it comes and covers.
  bool _coverTakesPresses = true;
};
