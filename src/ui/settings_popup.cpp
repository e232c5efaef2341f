/*
 * Activation drives the popup: enabling it stops game time and loads the three switches from
 * GameSettings, disabling it starts time again, and each switch change is written straight back.
 */
#include "ui/settings_popup.h"

#include "platform/core/game_time.h"
#include "platform/core/log.h"
#include "progress/game_settings.h"
#include "ui/ui.h"
#include "util/text.h"

namespace {

// A reference that resolves to nothing is skipped, so one absent switch does not keep the others
// from being set.
void Show(const engine::Ref<ToggleElement>& toggle, bool enabled) {
  if (ToggleElement* shown = toggle.Get()) shown->Initialize(enabled);
}

}  // namespace

void SettingsPopup::Open(const UiArgsPtr& /*uiArgs*/) {}

void SettingsPopup::Close() {}

void SettingsPopup::OnEnable() {
  engine::Time::SetPaused(true);
  Show(_vibrationToggle, GameSettings::Vibration());
  Show(_sfxToggle, GameSettings::Effects());
  Show(_musicToggle, GameSettings::Music());
}

void SettingsPopup::OnDisable() { engine::Time::SetPaused(false); }

// The switcher deactivates this object, which leads to OnDisable and so restarts game time.
void SettingsPopup::OnCloseButtonClicked() { UI::Popup().Close(); }

void SettingsPopup::OnVibrationToggleChanged(bool isEnabled) {
  engine::Log::Info("vibration: " + TextOf(isEnabled));
  GameSettings::SetVibration(isEnabled);
}

void SettingsPopup::OnSfxToggleChanged(bool isEnabled) {
  engine::Log::Info("Sfx: " + TextOf(isEnabled));
  GameSettings::SetEffects(isEnabled);
}

void SettingsPopup::OnMusicToggleChanged(bool isEnabled) {
  engine::Log::Info("Music: " + TextOf(isEnabled));
  GameSettings::SetMusic(isEnabled);
}
