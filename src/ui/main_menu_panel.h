#pragma once
// The main-menu panel; the game goes straight to play, so nothing opens it.
#include "ui/base_content.h"

class MainMenuPanel final : public BaseContent {
 public:
  void Open(const UiArgsPtr& /*uiArgs*/) override {}
  void Close() override {}
};
