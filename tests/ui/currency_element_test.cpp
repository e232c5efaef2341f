/*
 * Checks how a currency counter turns a changed balance into on-screen digits and haptics. A write
 * to PlayerData raises CurrencyChanged, the counter gives the new total to NumberAnimated, and
 * that writes the text over the following frames. The counter reads the stored balance on its
 * first frame, so a test that wants to see a count runs one frame before it changes the balance.
 * One second is 60 frames.
 */
#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "progress/player_data.h"
#include "ui/currency_element.h"
#include "ui/moving_coins_element.h"
#include "ui/number_animated.h"
#include "ui_test_support.h"

using engine::HapticType;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

class CurrencyElementTest : public UiFixture {
 protected:
  CurrencyElementTest() {
    auto recorder = std::make_unique<engine::HapticsRecorder>();
    // Taken before the move, because the world owns the recorder afterwards; the fixture just
    // reads through this pointer.
    haptics = recorder.get();
    world->SetHaptics(std::move(recorder));
  }

  // The counter as authored; it starts on the next frame.
  void MakeCounter() {
    // Built in the order of the references: text, then the number that writes it, then the counter
    // that drives the number.
    engine::GameObject& object = Make("Currency");
    text = &MakeText("Amount", &object.GetTransform());
    text->SetText("authored");
    number = &AddAuthored<NumberAnimated>(Make("Number", &object.GetTransform()), [&](NumberAnimated& n) {
      engine::SetField(n, "_numberText", engine::Ref<engine::Text>(text));
    });
    counter = &AddAuthored<CurrencyElement>(object, [&](CurrencyElement& c) {
      engine::SetField(c, "_currency", engine::Ref<NumberAnimated>(number));
      engine::SetField(c, "_currencyIcon", engine::Ref<engine::Image>(&MakeImage("Icon", &object.GetTransform())));
    });
  }

  // The text after each of the next `frames` frames.
  std::vector<std::string> Shown(int frames) {
    std::vector<std::string> shown;
    for (int i = 0; i < frames; ++i) {
      Frames(1);
      shown.push_back(text->GetText());
    }
    return shown;
  }

  engine::HapticsRecorder* haptics = nullptr;
  engine::Text* text = nullptr;
  NumberAnimated* number = nullptr;
  CurrencyElement* counter = nullptr;
};

TEST_F(CurrencyElementTest, StartShowsTheStoredBalanceAtOnce) {
  for (int stored : {0, 40}) {
    // Zero is not written, so that pass relies on the store's initial balance and has to come
    // before 40, which would stay stored.
    if (stored != 0) PlayerData::PlayerSoftCurrency(stored);
    MakeCounter();
    EXPECT_EQ(text->GetText(), "authored") << "untouched before its first frame";
    Frames(1);
    EXPECT_EQ(text->GetText(), std::to_string(stored));
    EXPECT_EQ(number->Number(), stored);
    EXPECT_EQ(world->Tweens().ActiveCount(), 0u) << "no count";
    engine::Destroy(counter->GetGameObject());
    Frames(1);
  }
}

TEST_F(CurrencyElementTest, ChangeCountsLinearlyForOneSecondWhileNumberIsTheNewTotal) {
  PlayerData::PlayerSoftCurrency(40);
  MakeCounter();
  Frames(1);
  PlayerData::PlayerSoftCurrency(100);
  EXPECT_EQ(number->Number(), 100);
  // 60 units in 60 frames is 1 per frame: index 29 is frame 30, so 40 + 30 = 70. The 61st frame
  // shows that a finished count stays put.
  const auto shown = Shown(61);
  EXPECT_EQ(shown[0], "41");
  EXPECT_EQ(shown[29], "70");
  EXPECT_EQ(shown[58], "99");
  EXPECT_EQ(shown[59], "100");
  EXPECT_EQ(shown[60], "100");
}

TEST_F(CurrencyElementTest, OverlappingCountsStartFromTheLastTotalAndEndOnTheLatest) {
  MakeCounter();
  Frames(1);
  PlayerData::PlayerSoftCurrency(100);
  Frames(30);
  EXPECT_EQ(text->GetText(), "50");
  PlayerData::PlayerSoftCurrency(200);
  // Index 14 is frame 15 of the second count: 100 + 100 * 15 / 60 = 125. A start from the visible
  // 50 would give 87.5 before rounding.
  const auto shown = Shown(60);
  // Both counts write each frame; the later one writes last: it runs from 100, not from 50.
  EXPECT_EQ(shown[14], "125");
  EXPECT_EQ(shown[29], "150") << "the first count's end is overwritten in the same frame";
  EXPECT_EQ(shown[59], "200");
  EXPECT_EQ(number->Number(), 200);
}

TEST_F(CurrencyElementTest, OtherCurrenciesAreIgnored) {
  MakeCounter();
  Frames(1);
  PlayerData::PlayerHardCurrency(500);
  PlayerData::CurrencyChanged.Raise(CurrencyTypes::MidCurrency, 7);
  Frames(60);
  EXPECT_EQ(text->GetText(), "0");
  EXPECT_EQ(number->Number(), 0);
}

TEST_F(CurrencyElementTest, OneLightHapticPerCoinBetweenTheFirstAndTheLast) {
  MakeCounter();
  Frames(1);
  MovingCoinsElement::FirstCoinReachedTarget.Raise();
  // Five arrivals are raised in this test, but the first and last events add no haptic of their
  // own, which leaves three.
  for (int i = 0; i < 3; ++i) MovingCoinsElement::CoinReachedTarget.Raise();
  MovingCoinsElement::LastCoinReachedTarget.Raise();
  EXPECT_THAT(haptics->Played(), ElementsAre(HapticType::LightImpact, HapticType::LightImpact, HapticType::LightImpact));
  EXPECT_EQ(text->GetText(), "0") << "the number follows the store, never the coins";
}

class NumberAnimatedTest : public UiFixture {};

TEST_F(NumberAnimatedTest, SetShowsPlainDigitsAndLeavesARunningCountAlone) {
  engine::Text& text = MakeText("Amount");
  auto& number = AddAuthored<NumberAnimated>(Make("Number"), [&](NumberAnimated& n) {
    engine::SetField(n, "_numberText", engine::Ref<engine::Text>(&text));
  });
  for (int value : {-5, 0, 1234567}) {
    number.Set(value);
    EXPECT_EQ(text.GetText(), std::to_string(value));
  }
  number.Number(10);  // from 1234567
  Frames(30);
  // Set changes the text and Number() at once without stopping the count, which still ends on its
  // own goal, 10, at frame 60. Text and Number() therefore disagree at the end.
  number.Set(3);
  EXPECT_EQ(text.GetText(), "3");
  Frames(1);
  EXPECT_NE(text.GetText(), "3") << "the count still writes";
  Frames(29);
  EXPECT_EQ(text.GetText(), "10");
  EXPECT_EQ(number.Number(), 3);
}

TEST_F(NumberAnimatedTest, MissingTextIsReportedOnce) {
  // Added without wiring, so _numberText stays empty. The value is still kept, and two setters
  // plus a whole count log one error between them.
  auto& number = *Make("Number").AddComponent<NumberAnimated>();
  number.Number(5);
  number.Set(6);
  Frames(60);
  EXPECT_EQ(number.Number(), 6);
  EXPECT_THAT(Errors(), ElementsAre("NumberAnimated: the authored field _numberText is not set; that widget is skipped."));
}

}  // namespace
