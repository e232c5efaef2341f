#pragma once
// The player's three switches as the game reads them, kept in the engine's settings store
// (settings.json in the save folder). Each setter saves at once and, when the value changes,
// raises Changed: the audio follows sound effects and music from there, and the haptics
// follow vibration by themselves (Engine::Haptics).
#include "platform/core/event.h"

enum class Setting { Vibration = 1, Effects = 2, Music = 3 };

class GameSettings {
 public:
  static bool Vibration();
  static bool Effects();
  static bool Music();
  static bool Get(Setting setting);

  static void SetVibration(bool enabled);
  static void SetEffects(bool enabled);
  static void SetMusic(bool enabled);
  static void Set(Setting setting, bool enabled);

  // The setting and its new value. A sound layer subscribes here, e.g.
  //   GameSettings::Changed.Subscribe([&](Setting s, bool on) {
  //     if (s == Setting::Effects) audio.SetEffectsEnabled(on);
  //     if (s == Setting::Music) audio.SetMusicEnabled(on);
  //   });
  // and reads Effects() and Music() once at its start.
  static inline engine::StaticEvent<Setting, bool> Changed;
};
