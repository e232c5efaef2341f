/*
 * Steps the tap tutorial frame by frame inside the in-game panel and checks its repeating hand
 * press, press indicator and text pulse. The fixture creates the objects, and Build adds the
 * tutorial afterwards, so a test can first set the saved completion flag or leave out the hand.
 * The UI controller opens the panel on frame 1, which starts the tutorial. From there expected
 * values are counted in frames of 1/60 s, and the tests go on to end the tutorial by a press or
 * restart it by closing and reopening the panel.
 */
#include <set>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "progress/player_data.h"
#include "ui/in_game_panel.h"
#include "ui/settings_popup.h"
#include "ui/tap_tutorial.h"
#include "ui/ui.h"
#include "ui_test_support.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// The tutorial inside the in-game panel, which the UI controller opens on the first frame.
class TapTutorialTest : public UiFixture {
 protected:
  // The panel object is still inactive here, so children added to it stay inactive in the
  // hierarchy until the first frame opens the panel. The container is also switched off by itself,
  // which lets a test tell whether the tutorial turned it on.
  TapTutorialTest() {
    InstallUIController();
    panelObject = &inGame->GetGameObject();
    tapObject = &Make("Tap", &panelObject->GetTransform());
    container = &Make("Container", &tapObject->GetTransform());
    container->SetActive(false);
    hand = &MakeImage("Hand", &container->GetTransform());
    indicator = &MakeImage("PressIndicator", &container->GetTransform());
    text = &MakeText("TapToPlay", &container->GetTransform());
  }

  // Call once per test, before the first frame, so that the tutorial and the panel's reference to
  // it exist when the panel opens. Passing false leaves _handImage unset.
  void Build(bool withHand = true) {
    tap = &AddAuthored<TapTutorial>(*tapObject, [&](TapTutorial& t) {
      engine::SetField(t, "_container", engine::Ref<engine::GameObject>(container));
      if (withHand) engine::SetField(t, "_handImage", engine::Ref<engine::Image>(hand));
      engine::SetField(t, "_pressIndicator", engine::Ref<engine::Image>(indicator));
      engine::SetField(t, "_tutorialText", engine::Ref<engine::Text>(text));
    });
    engine::SetField(*inGame, "_tap", engine::Ref<TapTutorial>(tap));
  }

  // Only queues the input; a frame has to run before the press takes effect.
  void Press() {
    world->Input().QueuePress({540.0f, 960.0f});
    world->Input().QueueRelease();
  }
  // The lookup is by name, so the string must match the one under which the tutorial schedules its
  // repeating press; a mismatch would read as not pressing.
  bool Pressing() const { return world->Invocations().IsInvoking(*tap, "HandPressOneShot"); }
  float HandScale() const { return hand->GetTransform().LocalScale().x; }
  float TextScale() const { return text->GetTransform().LocalScale().x; }

  engine::GameObject* panelObject = nullptr;
  engine::GameObject* tapObject = nullptr;
  engine::GameObject* container = nullptr;
  engine::Image* hand = nullptr;
  engine::Image* indicator = nullptr;
  engine::Text* text = nullptr;
  TapTutorial* tap = nullptr;
};

TEST_F(TapTutorialTest, HandPressesAtOnceThenEveryPointFourSecondsWithTheIndicatorAtTheBottom) {
  Build();
  Frames(1);  // the panel opens; the first press is due at once
  EXPECT_TRUE(container->ActiveSelf());
  EXPECT_TRUE(Pressing());
  std::set<std::uint64_t> indicatorFrames;
  std::vector<float> handAt;
  std::vector<float> textAt;
  // Covers frames 2 to 61. The press of frame 1 reaches 0.2 s on frame 1 + 12 = 13 and 0.3 s on
  // frame 1 + 18 = 19, which gives 13 to 18. The press of frame 49 shows its indicator on frame
  // 61, the last one sampled.
  for (int i = 0; i < 60; ++i) {
    Frames(1);
    if (indicator->GetGameObject().ActiveSelf()) indicatorFrames.insert(Frame());
    handAt.push_back(HandScale());
    textAt.push_back(TextScale());
  }
  // Presses begin on frames 1, 25 and 49; each shows the indicator from 0.2 s to 0.3 s in.
  EXPECT_EQ(indicatorFrames, (std::set<std::uint64_t>{13, 14, 15, 16, 17, 18, 37, 38, 39, 40, 41, 42, 61}));
  // The first sample belongs to frame 2, hence the offset: frame 13 is element 11. Valid for
  // frames 2 to 61; a smaller number would wrap round to a huge index.
  const auto at = [](const std::vector<float>& v, int frame) { return v[static_cast<std::size_t>(frame - 2)]; };
  EXPECT_NEAR(at(handAt, 13), 0.7f, 1e-3f) << "down at 0.2 s";
  EXPECT_NEAR(at(handAt, 25), 1.0f, 1e-5f) << "back up at 0.4 s";
  EXPECT_NEAR(at(handAt, 37), 0.7f, 1e-3f);
  EXPECT_NEAR(at(textAt, 31), 0.9f, 1e-3f) << "the text pulse: 1 to 0.9 in 0.5 s and back";
  EXPECT_NEAR(at(textAt, 61), 1.0f, 1e-3f);
  EXPECT_THAT(Errors(), IsEmpty());
}

class FirstPressTest : public TapTutorialTest, public ::testing::WithParamInterface<bool> {};

TEST_P(FirstPressTest, FirstPressRetiresTheTutorialForGood) {
  const bool completed = GetParam();
  // Must precede the first frame, because the tutorial decides whether to show itself when the
  // panel opens.
  PlayerData::IsTutorialCompleted(completed);
  Build();
  Frames(20);
  EXPECT_EQ(container->ActiveSelf(), !completed);
  EXPECT_EQ(Pressing(), !completed);
  EXPECT_EQ(TextScale() != 1.0f, !completed) << "the text pulses only when shown";

  Press();
  Frames(1);
  // Holds for both parameters: the press switches off the whole tap object, even when the
  // container was never shown.
  EXPECT_FALSE(tapObject->ActiveSelf());
  EXPECT_FALSE(Pressing());
  const float frozen = TextScale();
  Frames(30);
  EXPECT_EQ(TextScale(), frozen) << "the pulse has stopped";

  // The next opening of the panel does not bring it back.
  panelObject->SetActive(false);
  panelObject->SetActive(true);
  // The panel is active again at this point, so being inactive in the hierarchy comes from the tap
  // object itself and not from its parent.
  EXPECT_FALSE(tapObject->ActiveInHierarchy());
  EXPECT_FALSE(Pressing());
}

INSTANTIATE_TEST_SUITE_P(TutorialFlag, FirstPressTest, ::testing::Values(false, true),
                         [](const auto& paramInfo) { return paramInfo.param ? "completed" : "notCompleted"; });

TEST_F(TapTutorialTest, ClosingThePanelStopsItAndTheNextOpeningStartsAfresh) {
  Build();
  Frames(12);  // frame 12: the first press is at its lowest next frame
  panelObject->SetActive(false);
  EXPECT_FALSE(Pressing());
  const float frozen = TextScale();
  EXPECT_LT(frozen, 1.0f);
  Frames(1);
  // ActiveSelf is needed because the closed panel makes everything below it inactive in the
  // hierarchy. Closing cancels the repeating press and the pulse, but the indicator's delayed
  // action, due on frame 13, still runs.
  EXPECT_TRUE(indicator->GetGameObject().ActiveSelf()) << "the pending action still lands, unseen";
  Frames(1);
  EXPECT_EQ(TextScale(), frozen);

  panelObject->SetActive(true);
  // Reopening has to undo that late change: without a reset the indicator would be showing at the
  // start of the new press.
  EXPECT_FALSE(indicator->GetGameObject().ActiveSelf());
  EXPECT_EQ(TextScale(), 1.0f);
  EXPECT_EQ(HandScale(), 1.0f);
  EXPECT_TRUE(Pressing());
  Frames(30);
  EXPECT_NEAR(TextScale(), 0.9f, 1e-3f) << "the pulse starts again from 1";
}

TEST_F(TapTutorialTest, MissingHandIsReportedOnceAndTheRestStillRuns) {
  Build(false);
  // Presses begin on frames 1, 25 and 49, so three of them meet the missing hand while one error
  // is expected. Frame 60 is one short of the pulse's return to 1, so the text is still slightly
  // below full size.
  Frames(60);
  EXPECT_TRUE(container->ActiveSelf());
  EXPECT_LT(TextScale(), 1.0f);
  EXPECT_THAT(Errors(), ElementsAre("TapTutorial: the authored field _handImage is not set; that widget is skipped."));
}

TEST_F(TapTutorialTest, SettingsButtonOpensThePopupOverThePanel) {
  Build();
  engine::GameObject& popupObject = Make("SettingsPopup");
  popupObject.SetActive(false);
  RegisterPopup(ContentTypes::SettingsPopup, *popupObject.AddComponent<SettingsPopup>());
  // Opens the in-game panel, so that the later checks can show the popup being tracked separately
  // and leaving the current panel as it was.
  Frames(1);
  inGame->OnSettingsButtonClicked();
  EXPECT_TRUE(popupObject.ActiveSelf());
  EXPECT_EQ(UI::Popup().CurrentPopup(), ContentTypes::SettingsPopup);
  EXPECT_TRUE(panelObject->ActiveSelf());
  EXPECT_EQ(UI::Panel().CurrentPanel(), ContentTypes::InGamePanel);
}

}  // namespace
