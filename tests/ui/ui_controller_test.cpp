/*
 * Follows the UI controller through the change of level, with panels and a cover image built by
 * the fixture. A level request starts the cover's fade in; when it is full, CrossFadeInitiated is
 * raised and the in-game panel returns; LevelPrepared then starts the fade out. The tests play the
 * scene controller's part by raising its static events themselves. Each fade takes 0.5 s, 30
 * frames, so most tests look at frame 29 and again at frame 30. One frame has to run first, since
 * that is when the controller subscribes.
 */
#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "flow/base_scene_controller.h"
#include "ui/game_over_panel.h"
#include "ui/ui.h"
#include "ui/ui_controller.h"
#include "ui_test_support.h"

using engine::LogLevel;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Notes the arguments of each opening, and what the UI controller had subscribed by then.
class ProbeContent final : public BaseContent {
 public:
  // One entry for each opening, so its size is also the number of openings.
  std::vector<bool> fades;
  // -1 tells a panel that was not opened from one opened with no subscribers.
  int requestSubscribersAtOpen = -1;
  int preparedSubscribersAtOpen = -1;

  void Open(const UiArgsPtr& uiArgs) override {
    // Reads through the pointer, so whoever opens this panel must pass arguments.
    fades.push_back(uiArgs->UseFadeTransition);
    requestSubscribersAtOpen = BaseSceneController::LevelChangeRequested.SubscriberCount();
    preparedSubscribersAtOpen = BaseSceneController::LevelPrepared.SubscriberCount();
  }
  void Close() override {}
};

// A probe stands in as the in-game panel and a real GameOverPanel shows wins and losses, so both
// the opening arguments and the visible result can be checked.
class UIControllerTest : public UiFixture {
 protected:
  UIControllerTest() {
    engine::GameObject& probeObject = Make("Probe");
    // Both panels start inactive, so that a later active state comes from the controller's work.
    probeObject.SetActive(false);
    probe = probeObject.AddComponent<ProbeContent>();
    engine::GameObject& gameOverObject = Make("GameOver");
    gameOverObject.SetActive(false);
    successGroup = &Make("Success", &gameOverObject.GetTransform());
    failedGroup = &Make("Failed", &gameOverObject.GetTransform());
    gameOver = &AddAuthored<GameOverPanel>(gameOverObject, [&](GameOverPanel& p) {
      engine::SetField(p, "_successParent", engine::Ref<engine::Transform>(&successGroup->GetTransform()));
      engine::SetField(p, "_failedParent", engine::Ref<engine::Transform>(&failedGroup->GetTransform()));
      engine::SetField(p, "_successButton",
                       engine::Ref<engine::Button>(Make("Button", &gameOverObject.GetTransform()).AddComponent<engine::Button>()));
      engine::SetField(p, "_rewardAmountText", engine::Ref<engine::Text>(&MakeText("Reward", &gameOverObject.GetTransform())));
    });
    InstallGameController(10);
    ui = &InstallUIController();
    // 0.5 s is 30 frames, and half of it a whole 15, which lets the tests check the midpoint
    // exactly.
    ui->CrossfadeImageFadeTime = 0.5f;
    ui->CrossfadeEaseType = engine::Ease::Linear;  // told apart from the default OutQuad
    // Registered before any frame runs, because the controller opens the in-game panel on its
    // first one.
    RegisterPanel(ContentTypes::InGamePanel, *probe);
    RegisterPanel(ContentTypes::GameOverPanel, *gameOver);
  }

  UIController* ui = nullptr;
  ProbeContent* probe = nullptr;
  GameOverPanel* gameOver = nullptr;
  engine::GameObject* successGroup = nullptr;
  engine::GameObject* failedGroup = nullptr;
};

TEST_F(UIControllerTest, FirstFrameSubscribesThenOpensTheInGamePanelWithoutFade) {
  EXPECT_EQ(UI::Panel().CurrentPanel(), ContentTypes::None) << "nothing before the first frame";
  Frames(1);
  EXPECT_THAT(probe->fades, ElementsAre(false));
  // Counted inside Open: one subscriber on each event means the controller was listening before
  // the panel appeared, so a panel that raises an event while opening would be heard.
  EXPECT_EQ(probe->requestSubscribersAtOpen, 1);
  EXPECT_EQ(probe->preparedSubscribersAtOpen, 1);
  EXPECT_EQ(UI::Panel().CurrentPanel(), ContentTypes::InGamePanel);
  EXPECT_TRUE(probe->GetGameObject().ActiveSelf());
  Frames(5);
  EXPECT_EQ(probe->fades.size(), 1u) << "only the first frame";
  EXPECT_THAT(Errors(), IsEmpty());
}

TEST_F(UIControllerTest, LevelRequestFadesInAndRaisesTheCoverBeforeTheInGamePanelReturns) {
  Frames(1);
  // Moves away from the in-game panel first; opening the panel that is already current is refused,
  // and its return could not be seen.
  ui->OnLevelCompleted();
  ASSERT_EQ(UI::Panel().CurrentPanel(), ContentTypes::GameOverPanel);
  std::vector<std::string> seen;
  UIController::CrossFadeInitiated.Subscribe([&] {
    // Notes alpha and panel at the very moment of the event, since both may have changed by the
    // time the test looks again.
    seen.push_back("cover alpha " + std::to_string(crossfade->Alpha()) + " panel " +
                   std::to_string(static_cast<int>(UI::Panel().CurrentPanel())));
  });

  BaseSceneController::LevelChangeRequested.Raise();
  EXPECT_THAT(log->Messages(LogLevel::Info), ElementsAre("Level Requested"));
  EXPECT_TRUE(crossfade->GetGameObject().ActiveSelf());
  EXPECT_THAT(seen, IsEmpty()) << "never within the request";
  // 15 of 30 frames: linear gives 0.5, where OutQuad would give 0.75.
  Frames(15);
  EXPECT_NEAR(crossfade->Alpha(), 0.5f, 1e-4f) << "linear, as authored";
  // Frame 29, the last one before the cover is full.
  Frames(14);
  EXPECT_THAT(seen, IsEmpty());
  Frames(1);
  EXPECT_THAT(seen, ElementsAre("cover alpha 1.000000 panel 104"));
  EXPECT_EQ(UI::Panel().CurrentPanel(), ContentTypes::InGamePanel);
  // One opening from the first frame and one from the return. The panel itself is told not to
  // fade, as the cover does that work.
  EXPECT_THAT(probe->fades, ElementsAre(false, false));
}

TEST_F(UIControllerTest, WithNothingSubscribedTheInGamePanelStillOpensAndTheCoverStays) {
  Frames(1);
  ui->OnLevelFailed();
  BaseSceneController::LevelChangeRequested.Raise();
  Frames(30);
  EXPECT_EQ(UI::Panel().CurrentPanel(), ContentTypes::InGamePanel);
  // Twice the fade time again. Without LevelPrepared nothing lifts the cover, so an unanswered
  // request leaves the screen covered.
  Frames(60);
  EXPECT_EQ(crossfade->Alpha(), 1.0f);
  EXPECT_TRUE(crossfade->GetGameObject().ActiveSelf());
}

TEST_F(UIControllerTest, LevelPreparedFadesOutFromThePresentAlphaWithTheDefaultCurveAndHides) {
  Frames(1);
  crossfade->GetGameObject().SetActive(true);
  // A start below 1 tells a fade from the present alpha from one that jumps to full first: at half
  // time 0.8 × 1/4 = 0.2, against 0.25 from 1. The authored linear curve would give 0.4.
  crossfade->SetAlpha(0.8f);
  BaseSceneController::LevelPrepared.Raise();
  Frames(15);
  // OutQuad at half time has covered three quarters of the way.
  EXPECT_NEAR(crossfade->Alpha(), 0.2f, 1e-4f);
  // The image is hidden on the frame that ends the fade, not earlier, so it is still active at
  // frame 29.
  Frames(14);
  EXPECT_TRUE(crossfade->GetGameObject().ActiveSelf());
  Frames(1);
  EXPECT_EQ(crossfade->Alpha(), 0.0f);
  EXPECT_FALSE(crossfade->GetGameObject().ActiveSelf());
}

TEST_F(UIControllerTest, WholeHandOverCoversStartsTheLevelAndUncovers) {
  Frames(1);
  ui->OnLevelCompleted();
  // The scene controller's part: start the next level as soon as the screen is covered.
  UIController::CrossFadeInitiated.Subscribe([] { BaseSceneController::LevelPrepared.Raise(); });
  BaseSceneController::LevelChangeRequested.Raise();
  // On the 30th frame LevelPrepared is raised from within CrossFadeInitiated, so the fade out
  // begins while the fade in is still finishing. Alpha is 1 here because the new fade takes its
  // first step on the next frame.
  Frames(30);
  EXPECT_EQ(UI::Panel().CurrentPanel(), ContentTypes::InGamePanel);
  EXPECT_EQ(crossfade->Alpha(), 1.0f);
  Frames(30);
  EXPECT_EQ(crossfade->Alpha(), 0.0f);
  EXPECT_FALSE(crossfade->GetGameObject().ActiveSelf());
}

// On game time, 30 frames at a scale of 0.25 would count as 7.5 and leave alpha at 0.25; paused,
// it would stay at 0.
TEST_F(UIControllerTest, TheCrossfadeRunsOnRealTimeWhateverGameTimeDoes) {
  // The settings popup may stop the game, or slow motion stretch it, while the cover moves.
  const struct {
    const char* what;
    bool paused;
    float timeScale;
  } cases[] = {{"paused", true, 1.0f}, {"slowed", false, 0.25f}};
  Frames(1);
  for (const auto& c : cases) {
    world->SetPaused(c.paused);
    world->SetTimeScale(c.timeScale);
    UIController::CrossFadeInitiated.Subscribe([] { BaseSceneController::LevelPrepared.Raise(); });
    // The in-game panel is already current here; the cover must come and lift all the same.
    BaseSceneController::LevelChangeRequested.Raise();
    Frames(30);
    EXPECT_EQ(crossfade->Alpha(), 1.0f) << c.what;
    Frames(30);
    EXPECT_EQ(crossfade->Alpha(), 0.0f) << c.what;
    EXPECT_FALSE(crossfade->GetGameObject().ActiveSelf()) << c.what;
    // The event is static and the loop subscribes each time round, so without this the second case
    // would raise LevelPrepared twice for one cover.
    UIController::CrossFadeInitiated.Clear();
  }
}

TEST_F(UIControllerTest, DeactivationRemovesTheSubscriptionsForGood) {
  Frames(1);
  ui->GetGameObject().SetActive(false);
  EXPECT_EQ(BaseSceneController::LevelChangeRequested.SubscriberCount(), 0);
  EXPECT_EQ(BaseSceneController::LevelPrepared.SubscriberCount(), 0);
  // Coming back does not subscribe again, even with two frames to do so. The request below then
  // neither logs nor shows the cover.
  ui->GetGameObject().SetActive(true);
  Frames(2);
  BaseSceneController::LevelChangeRequested.Raise();
  EXPECT_FALSE(log->Contains(LogLevel::Info, "Level Requested"));
  EXPECT_FALSE(crossfade->GetGameObject().ActiveSelf());
}

TEST_F(UIControllerTest, GameOverShortcutsOpenTheGameOverPanelAsAWinOrALoss) {
  Frames(1);
  for (bool won : {true, false}) {
    // Returns to the in-game panel so that the second round really opens the game over panel
    // again; on the first round it is current already.
    UI::Panel().ChangePanel(ContentTypes::InGamePanel);
    if (won)
      ui->OnLevelCompleted();
    else
      ui->OnLevelFailed();
    EXPECT_EQ(UI::Panel().CurrentPanel(), ContentTypes::GameOverPanel);
    EXPECT_EQ(successGroup->ActiveSelf(), won);
    EXPECT_EQ(failedGroup->ActiveSelf(), !won);
    EXPECT_FALSE(crossfade->GetGameObject().ActiveSelf()) << "no crossfade";
  }
  // Drops the messages of the loop, so the exact list below holds just the refusal.
  log->Clear();
  // The loop ended on a loss. A win reported now meets the game over panel already open, and the
  // refused opening must not switch its groups.
  ui->OnLevelCompleted();
  EXPECT_THAT(log->Messages(), ElementsAre("Trying to open same panel"));
  EXPECT_FALSE(successGroup->ActiveSelf()) << "the current panel keeps its result";
}

TEST_F(UIControllerTest, MissingCrossfadeImageIsReportedOnceAndTheHandOverKeepsItsTiming) {
  // Emptied before the first frame, so neither fade has an image to work on.
  engine::SetField(*ui, "CrossfadeImage", engine::Ref<engine::Image>());
  Frames(1);
  ui->OnLevelCompleted();
  int covers = 0;
  UIController::CrossFadeInitiated.Subscribe([&] { ++covers; });
  BaseSceneController::LevelChangeRequested.Raise();
  EXPECT_EQ(covers, 0);
  // The same 29 and 1 as with an image: the hand-over is timed by the fade's length and not by the
  // image's progress.
  Frames(29);
  EXPECT_EQ(covers, 0);
  Frames(1);
  EXPECT_EQ(covers, 1);
  EXPECT_EQ(UI::Panel().CurrentPanel(), ContentTypes::InGamePanel);
  BaseSceneController::LevelPrepared.Raise();
  // The fade out lacks the image as well, yet the log holds one report for both fades.
  Frames(30);
  EXPECT_THAT(Errors(), ElementsAre("UIController: the authored field CrossfadeImage is not set; that widget is skipped."));
}

TEST_F(UIControllerTest, CrossfadeImageDestroyedMidFadeStillCoversOnTime) {
  Frames(1);
  ui->OnLevelCompleted();
  int covers = 0;
  UIController::CrossFadeInitiated.Subscribe([&] { ++covers; });
  BaseSceneController::LevelChangeRequested.Raise();
  Frames(10);
  // Destroyed after 10 of 30 frames, while the fade is using it. 10 + 19 = 29 frames must still
  // pass without a cover, and the next one brings it.
  engine::Destroy(crossfade->GetGameObject());
  Frames(19);
  EXPECT_EQ(covers, 0);
  Frames(1);
  EXPECT_EQ(covers, 1) << "the hand-over goes on without the image";
  EXPECT_EQ(UI::Panel().CurrentPanel(), ContentTypes::InGamePanel);
}

}  // namespace

TEST_F(UIControllerTest, TheCoverTakesPressesWhileItComesAndCoversButNotWhileItLifts) {
  crossfade->SetRaycastTarget(true);  // as the content makes it
  crossfade->GetGameObject().SetActive(true);
  crossfade->SetAlpha(1.0f);
  Frames(1);
  // The first level is prepared under the cover the game starts with: a tap as it fades counts.
  BaseSceneController::LevelPrepared.Raise();
  // 5 of 30 frames: the image is still active and partly opaque, but presses already go through to
  // the level.
  Frames(5);
  EXPECT_TRUE(crossfade->GetGameObject().ActiveSelf());
  EXPECT_FALSE(crossfade->RaycastTarget());

  UIController::CrossFadeInitiated.Subscribe([] { BaseSceneController::LevelPrepared.Raise(); });
  // The request comes while the cover is still lifting, so presses have to be taken again at once
  // and not when the cover is full.
  BaseSceneController::LevelChangeRequested.Raise();
  Frames(5);
  EXPECT_TRUE(crossfade->RaycastTarget()) << "a second tap of a double tap hits the coming cover";
  // 5 + 26 = 31 frames, one past the full cover, where the subscriber above has already started
  // the fade out.
  Frames(26);
  EXPECT_FALSE(crossfade->RaycastTarget()) << "covered, the next level started and the cover lifts";
}

// The flag stays as the fixture made it, unlike in the test above: the controller may switch
// presses off and back on, but must not turn them on for an image that did not take them.
TEST_F(UIControllerTest, ACoverTheContentMadeToLetPressesThroughNeverTakesThem) {
  Frames(1);
  BaseSceneController::LevelChangeRequested.Raise();
  Frames(5);
  EXPECT_FALSE(crossfade->RaycastTarget());
}
