#pragma once
// The player's progress, read from and written to the preference store on every access: the
// store is the single source of truth, so every read sees the last write.
#include <any>
#include <memory>
#include <string>

#include "platform/core/component.h"
#include "platform/core/event.h"
#include "platform/io/preference_file.h"
#include "util/observable_list.h"

enum class CurrencyTypes { SoftCurrency = 1, MidCurrency = 2, HardCurrency = 3 };

enum class PlayerDataTypes { PlayerLevel = 1, PlayerSoftCurrency = 2, PlayerHardCurrency = 3, PlayerNickname = 4 };

// A named value of any type.
class ObservableData {
 public:
  ObservableData(std::string eventName, std::any dataValue)
      : EventName(std::move(eventName)), DataValue(std::move(dataValue)) {}

  std::string EventName;
  std::any DataValue;
  engine::Event<> PropertyChanged;
};

class PlayerData final : public engine::Component {
 public:
  static constexpr const char* kPlayerLevelKey = "PlayerLevel";
  static constexpr const char* kIsTutorialCompletedKey = "IsTutorialCompleted";
  static constexpr const char* kPlayerSoftCurrencyKey = "PlayerSoftCurrency";
  static constexpr const char* kPlayerHardCurrencyKey = "PlayerHardCurrency";
  static constexpr const char* kPlayerNicknameKey = "PlayerNickname";

  // The kind each key is stored as, so that the store can tell a damaged save from a good one.
  static const engine::PreferenceKinds& StoredKinds();

  // Values are stored as given: no clamping, no range check.
  static int PlayerLevel();
  static void PlayerLevel(int value);
  // Stored as 1 or 0; only a stored 1 reads as true.
  static bool IsTutorialCompleted();
  static void IsTutorialCompleted(bool value);
  // Writing a currency raises CurrencyChanged with the value written, every time.
  static int PlayerSoftCurrency();
  static void PlayerSoftCurrency(int value);
  static int PlayerHardCurrency();
  static void PlayerHardCurrency(int value);
  static std::string PlayerNickname();
  static void PlayerNickname(const std::string& value);

  static inline engine::StaticEvent<CurrencyTypes, int> CurrencyChanged;
  // Nothing raises it yet.
  static inline engine::StaticEvent<const ObservableData&> PlayerDataChanged;

  PlayerData();

  ObservableList<std::shared_ptr<ObservableData>> Events;
  ObservableList<std::string> testList;
};
