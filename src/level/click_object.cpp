#include "level/click_object.h"

#include "ui/ui_controller.h"

void ClickObject::OnPointerDown() {
  if (isSuccess)
    UIController::Instance().OnLevelCompleted();
  else
    UIController::Instance().OnLevelFailed();
}
