#include "ui/ui_controller.h"

#include <memory>

#include "ui/ui.h"

void UIController::OnLevelCompleted() {
  UI::Panel().ChangePanel(ContentTypes::GameOverPanel, std::make_shared<GameOverArgs>(true));
}

void UIController::OnLevelFailed() {
  UI::Panel().ChangePanel(ContentTypes::GameOverPanel, std::make_shared<GameOverArgs>(false));
}
