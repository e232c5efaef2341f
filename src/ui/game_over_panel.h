#pragma once
// The panel that ends every level.
#include "platform/event.h"
#include "ui/base_content.h"

class GameOverPanel final : public BaseContent {
 public:
  // Raised with the success flag of the panel's last opening when its sequence ends.
  static inline engine::StaticEvent<bool> GameOverAnimationsEnded;

  void Open(const UiArgsPtr& uiArgs) override;
  void Close() override {}
};
