/*
 * Checks the player's saved values: the defaults of an empty store, the keys and raw numbers
 * written, the currency event and what happens with stores that fail or hold wrong types.
 * PlayerData's static accessors work on the world's current preference store, so tests reach the
 * same data from both sides or swap the store through the world. The fixture subscribes to the
 * currency event before each test body and records what it hears. A test that swaps the store has
 * to do so before the accesses it wants to check.
 */
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gmock/gmock.h>

#include "platform/io/preferences.h"
#include "progress/player_data.h"
#include "support/engine_fixture.h"

using ::testing::ElementsAre;
using Change = std::pair<CurrencyTypes, int>;

namespace {

class PlayerDataTest : public EngineFixture {
 protected:
  // Keeps each raised value next to what the getter returns at that moment. If the event were
  // raised before the write, the two lists would differ.
  PlayerDataTest() {
    PlayerData::CurrencyChanged.Subscribe([this](CurrencyTypes type, int value) {
      // The store already holds the new value when subscribers run.
      changes.emplace_back(type, value);
      storedAtRaise.push_back(type == CurrencyTypes::SoftCurrency ? PlayerData::PlayerSoftCurrency()
                                                                  : PlayerData::PlayerHardCurrency());
    });
  }
  // Asks the world each time instead of keeping a reference, because SetPreferences puts another
  // store in its place.
  engine::PreferenceStore& store() { return world->Preferences(); }
  std::vector<Change> changes;
  std::vector<int> storedAtRaise;
};

// The level starts at 1, not 0. A getter that stored its default would make a fresh install look
// like a saved game, hence the check for the key.
TEST_F(PlayerDataTest, FreshInstallReadsTheDefaults) {
  EXPECT_EQ(PlayerData::PlayerLevel(), 1);
  EXPECT_FALSE(PlayerData::IsTutorialCompleted());
  EXPECT_EQ(PlayerData::PlayerSoftCurrency(), 0);
  EXPECT_EQ(PlayerData::PlayerHardCurrency(), 0);
  EXPECT_EQ(PlayerData::PlayerNickname(), "");
  EXPECT_FALSE(store().HasKey("PlayerLevel")) << "reading writes nothing";
}

// Nothing is clamped: level 0 and a currency of -5 go in and come out as they are. The fallbacks
// 99 and "?" differ from all the values written, so a missing or misspelt key cannot pass.
TEST_F(PlayerDataTest, ValuesAreStoredUnderTheirKeysUnchanged) {
  PlayerData::PlayerLevel(0);
  PlayerData::PlayerSoftCurrency(-5);
  PlayerData::PlayerHardCurrency(7);
  PlayerData::PlayerNickname("Ada");
  PlayerData::IsTutorialCompleted(true);
  EXPECT_EQ(store().GetInt("PlayerLevel", 99), 0);
  EXPECT_EQ(store().GetInt("PlayerSoftCurrency", 99), -5);
  EXPECT_EQ(store().GetInt("PlayerHardCurrency", 99), 7);
  EXPECT_EQ(store().GetString("PlayerNickname", "?"), "Ada");
  EXPECT_EQ(store().GetInt("IsTutorialCompleted", 99), 1);
  PlayerData::IsTutorialCompleted(false);
  EXPECT_EQ(store().GetInt("IsTutorialCompleted", 99), 0);
}

// The flag is kept as an int and compared with 1, not with "anything but zero", so 2 and -1 read
// as not completed.
TEST_F(PlayerDataTest, OnlyAStoredOneReadsAsTutorialCompleted) {
  for (const auto& [stored, expected] : std::vector<std::pair<int, bool>>{{0, false}, {1, true}, {2, false}, {-1, false}}) {
    store().SetInt("IsTutorialCompleted", stored);
    EXPECT_EQ(PlayerData::IsTutorialCompleted(), expected) << stored;
  }
  // Writing over an odd value has to store a plain 1, or the flag would still read as false
  // afterwards.
  store().SetInt("IsTutorialCompleted", 2);
  PlayerData::IsTutorialCompleted(true);
  EXPECT_EQ(store().GetInt("IsTutorialCompleted", 0), 1);
}

// Subscribers are called on each write, changed or not, so they cannot take a call to mean that
// the amount is different.
TEST_F(PlayerDataTest, EveryCurrencyWriteRaisesItsKindWithTheValueWritten) {
  PlayerData::PlayerSoftCurrency(10);
  PlayerData::PlayerSoftCurrency(10);  // unchanged, raised all the same
  PlayerData::PlayerHardCurrency(3);
  EXPECT_THAT(changes, ElementsAre(Change{CurrencyTypes::SoftCurrency, 10}, Change{CurrencyTypes::SoftCurrency, 10},
                                   Change{CurrencyTypes::HardCurrency, 3}));
  EXPECT_THAT(storedAtRaise, ElementsAre(10, 10, 3));
}

// A subscriber to the currency event hears nothing of these three, so a display of the level or
// the name needs another way to learn of a change.
TEST_F(PlayerDataTest, LevelTutorialAndNicknameWritesRaiseNothing) {
  PlayerData::PlayerLevel(4);
  PlayerData::IsTutorialCompleted(true);
  PlayerData::PlayerNickname("x");
  EXPECT_TRUE(changes.empty());
}

// The tutorial flag's setter hides a store that cannot write: no exception and no log entry, so
// the caller gets no sign that the value was not kept.
TEST_F(PlayerDataTest, FailedTutorialWriteIsSwallowed) {
  auto failing = std::make_unique<engine::MemoryPreferenceStore>();
  failing->SetFailWrites(true);
  // From here PlayerData writes to the failing store, which the world now owns.
  world->SetPreferences(std::move(failing));
  EXPECT_NO_THROW(PlayerData::IsTutorialCompleted(true));
  EXPECT_TRUE(log->Entries().empty());
}

// A save edited or damaged into strings must not read as a fresh game that the next save then
// overwrites: it is kept aside and reported, and what can be read stays.
TEST_F(PlayerDataTest, WrongTypedSaveIsKeptAsideNotOverwritten) {
  // A writable array and not a pointer to a literal, because mkdtemp puts the folder's real name
  // over the X's in place.
  char name[] = "/tmp/cupmatch-player-XXXXXX";
  ASSERT_NE(::mkdtemp(name), nullptr);
  const std::filesystem::path folder = name;
  const std::string bytes =
      R"({"PlayerLevel": "7", "IsTutorialCompleted": "1", "PlayerSoftCurrency": "60", "PlayerHardCurrency": 4})";
  { std::ofstream(folder / "prefs.json") << bytes; }

  // The file is in place before the store opens it. StoredKinds tells the store which type each
  // key should have, and that is how a number written as a string is noticed.
  world->SetPreferences(
      std::make_unique<engine::FilePreferenceStore>(folder, engine::PreferenceFileCalls{}, PlayerData::StoredKinds()));
  const auto errors = log->Messages(engine::LogLevel::Error);
  // One message for the whole file, naming each of the three bad keys, and already logged before
  // PlayerData reads anything. The assert guards errors[0] below.
  ASSERT_EQ(errors.size(), 1u);
  for (const char* key : {"\"PlayerLevel\"", "\"IsTutorialCompleted\"", "\"PlayerSoftCurrency\""}) {
    EXPECT_NE(errors[0].find(key), std::string::npos) << key << " in " << errors[0];
  }
  EXPECT_EQ(PlayerData::PlayerLevel(), 1);
  EXPECT_FALSE(PlayerData::IsTutorialCompleted());
  EXPECT_EQ(PlayerData::PlayerSoftCurrency(), 0);
  // The one value saved as a number is still read, while the string ones above fall back to their
  // defaults.
  EXPECT_EQ(PlayerData::PlayerHardCurrency(), 4);

  // A save after the damage is the moment when the old content could be lost. The copy beside it
  // must still match the original byte for byte.
  PlayerData::PlayerLevel(2);
  std::ifstream aside(folder / "prefs.json.corrupt");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(aside), {}), bytes);
  std::filesystem::remove_all(folder);
}

// any_cast needs the exact type and throws on another, so these lines check the stored types as
// well as the values: a text held as a char pointer would fail the std::string cast.
TEST_F(PlayerDataTest, ComponentCarriesItsSampleLists) {
  auto* data = Make("data").AddComponent<PlayerData>();
  // An assert, since the lines below index up to 2.
  ASSERT_EQ(data->Events.Count(), 3u);
  EXPECT_EQ(data->Events[0]->EventName, "PlayerLevel");
  EXPECT_EQ(std::any_cast<int>(data->Events[0]->DataValue), 0);
  EXPECT_EQ(std::any_cast<std::string>(data->Events[1]->DataValue), "Bemro");
  EXPECT_THAT(std::any_cast<std::vector<int>>(data->Events[2]->DataValue), ElementsAre(1, 5, 12, 19));
  EXPECT_THAT(std::vector<std::string>(data->testList.begin(), data->testList.end()), ElementsAre("asd", "qwe"));
}

}  // namespace
