#include "ui/game_over_panel.h"

#include <stdexcept>

void GameOverPanel::Open(const UiArgsPtr& uiArgs) {
  if (dynamic_cast<const GameOverArgs*>(uiArgs.get()) == nullptr)
    throw std::invalid_argument("the game-over panel must be opened with GameOverArgs");
}
