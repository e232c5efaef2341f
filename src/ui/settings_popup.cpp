/*
 * Passes the close button on to the popup switcher, which hides the popup it has recorded, and
 * turns each switch change into a log line; opening and closing do nothing here.
 */
#include "ui/settings_popup.h"

#include "platform/core/log.h"
#include "ui/ui.h"
#include "util/text.h"

void SettingsPopup::Open(const UiArgsPtr& /*uiArgs*/) {}

void SettingsPopup::Close() {}

void SettingsPopup::OnCloseButtonClicked() { UI::Popup().Close(); }

void SettingsPopup::OnVibrationToggleChanged(bool isEnabled) { engine::Log::Info("vibration: " + TextOf(isEnabled)); }

void SettingsPopup::OnSfxToggleChanged(bool isEnabled) { engine::Log::Info("Sfx: " + TextOf(isEnabled)); }

void SettingsPopup::OnMusicToggleChanged(bool isEnabled) { engine::Log::Info("Music: " + TextOf(isEnabled)); }
