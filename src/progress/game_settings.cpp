/*
 * Maps each switch to a bool member of the engine's SwitchSettings, so one Get and one Set serve
 * all three. The store is fetched through the current Engine on each call, and no copy is kept
 * here.
 */
#include "progress/game_settings.h"

#include "platform/engine/engine.h"

namespace {

engine::SettingsStore& Store() { return engine::Engine::Current().SavedSettings(); }

// Music doubles as the fallback: a value outside the enum, such as a cast 0, also gives the music
// member, so the result is never null.
bool engine::SwitchSettings::*FieldOf(Setting setting) {
  switch (setting) {
    case Setting::Vibration:
      return &engine::SwitchSettings::vibration;
    case Setting::Effects:
      return &engine::SwitchSettings::sfx;
    case Setting::Music:
      break;
  }
  return &engine::SwitchSettings::music;
}

}  // namespace

bool GameSettings::Get(Setting setting) { return Store().Get().*FieldOf(setting); }
bool GameSettings::Vibration() { return Get(Setting::Vibration); }
bool GameSettings::Effects() { return Get(Setting::Effects); }
bool GameSettings::Music() { return Get(Setting::Music); }

void GameSettings::Set(Setting setting, bool enabled) {
  // Edits a copy of the whole settings, so the other two switches go back unchanged.
  engine::SwitchSettings settings = Store().Get();
  if (settings.*FieldOf(setting) == enabled) return;
  settings.*FieldOf(setting) = enabled;
  // A failed save is the store's to report; the switch holds for this run all the same.
  (void)Store().Set(settings);
  Changed.Raise(setting, enabled);
}

void GameSettings::SetVibration(bool enabled) { Set(Setting::Vibration, enabled); }
void GameSettings::SetEffects(bool enabled) { Set(Setting::Effects, enabled); }
void GameSettings::SetMusic(bool enabled) { Set(Setting::Music, enabled); }
