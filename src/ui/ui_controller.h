#pragma once
// The UI controller: the content maps the switchers look up, the game-over shortcuts, and the
// crossfade that covers the hand-over between levels.
#include "platform/event.h"
#include "ui/base_content.h"
#include "util/singleton.h"

class UIController final : public Singleton<UIController> {
 public:
  float CrossfadeImageFadeTime = 0.5f;
  engine::Ease CrossfadeEaseType = engine::Ease::OutQuad;
  // Raised when the crossfade image has become fully opaque.
  static inline engine::StaticEvent<> CrossFadeInitiated;
  PanelListDictionary PanelLists;
  PopupListDictionary PopupLists;

  // Open the game-over panel as a win or a loss, without a crossfade.
  void OnLevelCompleted();
  void OnLevelFailed();
};
