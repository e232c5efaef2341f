/*
 * Turns each static accessor into one read or write of the engine's preference store under a fixed
 * key, with a default for a key that holds nothing yet. The currency setters also raise
 * CurrencyChanged, which is how the on-screen balance follows. The lists filled by the constructor
 * are separate from all this: no accessor reads or updates them.
 */
#include "progress/player_data.h"

#include <vector>

#include "platform/engine/engine.h"

namespace {

engine::PreferenceStore& Store() { return engine::Engine::Current().Preferences(); }

}  // namespace

const engine::PreferenceKinds& PlayerData::StoredKinds() {
  using engine::PreferenceKind;
  // Built on the first call and shared after that. A new stored key needs its row here as well.
  static const engine::PreferenceKinds kinds = {
      {kPlayerLevelKey, PreferenceKind::Int},
      {kIsTutorialCompletedKey, PreferenceKind::Int},
      {kPlayerSoftCurrencyKey, PreferenceKind::Int},
      {kPlayerHardCurrencyKey, PreferenceKind::Int},
      {kPlayerNicknameKey, PreferenceKind::String},
  };
  return kinds;
}

int PlayerData::PlayerLevel() { return Store().GetInt(kPlayerLevelKey, 1); }
void PlayerData::PlayerLevel(int value) { Store().SetInt(kPlayerLevelKey, value); }

bool PlayerData::IsTutorialCompleted() { return Store().GetInt(kIsTutorialCompletedKey, 0) == 1; }
void PlayerData::IsTutorialCompleted(bool value) {
  // A failed write is the store's to report; the flag is asked for again on the next win.
  (void)Store().SetInt(kIsTutorialCompletedKey, value ? 1 : 0);
}

int PlayerData::PlayerSoftCurrency() { return Store().GetInt(kPlayerSoftCurrencyKey, 0); }
void PlayerData::PlayerSoftCurrency(int value) {
  Store().SetInt(kPlayerSoftCurrencyKey, value);
  // Carries the new balance, not the difference: going from 100 to 150 raises 150. It comes after
  // the write, so a handler that reads the balance does not run ahead of it.
  CurrencyChanged.Raise(CurrencyTypes::SoftCurrency, value);
}

int PlayerData::PlayerHardCurrency() { return Store().GetInt(kPlayerHardCurrencyKey, 0); }
void PlayerData::PlayerHardCurrency(int value) {
  Store().SetInt(kPlayerHardCurrencyKey, value);
  CurrencyChanged.Raise(CurrencyTypes::HardCurrency, value);
}

std::string PlayerData::PlayerNickname() { return Store().GetString(kPlayerNicknameKey, ""); }
void PlayerData::PlayerNickname(const std::string& value) { Store().SetString(kPlayerNicknameKey, value); }

// The level of 0 here is unrelated to the stored one, which defaults to 1.
PlayerData::PlayerData()
    : Events{std::make_shared<ObservableData>("PlayerLevel", 0),
             std::make_shared<ObservableData>("PlayerName", std::string("Bemro")),
             std::make_shared<ObservableData>("PlayerItems", std::vector<int>{1, 5, 12, 19})},
      testList{"asd", "qwe"} {}
