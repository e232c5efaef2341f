/*
 * Keeps a registry of click targets and turns a press on one into a call to the UI controller,
 * with the flag choosing win or loss.
 */
#include "level/click_object.h"

#include "platform/core/registry.h"
#include "ui/ui_controller.h"

const std::vector<ClickObject*>& ClickObject::All() { return engine::Registry<ClickObject>::All(); }
void ClickObject::OnCreate() { engine::Registry<ClickObject>::Add(this); }
void ClickObject::OnDestroy() { engine::Registry<ClickObject>::Remove(this); }

void ClickObject::OnPointerDown() {
  if (isSuccess)
    UIController::Instance().OnLevelCompleted();
  else
    UIController::Instance().OnLevelFailed();
}
