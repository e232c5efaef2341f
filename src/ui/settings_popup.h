#pragma once
// The settings popup: three switches whose changes are only logged, and a close button.
#include "ui/base_content.h"
#include "ui/toggle_element.h"

class SettingsPopup final : public BaseContent {
 public:
  void Open(const UiArgsPtr& uiArgs) override;
  void Close() override;

  void OnCloseButtonClicked();
  void OnVibrationToggleChanged(bool isEnabled);
  void OnSfxToggleChanged(bool isEnabled);
  void OnMusicToggleChanged(bool isEnabled);

  template <class Visit>
  void Reflect(Visit&& visit) {
    visit("_vibrationToggle", _vibrationToggle);
    visit("_sfxToggle", _sfxToggle);
    visit("_musicToggle", _musicToggle);
  }

 private:
  // Nothing reads them: the switches keep whatever state they were left in.
  engine::Ref<ToggleElement> _vibrationToggle;
  engine::Ref<ToggleElement> _sfxToggle;
  engine::Ref<ToggleElement> _musicToggle;
};
