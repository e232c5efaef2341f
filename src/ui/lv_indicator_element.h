#pragma once
// "Level N" for the stored level, read again each time the label is shown.
#include "platform/ui/ui_widgets.h"
#include "ui/missing_widgets.h"

class LvIndicatorElement final : public engine::Component {
 public:
  template <class Visit>
  void Reflect(Visit&& visit) {
    visit("_lvText", _lvText);
  }

 protected:
  void OnStart() override;
  void OnEnable() override;

 private:
  void Refresh();

  engine::Ref<engine::Text> _lvText;
  MissingWidgets _missing;
};
