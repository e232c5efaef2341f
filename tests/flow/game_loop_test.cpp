// The whole hand-over loop on a fresh store: game entry, levels, the UI and the stored progress
// playing together headless, from start-up through a won tutorial, a loss and a regular win.
#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "flow/autoplay_bot.h"
#include "flow/game_controller.h"
#include "flow/headless_game.h"
#include "flow/standalone_scene_controller.h"
#include "platform/core/authoring.h"
#include "platform/ui/ui_widgets.h"
#include "progress/player_data.h"
#include "support/engine_fixture.h"
#include "support/level_fixture.h"
#include "ui/currency_element.h"
#include "ui/game_over_panel.h"
#include "ui/in_game_panel.h"
#include "ui/lv_indicator_element.h"
#include "ui/moving_coins_element.h"
#include "ui/number_animated.h"
#include "ui/tap_tutorial.h"
#include "ui/ui.h"
#include "ui/ui_controller.h"
#include "ui/ui_test_support.h"

using engine::LogLevel;
using engine::ProgressionEvent;
using engine::ProgressionStatus;
using ::testing::ElementsAre;

namespace {

// BuildGame writes this into the controller's _winReward, and the first test follows it through
// the panel text, the balance and the store: 10 after one paid win, 20 after two.
constexpr int kWinReward = 10;
// Sets how many Coin objects the burst gets. The haptics check is derived from it: kCoins - 2 = 2
// light impacts by 1.85 s after the press.
constexpr int kCoins = 4;

// Builds the scene in its constructor and then lets the tests drive it through input, balls,
// button clicks and the clock. The pointers kept here are views into objects made in the world, so
// tests use them to look at the scene and to act on it, never to free anything.
class GameLoopTest : public EngineFixture {
 protected:
  // The recorders go in before BuildGame, because the first test expects the initialisation done
  // on creation to be counted by this recorder. BuildUi and BuildGame come last and fill the
  // remaining pointers.
  GameLoopTest() {
    auto recorder = std::make_unique<engine::AnalyticsRecorder>();
    // The raw pointer has to be taken before the move below, since a moved-from unique_ptr is
    // null. The haptics recorder is handled the same way.
    analytics = recorder.get();
    world->SetAnalytics(std::move(recorder));
    auto haptics = std::make_unique<engine::HapticsRecorder>();
    taps = haptics.get();
    world->SetHaptics(std::move(haptics));

    // Kept as a member so that the installed content lives as long as the fixture and its levels.
    content = InstallLevelContent(true);
    BuildUi();
    BuildGame();
  }

  // Works from the leaves up: the objects and components a field refers to are made first, then
  // AddAuthored adds the owning component and its callback sets the fields by name. A renamed
  // field therefore has to be renamed in these strings too.
  void BuildUi() {
    engine::GameObject& canvas = Make("Canvas");
    canvas.AddComponent<engine::Canvas>();
    // The cover starts transparent and switched off. The first test relies on this rest state: it
    // sees the object active once a level change is requested and inactive again after the
    // fade-out.
    cover = Make("Crossfade", &canvas.GetTransform()).AddComponent<engine::Image>();
    cover->SetAlpha(0.0f);
    cover->GetGameObject().SetActive(false);

    // In-game panel with the tap tutorial and the level label.
    engine::GameObject& inGameObject = Make("InGamePanel", &canvas.GetTransform());
    // Switched off before anything is added below it, so its children are not active in the
    // hierarchy until the panel opens. The tests can then tell an opened panel from one that was
    // merely built.
    inGameObject.SetActive(false);
    engine::GameObject& tapObject = Make("TapTutorial", &inGameObject.GetTransform());
    engine::GameObject& container = Make("Container", &tapObject.GetTransform());
    container.SetActive(false);
    auto* hand = Make("Hand", &container.GetTransform()).AddComponent<engine::Image>();
    auto* indicator = Make("Indicator", &container.GetTransform()).AddComponent<engine::Image>();
    auto* hint = Make("Hint", &container.GetTransform()).AddComponent<engine::Text>();
    tap = &AddAuthored<TapTutorial>(tapObject, [&](TapTutorial& t) {
      engine::SetField(t, "_container", engine::Ref<engine::GameObject>(container));
      engine::SetField(t, "_handImage", engine::Ref<engine::Image>(hand));
      engine::SetField(t, "_pressIndicator", engine::Ref<engine::Image>(indicator));
      engine::SetField(t, "_tutorialText", engine::Ref<engine::Text>(hint));
    });
    engine::GameObject& labelObject = Make("Level", &inGameObject.GetTransform());
    levelLabel = labelObject.AddComponent<engine::Text>();
    // Sits on the same object as the text it is given, so one object carries both the label and
    // the component that refers to it.
    AddAuthored<LvIndicatorElement>(labelObject, [&](LvIndicatorElement& l) {
      engine::SetField(l, "_lvText", engine::Ref<engine::Text>(levelLabel));
    });
    inGame = &AddAuthored<Panels::InGamePanel>(inGameObject, [&](Panels::InGamePanel& p) {
      engine::SetField(p, "_tap", engine::Ref<TapTutorial>(tap));
    });

    // The currency counter, with the coin target on it.
    engine::GameObject& counter = Make("Currency", &canvas.GetTransform());
    // This transform is also handed to the coin burst as Target further down, so moving the
    // counter moves the coins' destination.
    counter.GetTransform().SetPosition({900.0f, 1800.0f, 0.0f});
    balanceText = Make("Amount", &counter.GetTransform()).AddComponent<engine::Text>();
    auto& number = AddAuthored<NumberAnimated>(balanceText->GetGameObject(), [&](NumberAnimated& n) {
      engine::SetField(n, "_numberText", engine::Ref<engine::Text>(balanceText));
    });
    AddAuthored<CurrencyElement>(counter, [&](CurrencyElement& c) {
      engine::SetField(c, "_currency", engine::Ref<NumberAnimated>(&number));
    });

    // The game-over panel: both groups, the button, the reward text and the coin burst.
    engine::GameObject& overObject = Make("GameOverPanel", &canvas.GetTransform());
    overObject.SetActive(false);
    // The two groups are siblings under the panel, which lets the tests check them separately:
    // exactly one of them should be active on a win, the other on a loss.
    successGroup = &Make("Success", &overObject.GetTransform());
    failedGroup = &Make("Failed", &overObject.GetTransform());
    successButton = Make("SuccessButton", &successGroup->GetTransform()).AddComponent<engine::Button>();
    failedButton = Make("FailedButton", &failedGroup->GetTransform()).AddComponent<engine::Button>();
    // Hangs on the panel itself and not on either group, so switching a group on or off does not
    // switch this object.
    rewardText = Make("Reward", &overObject.GetTransform()).AddComponent<engine::Text>();
    engine::GameObject& burst = Make("Coins", &overObject.GetTransform());
    std::vector<engine::Ref<engine::Transform>> coins;
    // The list order is the order of creation, so index 0 is the coin whose arrival the first test
    // ties to the credit.
    for (int i = 0; i < kCoins; ++i) coins.emplace_back(&Make("Coin", &burst.GetTransform()).GetTransform());
    auto& movingCoins = AddAuthored<MovingCoinsElement>(burst, [&](MovingCoinsElement& m) {
      engine::SetField(m, "_coinList", coins);
      engine::SetField(m, "Target", engine::Ref<engine::Transform>(&counter.GetTransform()));
    });
    gameOver = &AddAuthored<GameOverPanel>(overObject, [&](GameOverPanel& p) {
      engine::SetField(p, "_successParent", engine::Ref<engine::Transform>(&successGroup->GetTransform()));
      engine::SetField(p, "_failedParent", engine::Ref<engine::Transform>(&failedGroup->GetTransform()));
      engine::SetField(p, "_successButton", engine::Ref<engine::Button>(successButton));
      engine::SetField(p, "_rewardAmountText", engine::Ref<engine::Text>(rewardText));
      engine::SetField(p, "_movingCoins", engine::Ref<MovingCoinsElement>(&movingCoins));
    });
    // The clicks are connected by hand here. Each lambda copies the panel pointer instead of
    // capturing the fixture, so it depends only on the panel.
    successButton->onClick.AddListener([p = gameOver] { p->OnSuccessButtonClicked(); }, gameOver);
    failedButton->onClick.AddListener([p = gameOver] { p->OnFailedButtonClicked(); }, gameOver);

    ui = &AddAuthored<UIController>(Make("UI"), [&](UIController& c) {
      // Half a second is 30 frames at 60 a second, the distance the first test expects between the
      // level request and the covered moment. Changing it shifts those checks and the waits around
      // them.
      engine::SetField(c, "CrossfadeImageFadeTime", 0.5f);
      engine::SetField(c, "CrossfadeEaseType", engine::Ease::InQuad);
      engine::SetField(c, "CrossfadeImage", engine::Ref<engine::Image>(cover));
    });
    // Panels are registered by content type only now, when both exist. The tests read the same
    // types back through UI::Panel().CurrentPanel().
    ui->PanelLists.Set(ContentTypes::InGamePanel, engine::Ref<BaseContent>(inGame));
    ui->PanelLists.Set(ContentTypes::GameOverPanel, engine::Ref<BaseContent>(gameOver));
  }

  // Gives the game one tutorial and two regular levels with different names, so a test can tell
  // from the name which level was started. The scene controller is filled completely before the
  // GameController gets its reference to it.
  void BuildGame() {
    auto* controller = Make("SceneController").AddComponent<StandaloneSceneController>();
    controller->TutorialLevels = {MakeLevelTemplate({.cups = 3, .launchers = 1, .name = "tutorial"})};
    // Templates and records are parallel lists: entry i of one belongs to entry i of the other.
    // The tests win by dropping the listed colour into the cup whose flag is true, here Blue into
    // cup 0 and for "first" Red into cup 1.
    controller->TutorialLevelDatas = {MakeTutorialRecord(BallCountType::Single, {BallColor::Blue}, {true, false, false})};
    controller->Levels = {MakeLevelTemplate({.cups = 3, .launchers = 2, .name = "first"}),
                          MakeLevelTemplate({.cups = 3, .launchers = 2, .name = "second"})};
    controller->LevelDatas = {MakeRecord(BallCountType::Single, {BallColor::Red}, {false, true, false}),
                              MakeRecord(BallCountType::Single, {BallColor::Green}, {false, false, true})};
    scenes = controller;
    AddAuthored<GameController>(Make("GameController"), [&](GameController& g) {
      engine::SetField(g, "SceneController", engine::Ref<BaseSceneController>(controller));
      engine::SetField(g, "_winReward", kWinReward);
    });
  }

  // Needs a level in play, as it dereferences the pointer unchecked. LevelName makes that check
  // first and answers "none", so it can be called at any time.
  LevelBehaviour& Level() { return *scenes->GetCurrentLevel(); }
  std::string LevelName() { return scenes->GetCurrentLevel() ? Level().GetGameObject().Name() : "none"; }

  // A ball of `color` lands in cup `cup` of the level in play.
  void Score(BallColor color, int cup) {
    BallBehaviour* ball = BallFactory::Instance().GetBall(color);
    // The cup index is not range-checked. These levels have three cups, so only 0 to 2 are valid.
    DropIntoCup(*PartsOf(Level()).cups[static_cast<std::size_t>(cup)], *ball);
  }
  // Press and release are both queued before a single frame is run, so the whole tap is over when
  // this returns, one frame later.
  void Tap() {
    world->Input().QueuePress({540.0f, 960.0f});
    world->Input().QueueRelease();
    Frames(1);
  }
  // The tests count 60 frames to a second: 0.5 s moves Frame() on by 30.
  void Seconds(double s) { clock->AdvanceSeconds(s); }

  // The constructor sets all of the pointers below, so a test body may use them without a null
  // check.
  engine::AnalyticsRecorder* analytics = nullptr;
  engine::HapticsRecorder* taps = nullptr;
  LevelContent content;
  engine::Image* cover = nullptr;
  TapTutorial* tap = nullptr;
  engine::Text* levelLabel = nullptr;
  engine::Text* balanceText = nullptr;
  Panels::InGamePanel* inGame = nullptr;
  GameOverPanel* gameOver = nullptr;
  engine::GameObject* successGroup = nullptr;
  engine::GameObject* failedGroup = nullptr;
  engine::Button* successButton = nullptr;
  engine::Button* failedButton = nullptr;
  engine::Text* rewardText = nullptr;
  UIController* ui = nullptr;
  StandaloneSceneController* scenes = nullptr;
};

TEST_F(GameLoopTest, TutorialWinLossAndRegularWinHandOverBehindTheCrossfade) {
  // Start-up: analytics initialised on creation; the first frame opens the in-game panel and
  // starts the tutorial level.
  EXPECT_EQ(analytics->InitializeCount(), 1);
  Frames(1);
  EXPECT_EQ(UI::Panel().CurrentPanel(), ContentTypes::InGamePanel);
  EXPECT_EQ(LevelName(), "tutorial");
  EXPECT_TRUE(tap->GetGameObject().ActiveInHierarchy());
  EXPECT_EQ(levelLabel->GetText(), "Level 1");
  EXPECT_EQ(balanceText->GetText(), "0");
  // ElementsAre compares the complete list, so one extra info message during start-up fails here.
  // Later log checks use Contains and allow other messages in between.
  EXPECT_THAT(log->Messages(LogLevel::Info),
              ElementsAre("Start game sequence. SceneController type: StandaloneSceneController", "Level1"));

  // The first tap hides the hint; the tutorial is won 1.5 s after its cup matches.
  Tap();
  // ActiveSelf looks at the object's own switch, so this shows that the hint itself was turned off
  // and not just a parent.
  EXPECT_FALSE(tap->GetGameObject().ActiveSelf());
  Score(BallColor::Blue, 0);
  // 1.4 s and then 0.2 s more put the checks at 1.4 and 1.6 s, on either side of the 1.5 s delay.
  Seconds(1.4);
  EXPECT_EQ(UI::Panel().CurrentPanel(), ContentTypes::InGamePanel);
  Seconds(0.2);
  EXPECT_EQ(UI::Panel().CurrentPanel(), ContentTypes::GameOverPanel);
  EXPECT_TRUE(successGroup->ActiveSelf());
  EXPECT_FALSE(failedGroup->ActiveSelf());
  EXPECT_EQ(rewardText->GetText(), std::to_string(kWinReward));

  // The success button: the coin burst credits the reward once, at coin 0's arrival, and the
  // panel ends 1 s after the last coin.
  std::vector<std::uint64_t> credited, ended, requested, covered;
  std::vector<std::string> coveredLevels;
  PlayerData::CurrencyChanged.Subscribe([&](CurrencyTypes, int) { credited.push_back(Frame()); });
  GameOverPanel::GameOverAnimationsEnded.Subscribe([&](bool) { ended.push_back(Frame()); });
  BaseSceneController::LevelChangeRequested.Subscribe([&] { requested.push_back(Frame()); });
  UIController::CrossFadeInitiated.Subscribe([&] {
    covered.push_back(Frame());
    EXPECT_NEAR(cover->Alpha(), 1.0f, 1e-6f) << "the cover is opaque when the next level starts";
    coveredLevels.push_back(LevelName());  // subscribed before StartGame: sees the level being left
  });
  // The zero point for the frame arithmetic below. It is read before the click, and no frame runs
  // between the two.
  const std::uint64_t pressed = Frame();
  ASSERT_TRUE(successButton->Click());
  EXPECT_FALSE(successButton->Interactable());
  // 1.85 s is 111 frames, so the credit is expected in the very last frame of this step.
  Seconds(1.85);
  EXPECT_THAT(credited, ElementsAre(pressed + 111));
  EXPECT_EQ(PlayerData::PlayerSoftCurrency(), kWinReward);
  EXPECT_EQ(taps->Count(engine::HapticType::LightImpact), kCoins - 2);
  EXPECT_TRUE(ended.empty());
  // Brings the total to 2.85 s, or 171 frames. The request is expected in the same frame as the
  // end of the panel's animations.
  Seconds(1.0);
  EXPECT_THAT(ended, ElementsAre(pressed + 171)) << "2.85 s after the press";
  EXPECT_THAT(requested, ElementsAre(pressed + 171));
  EXPECT_TRUE(PlayerData::IsTutorialCompleted());
  // Winning the tutorial sets its own flag and leaves the stored level at 1. Only the regular win
  // further down raises it.
  EXPECT_EQ(PlayerData::PlayerLevel(), 1);
  EXPECT_TRUE(log->Contains(LogLevel::Info, "Tutorial level completed succesfully"));
  EXPECT_TRUE(log->Contains(LogLevel::Info, "Level Requested"));
  EXPECT_TRUE(cover->GetGameObject().ActiveSelf());

  // Fade-in over CrossfadeImageFadeTime, then the next level starts behind the cover.
  Seconds(0.25);
  EXPECT_NEAR(cover->Alpha(), 0.25f, 1e-4f) << "InQuad halfway";
  Seconds(0.25);
  // 171 frames to the request plus 30 for the fade-in: the cover is opaque 201 frames after the
  // press.
  EXPECT_THAT(covered, ElementsAre(pressed + 171 + 30));
  EXPECT_EQ(LevelName(), "first") << "entry 0 of the regular levels";
  EXPECT_EQ(UI::Panel().CurrentPanel(), ContentTypes::InGamePanel);
  EXPECT_FALSE(gameOver->GetGameObject().ActiveSelf());
  // One of the two is the handler this test added. A third would mean that a start handler stayed
  // behind and would run again at the next crossfade.
  EXPECT_EQ(UIController::CrossFadeInitiated.SubscriberCount(), 2) << "StartGame removed its own subscription";
  Seconds(0.5);
  EXPECT_FALSE(cover->GetGameObject().ActiveSelf()) << "faded out and hidden";
  EXPECT_EQ(levelLabel->GetText(), "Level 1");
  EXPECT_EQ(balanceText->GetText(), std::to_string(kWinReward));

  // A loss: the character is hit, the failed button replays the same level.
  HitPlayer(*PartsOf(Level()).player, *BallFactory::Instance().GetBall(BallColor::Yellow));
  Seconds(2.5);
  ASSERT_EQ(UI::Panel().CurrentPanel(), ContentTypes::GameOverPanel);
  EXPECT_FALSE(successGroup->ActiveSelf());
  EXPECT_TRUE(failedGroup->ActiveSelf());
  const std::uint64_t failedAt = Frame();
  ASSERT_TRUE(failedButton->Click());
  // A loss has no coin burst to wait for, so the animations end in the frame of the click instead
  // of 171 frames later.
  EXPECT_THAT(ended.back(), failedAt) << "at once";
  // Covers 0.5 s of fade-in and 0.5 s of fade-out. The replay is already in play when the next
  // ball is scored.
  Seconds(1.0);
  EXPECT_EQ(LevelName(), "first");
  EXPECT_EQ(PlayerData::PlayerLevel(), 1);

  // A regular win raises the stored level, and the label shows it on the next opening.
  Score(BallColor::Red, 1);
  Seconds(1.5);
  ASSERT_EQ(UI::Panel().CurrentPanel(), ContentTypes::GameOverPanel);
  ASSERT_TRUE(successButton->Click()) << "interactable again on a new opening";
  // 2.85 s for the coins and the panel, then 0.5 s of fade-in. This stops just as the next level
  // starts, with the fade-out still to come.
  Seconds(2.85 + 0.5);
  EXPECT_EQ(PlayerData::PlayerLevel(), 2);
  EXPECT_TRUE(log->Contains(LogLevel::Info, "Player Level increased. New level : 2"));
  EXPECT_EQ(LevelName(), "second");
  EXPECT_EQ(levelLabel->GetText(), "Level 2");
  // Two wins were paid, 2 x 10 = 20, and the loss between them added nothing.
  EXPECT_EQ(PlayerData::PlayerSoftCurrency(), 2 * kWinReward);

  // One name per crossfade, each the level being left: the tutorial, "first" after the loss, and
  // "first" again after its win.
  EXPECT_THAT(coveredLevels, ElementsAre("tutorial", "first", "first"));
  // The names follow the stored level, so the tutorial and both rounds of "first" are all
  // "Level1". The last value of a Complete is 1 for a win and -1 for a loss. The final Start has
  // no partner because the test ends while that level is in play.
  EXPECT_THAT(analytics->Events(), ElementsAre(ProgressionEvent{ProgressionStatus::Start, "Level1", std::nullopt},
                                               ProgressionEvent{ProgressionStatus::Complete, "Level1", 1},
                                               ProgressionEvent{ProgressionStatus::Start, "Level1", std::nullopt},
                                               ProgressionEvent{ProgressionStatus::Complete, "Level1", -1},
                                               ProgressionEvent{ProgressionStatus::Start, "Level1", std::nullopt},
                                               ProgressionEvent{ProgressionStatus::Complete, "Level1", 1},
                                               ProgressionEvent{ProgressionStatus::Start, "Level2", std::nullopt}));
  auto& store = world->Preferences();
  // The fallback of -1 differs from every expected value, so a key that was never written fails
  // the check.
  EXPECT_EQ(store.GetInt("IsTutorialCompleted", -1), 1);
  EXPECT_EQ(store.GetInt("PlayerLevel", -1), 2);
  EXPECT_EQ(store.GetInt("PlayerSoftCurrency", -1), 2 * kWinReward);
  // Values the loop never changed must not appear in the store, not even as defaults.
  EXPECT_FALSE(store.HasKey("PlayerHardCurrency"));
  EXPECT_FALSE(store.HasKey("PlayerNickname"));
  EXPECT_THAT(log->Messages(LogLevel::Error), ::testing::IsEmpty());
}

TEST_F(GameLoopTest, TheBotPressesTheShownPanelsButtonAfterAMoment) {
  auto* bot = Make("Autoplay").AddComponent<AutoplayBot>();
  Frames(1);
  Score(BallColor::Blue, 0);
  Seconds(1.5);
  ASSERT_EQ(UI::Panel().CurrentPanel(), ContentTypes::GameOverPanel);
  // The checks fall 0.4 and 0.6 s after the panel was seen, so the press has to come between them.
  Seconds(0.4);
  EXPECT_EQ(bot->ButtonPresses(), 0) << "a player takes a moment";
  Seconds(0.2);
  EXPECT_EQ(bot->ButtonPresses(), 1);
  EXPECT_FALSE(successButton->Interactable()) << "it pressed the success button, the one shown";
  // Longer than the 2.85 s of the win sequence plus the 0.5 s fade-in, 3.35 s in all, so the next
  // level has started and a stray second press would be counted.
  Seconds(3.5);
  EXPECT_EQ(LevelName(), "first");
  EXPECT_EQ(bot->ButtonPresses(), 1) << "nothing to press while the level plays";
}

TEST_F(GameLoopTest, AHeadlessRunStoppedByItsTimeLimitSaysSo) {
  // Nothing ends this fixture's levels but a scored ball: the limit ends the run first.
  HeadlessRunOptions options;
  options.levels = 2;
  options.maxGameSeconds = 30.0;
  options.autoplay = true;
  // With taps off, the bot does not shoot by itself, so no level can finish and the summary's list
  // stays empty.
  options.autoplayTaps = false;
  const HeadlessRunSummary summary = RunHeadless(*world, options, {});
  EXPECT_TRUE(summary.timedOut);
  EXPECT_TRUE(summary.levels.empty());
  // The tolerance is three frames at 60 a second, as the run can only stop on a frame boundary.
  EXPECT_NEAR(summary.gameSeconds, 30.0, 0.05);
  EXPECT_THAT(FormatSummary(summary), ::testing::EndsWith("(stopped at the time limit)"));
}

TEST(HeadlessRunTest, ATimeLimitOnlyWhenAskedOrWhenNothingElseEndsTheRun) {
  // An input of 0 means that nothing was asked for, and a resulting limit of 0.0 means none. An
  // explicit time wins in both cases; the fallback applies only when neither levels nor time would
  // end the run.
  const struct {
    int levels;
    double maxGameSeconds;
    double limit;
  } cases[] = {
      {200, 0.0, 0.0},  // however long the levels take
      {200, 90.0, 90.0},
      {0, 90.0, 90.0},
      {0, 0.0, kOpenRunSeconds},
  };
  for (const auto& c : cases) {
    HeadlessRunOptions options;
    options.levels = c.levels;
    options.maxGameSeconds = c.maxGameSeconds;
    EXPECT_EQ(RunTimeLimit(options), c.limit) << c.levels << " levels, " << c.maxGameSeconds << " s asked";
  }
}

TEST(HeadlessLinesTest, LevelAndSummaryLinesReadAsDocumented) {
  // The values are positional: level number, tutorial, won, seconds. The two lines use opposite
  // flags, so swapping them would show.
  EXPECT_EQ(FormatLevelLine({3, false, true, 12.5}), "level 3 regular won in 12.50 s");
  EXPECT_EQ(FormatLevelLine({1, true, false, 7.25}), "level 1 tutorial lost in 7.25 s");
  HeadlessRunSummary summary;
  // The entries are left at their defaults: the line takes its level count from the list's size,
  // and the won and lost figures from the fields set below.
  summary.levels.resize(2);
  summary.won = 1;
  summary.lost = 1;
  summary.softCurrency = 10;
  summary.gameSeconds = 30.0;
  summary.wallSeconds = 0.25;
  EXPECT_EQ(FormatSummary(summary), "played 2 levels: 1 won, 1 lost; soft currency 10; 30.00 game seconds in 0.250 wall seconds");
}

}  // namespace
