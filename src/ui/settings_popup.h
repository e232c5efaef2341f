#pragma once
// The settings popup: three switches that set the player's settings, and a close button. While
// it is shown the game stands still.
#include "ui/base_content.h"
#include "ui/toggle_element.h"

class SettingsPopup final : public BaseContent {
 public:
  void Open(const UiArgsPtr& uiArgs) override;
  void Close() override;

  void OnCloseButtonClicked();
  // Each logs the new value and saves it.
  void OnVibrationToggleChanged(bool isEnabled);
  void OnSfxToggleChanged(bool isEnabled);
  void OnMusicToggleChanged(bool isEnabled);

  template <class Visit>
  void Reflect(Visit&& visit) {
    visit("_vibrationToggle", _vibrationToggle);
    visit("_sfxToggle", _sfxToggle);
    visit("_musicToggle", _musicToggle);
  }

 protected:
  // The switcher shows and hides a popup by its activation alone.
  void OnEnable() override;
  void OnDisable() override;

 private:
  engine::Ref<ToggleElement> _vibrationToggle;
  engine::Ref<ToggleElement> _sfxToggle;
  engine::Ref<ToggleElement> _musicToggle;
};
