/*
 * Checks the game-over sequence from opening the panel to the event that hands the result on.
 * UIController opens the panel as a win or a loss; a success press starts the coin burst, the
 * first coin credits the reward, and GameOverAnimationsEnded follows one second after the last
 * coin. A failed press raises that event at once. The fixtures record events with their frame
 * numbers, so the tests can check order and timing as well as values. At 60 frames per second the
 * plain burst takes 1.85 s, or 111 frames, and the end comes at frame 171.
 */
#include <climits>
#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "level/click_object.h"
#include "platform/physics/physics.h"
#include "progress/player_data.h"
#include "ui/game_over_panel.h"
#include "ui/moving_coins_element.h"
#include "ui/ui.h"
#include "ui/ui_controller.h"
#include "ui_test_support.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// A game-over panel wired as in the game scene: both groups with their buttons, the reward text,
// two confetti effects and a five-coin burst flying to the currency counter's place.
class GameOverPanelTest : public UiFixture {
 protected:
  static constexpr int kReward = 25;

  // The reward is a constructor parameter because the game controller is installed here, before a
  // test body could change it; ZeroRewardTest passes 0 this way.
  explicit GameOverPanelTest(int winReward = kReward) {
    InstallGameController(winReward);
    InstallUIController();
    engine::GameObject& object = Make("GameOverPanel");
    // Hidden before the component is added, so the panel first becomes active when the UI
    // controller opens it.
    object.SetActive(false);
    engine::Transform* root = &object.GetTransform();
    success = &Make("Success", root);
    failed = &Make("Failed", root);
    successButton = Make("SuccessButton", &success->GetTransform()).AddComponent<engine::Button>();
    failedButton = Make("FailedButton", &failed->GetTransform()).AddComponent<engine::Button>();
    reward = &MakeText("Reward", root);
    confetti = {Make("Confetti0", root).AddComponent<engine::ParticleSystem>(),
                Make("Confetti1", root).AddComponent<engine::ParticleSystem>()};
    engine::GameObject& counter = Make("Counter");
    // The counter stands well away from the coins' start at (540, 960), so a coin that flies
    // visibly changes its position.
    counter.GetTransform().SetPosition({900.0f, 1800.0f, 0.0f});
    engine::GameObject& coinsObject = Make("Coins", root);
    coinsObject.GetTransform().SetPosition({540.0f, 960.0f, 0.0f});
    std::vector<engine::Ref<engine::Transform>> coinList;
    for (int i = 0; i < 5; ++i) coinList.emplace_back(&Make("Coin", &coinsObject.GetTransform()).GetTransform());
    coins = &AddAuthored<MovingCoinsElement>(coinsObject, [&](MovingCoinsElement& m) {
      engine::SetField(m, "_coinList", coinList);
      engine::SetField(m, "Target", engine::Ref<engine::Transform>(&counter.GetTransform()));
    });
    panel = &AddAuthored<GameOverPanel>(object, [&](GameOverPanel& p) {
      engine::SetField(p, "_successParent", engine::Ref<engine::Transform>(&success->GetTransform()));
      engine::SetField(p, "_failedParent", engine::Ref<engine::Transform>(&failed->GetTransform()));
      engine::SetField(p, "_successButton", engine::Ref<engine::Button>(successButton));
      engine::SetField(p, "_rewardAmountText", engine::Ref<engine::Text>(reward));
      engine::SetField(p, "_confettiParticles",
                       std::vector<engine::Ref<engine::ParticleSystem>>{confetti[0], confetti[1]});
      engine::SetField(p, "_movingCoins", engine::Ref<MovingCoinsElement>(coins));
    });
    // The presses are bound by hand, as the scene would do it. The panel's handlers are public,
    // which lets other tests call them without going through a button.
    successButton->onClick.AddListener([this] { panel->OnSuccessButtonClicked(); }, panel);
    failedButton->onClick.AddListener([this] { panel->OnFailedButtonClicked(); }, panel);
    RegisterPanel(ContentTypes::GameOverPanel, *panel);

    GameOverPanel::GameOverAnimationsEnded.Subscribe([this](bool won) { ended.push_back({won, Frame()}); });
    // Records each change of the store, including balances a test sets itself; such tests clear
    // the list before they look for the reward.
    PlayerData::CurrencyChanged.Subscribe([this](CurrencyTypes, int total) { credits.push_back({total, Frame()}); });
    MovingCoinsElement::FirstCoinReachedTarget.Subscribe([this] { firstArrival = Frame(); });
    Frames(1);  // the UI controller's first frame: the in-game panel is current
  }

  void OpenAs(bool won) {
    if (won)
      UIController::Instance().OnLevelCompleted();
    else
      UIController::Instance().OnLevelFailed();
  }

  // The result together with its frame, so one comparison proves both what was raised and when.
  // The defaulted equality is what ElementsAre compares with.
  struct Ended {
    bool won;
    std::uint64_t frame;
    friend bool operator==(const Ended&, const Ended&) = default;
  };
  // Holds the new total, not the amount added: a reward of 25 on a balance of 100 is recorded as
  // 125.
  struct Credit {
    int total;
    std::uint64_t frame;
    friend bool operator==(const Credit&, const Credit&) = default;
  };

  GameOverPanel* panel = nullptr;
  MovingCoinsElement* coins = nullptr;
  engine::GameObject* success = nullptr;
  engine::GameObject* failed = nullptr;
  engine::Button* successButton = nullptr;
  engine::Button* failedButton = nullptr;
  engine::Text* reward = nullptr;
  std::vector<engine::ParticleSystem*> confetti;
  std::vector<Ended> ended;
  std::vector<Credit> credits;
  std::uint64_t firstArrival = 0;
};

TEST_F(GameOverPanelTest, OpeningShowsTheGroupForTheResultAndTheRewardEitherWay) {
  // The sequence win, loss, win makes each group go from shown to hidden and back, so a group left
  // over from the previous opening would be noticed.
  for (bool won : {true, false, true}) {
    UI::Panel().ChangePanel(ContentTypes::InGamePanel);
    // Cleared so that "25" has to come from this opening and not from the one before.
    reward->SetText("");
    OpenAs(won);
    EXPECT_TRUE(panel->GetGameObject().ActiveSelf());
    EXPECT_EQ(success->ActiveSelf(), won);
    EXPECT_EQ(failed->ActiveSelf(), !won);
    EXPECT_EQ(reward->GetText(), "25");
  }
  EXPECT_EQ(confetti[0]->PlayCount() + confetti[1]->PlayCount(), 0) << "opening plays no confetti";
  EXPECT_THAT(credits, IsEmpty()) << "and changes no stored value";
  EXPECT_THAT(Errors(), IsEmpty());
}

TEST_F(GameOverPanelTest, OpenWithOtherArgumentsThrowsBeforeTouchingThePanel) {
  OpenAs(false);
  // A good opening makes this button interactable again. Switching it off first gives the refused
  // calls something they would visibly change if they got that far.
  successButton->SetInteractable(false);
  EXPECT_THROW(panel->Open(std::make_shared<UiArgs>(true)), std::invalid_argument);
  EXPECT_THROW(panel->Open(nullptr), std::invalid_argument);
  EXPECT_FALSE(success->ActiveSelf());
  EXPECT_TRUE(failed->ActiveSelf());
  EXPECT_FALSE(successButton->Interactable());
  // Shows that the stored result survived too: the loss opened above is still the one that is
  // handed over.
  failedButton->Click();
  EXPECT_THAT(ended, ElementsAre(Ended{false, Frame()})) << "the last good opening's result stands";
}

TEST_F(GameOverPanelTest, SuccessPressCreditsOnceAtTheFirstCoinAndEndsOneSecondAfterTheLast) {
  PlayerData::PlayerSoftCurrency(100);
  // Storing 100 raised CurrencyChanged and was recorded; without this the list would start with a
  // credit that is not the reward.
  credits.clear();
  OpenAs(true);
  const std::uint64_t press = Frame();
  EXPECT_TRUE(successButton->Click());
  EXPECT_FALSE(successButton->Interactable());
  // Click reports whether the press went through; the first press has already made the button not
  // interactable.
  EXPECT_FALSE(successButton->Click()) << "the sequence runs once per opening";

  // The burst takes 0.6 s and the flight 1.25 s, together 1.85 s * 60 = 111 frames. Stopping at
  // 110 and then stepping once pins the credit to that exact frame.
  Frames(110);
  EXPECT_THAT(credits, IsEmpty());
  Frames(1);  // 1.85 s: every coin arrives
  EXPECT_THAT(credits, ElementsAre(Credit{125, press + 111}));
  EXPECT_EQ(firstArrival, press + 111) << "credited before the first-arrival event, in the same frame";
  EXPECT_EQ(PlayerData::PlayerSoftCurrency(), 125);

  Frames(59);
  EXPECT_THAT(ended, IsEmpty()) << "never before a full second after the last coin";
  Frames(1);  // 2.85 s after the press
  EXPECT_THAT(ended, ElementsAre(Ended{true, press + 171}));
  // Two more seconds pass to show that neither the credit nor the end comes a second time.
  Frames(120);
  EXPECT_EQ(ended.size(), 1u);
  EXPECT_EQ(credits.size(), 1u);
  EXPECT_EQ(PlayerData::PlayerSoftCurrency(), 125);
}

TEST_F(GameOverPanelTest, WithStaggeredFlightsTheCreditComesWithCoinZeroAndTheEndAfterTheLastCoin) {
  // Each coin now leaves 0.04 s after the one before it, so the first and last arrivals fall in
  // different frames and the test can tell which of them drives the credit and which the end.
  engine::SetField(*coins, "_useShrinkDelay", true);
  std::uint64_t lastArrival = 0;
  MovingCoinsElement::LastCoinReachedTarget.Subscribe([&] { lastArrival = Frame(); });
  OpenAs(true);
  const std::uint64_t press = Frame();
  successButton->Click();
  Frames(200);
  // Coin 0 lands at 1.85 s, coin 4 at 0.6 + 0.16 + 1.25 = 2.01 s.
  EXPECT_THAT(credits, ElementsAre(Credit{kReward, press + 111}));
  // 2.01 s is 120.6 frames, so the arrival shows on frame 121. The one-second wait counts from
  // there, not from the credit at frame 111.
  EXPECT_EQ(lastArrival, press + 121);
  EXPECT_THAT(ended, ElementsAre(Ended{true, lastArrival + 60}));
}

TEST_F(GameOverPanelTest, FailedPressEndsInTheSameFrameAndCreditsNothing) {
  OpenAs(false);
  // Remembered before the press, to compare after more frames than a whole burst and flight would
  // need.
  const glm::vec3 coinAt = coins->GetTransform().Children()[0]->Position();
  EXPECT_TRUE(failedButton->Click());
  EXPECT_THAT(ended, ElementsAre(Ended{false, Frame()}));
  Frames(200);
  EXPECT_THAT(credits, IsEmpty());
  EXPECT_TRUE(successButton->Interactable());
  EXPECT_EQ(coins->GetTransform().Children()[0]->Position(), coinAt) << "no coins fly";
  failedButton->Click();
  EXPECT_EQ(ended.size(), 1u) << "one result hands over once";
}

TEST_F(GameOverPanelTest, EitherButtonAfterTheFirstPressOfAnOpeningDoesNothing) {
  OpenAs(true);
  successButton->Click();
  failedButton->Click();
  // This call does not pass through the button, so the panel itself has to remember that the
  // opening was already used. A second run would leave 50 instead of 25.
  panel->OnSuccessButtonClicked();  // bound elsewhere, or the button's own guard bypassed
  Frames(200);
  ASSERT_EQ(ended.size(), 1u);
  EXPECT_TRUE(ended[0].won);
  EXPECT_EQ(PlayerData::PlayerSoftCurrency(), kReward);
}

TEST_F(GameOverPanelTest, ReopeningMakesTheSuccessButtonInteractableAgain) {
  OpenAs(true);
  successButton->Click();
  Frames(200);
  // Leaves the panel first, so that the second OpenAs is a new opening; that is what allows
  // another press and another credit.
  UI::Panel().ChangePanel(ContentTypes::InGamePanel);
  OpenAs(true);
  EXPECT_TRUE(successButton->Interactable());
  EXPECT_TRUE(successButton->Click());
  Frames(200);
  EXPECT_EQ(credits.size(), 2u);
  EXPECT_EQ(PlayerData::PlayerSoftCurrency(), 2 * kReward);
}

class ZeroRewardTest : public GameOverPanelTest {
 protected:
  ZeroRewardTest() : GameOverPanelTest(0) {}
};

// With nothing to add, 7 + 0 = 7 is still written and still raises CurrencyChanged, and the timing
// is the same as for a real reward.
TEST_F(ZeroRewardTest, ZeroRewardStillRunsTheBurstRewritesTheBalanceAndEnds) {
  PlayerData::PlayerSoftCurrency(7);
  credits.clear();
  OpenAs(true);
  const std::uint64_t press = Frame();
  successButton->Click();
  Frames(171);
  EXPECT_THAT(credits, ElementsAre(Credit{7, press + 111}));
  EXPECT_THAT(ended, ElementsAre(Ended{true, press + 171}));
}

// A starting balance and the total expected after a reward of 25.
struct SaturationCase {
  int balance;
  int expected;
};

class RewardSaturationTest : public GameOverPanelTest, public ::testing::WithParamInterface<SaturationCase> {};

TEST_P(RewardSaturationTest, BalanceStopsAtTheLargestInt) {
  PlayerData::PlayerSoftCurrency(GetParam().balance);
  OpenAs(true);
  successButton->Click();
  Frames(200);
  EXPECT_EQ(PlayerData::PlayerSoftCurrency(), GetParam().expected);
  EXPECT_EQ(ended.size(), 1u);
}

// The first two sums would pass INT_MAX and stop there; INT_MAX - 25 reaches it exactly with no
// clamping needed. The last case shows that a negative balance adds up normally: -30 + 25 = -5.
INSTANTIATE_TEST_SUITE_P(Reward, RewardSaturationTest,
                         ::testing::Values(SaturationCase{INT_MAX, INT_MAX}, SaturationCase{INT_MAX - 10, INT_MAX},
                                           SaturationCase{INT_MAX - 25, INT_MAX}, SaturationCase{-30, -5}));

TEST_F(GameOverPanelTest, PlayParticlesPlaysEveryConfettiEffect) {
  panel->PlayParticles();
  EXPECT_EQ(confetti[0]->PlayCount(), 1);
  EXPECT_EQ(confetti[1]->PlayCount(), 1);
}

TEST_F(GameOverPanelTest, ClickTargetOpensThePanelThroughTheUIControllerAsAWinOrALoss) {
  for (bool won : {true, false}) {
    UI::Panel().ChangePanel(ContentTypes::InGamePanel);
    engine::GameObject& object = Make("ClickTarget");
    auto& click = AddAuthored<ClickObject>(object, [&](ClickObject& c) { engine::SetField(c, "isSuccess", won); });
    auto* collider = object.AddComponent<engine::Collider>();
    // The press is queued and reaches the object during the next frame, which is why the panel is
    // checked both before and after that frame.
    world->Physics().QueuePointerPress(*collider);
    EXPECT_EQ(UI::Panel().CurrentPanel(), ContentTypes::InGamePanel);
    Frames(1);
    EXPECT_EQ(UI::Panel().CurrentPanel(), ContentTypes::GameOverPanel) << "won " << won;
    EXPECT_EQ(success->ActiveSelf(), won);
    EXPECT_EQ(failed->ActiveSelf(), !won);
    // Removes this pass's click target before the next pass makes one with the other result.
    engine::Destroy(click.GetGameObject());
  }
  EXPECT_THAT(Errors(), IsEmpty());
}

// A panel whose authored references were all left empty.
class BareGameOverPanelTest : public UiFixture {
 protected:
  BareGameOverPanelTest() {
    InstallGameController(25);
    InstallUIController();
    engine::GameObject& object = Make("GameOverPanel");
    object.SetActive(false);
    panel = object.AddComponent<GameOverPanel>();
    RegisterPanel(ContentTypes::GameOverPanel, *panel);
    GameOverPanel::GameOverAnimationsEnded.Subscribe([this](bool won) { ended.push_back(won); });
    Frames(1);
  }

  GameOverPanel* panel = nullptr;
  std::vector<bool> ended;
};

// Builds the expected message for one empty field; list entries are named with their index, as in
// _confettiParticles[0].
std::string Missing(const std::string& field) {
  return "GameOverPanel: the authored field " + field + " is not set; that widget is skipped.";
}

TEST_F(BareGameOverPanelTest, EmptyReferencesAreReportedOnceEachAndTheSequenceStillEnds) {
  UIController::Instance().OnLevelCompleted();
  EXPECT_EQ(UI::Panel().CurrentPanel(), ContentTypes::GameOverPanel);
  // Opening reports the four fields it uses. The coin burst is not among them, because it is first
  // needed at the success press.
  EXPECT_THAT(Errors(), ElementsAre(Missing("_successParent"), Missing("_failedParent"), Missing("_successButton"),
                                    Missing("_rewardAmountText")));
  log->Clear();
  UI::Panel().ChangePanel(ContentTypes::InGamePanel);
  UIController::Instance().OnLevelCompleted();
  EXPECT_THAT(Errors(), IsEmpty()) << "each field is reported once";

  // Without a coin burst the reward is credited at once and the wait still comes before the end.
  panel->OnSuccessButtonClicked();
  EXPECT_THAT(Errors(), ElementsAre(Missing("_movingCoins")));
  EXPECT_EQ(PlayerData::PlayerSoftCurrency(), 25);
  // With no flight to wait for, the end comes 60 frames after the press instead of 171.
  Frames(59);
  EXPECT_THAT(ended, IsEmpty());
  Frames(1);
  EXPECT_THAT(ended, ElementsAre(true));
}

TEST_F(BareGameOverPanelTest, EmptyConfettiEntryIsSkippedAndTheOthersPlay) {
  auto* kept = Make("Confetti").AddComponent<engine::ParticleSystem>();
  engine::SetField(*panel, "_confettiParticles",
                   std::vector<engine::Ref<engine::ParticleSystem>>{engine::Ref<engine::ParticleSystem>(), kept});
  panel->PlayParticles();
  // The second call plays the remaining effect again but adds no second report for the empty
  // entry.
  panel->PlayParticles();
  EXPECT_EQ(kept->PlayCount(), 2);
  EXPECT_THAT(Errors(), ElementsAre(Missing("_confettiParticles[0]")));
}

TEST_F(BareGameOverPanelTest, WithoutButtonOrBurstRepeatedPressesCreditAndEndOnce) {
  UIController::Instance().OnLevelCompleted();
  // There is no button to switch off here, so the panel's own once-per-opening rule has to stop
  // the second and third calls. Without it the balance would reach 75.
  for (int i = 0; i < 3; ++i) panel->OnSuccessButtonClicked();
  Frames(120);
  EXPECT_EQ(PlayerData::PlayerSoftCurrency(), 25);
  EXPECT_THAT(ended, ElementsAre(true));

  UI::Panel().ChangePanel(ContentTypes::InGamePanel);
  UIController::Instance().OnLevelFailed();
  // A new opening accepts one press again. The loss ends within the call, so no frames are run
  // before the check.
  panel->OnFailedButtonClicked();
  panel->OnFailedButtonClicked();
  EXPECT_THAT(ended, ElementsAre(true, false));
}

TEST_F(BareGameOverPanelTest, ButtonBeforeAnyOpeningIsReportedAndRaisesNothing) {
  // No opening has set a result yet, so there is nothing to hand over: the press is logged and the
  // event is not raised.
  panel->OnFailedButtonClicked();
  EXPECT_THAT(ended, IsEmpty());
  EXPECT_THAT(Errors(), ElementsAre("The game-over panel's button was used before the panel was opened."));
}

}  // namespace
