/*
 * Steps a switch widget and the settings popup through counted frames and checks state, looks,
 * reports and log. The ToggleTest fixture builds one switch from two images and notes each value
 * it reports, so a test compares the whole history at once. A switch movement lasts 0.15 s, nine
 * frames, and the tests look just before and at its end. The popup is tested in two ways: its
 * handlers called directly for each setting, and the popup opened and closed with the fixture's
 * switch inside it.
 */
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "progress/game_settings.h"
#include "ui/settings_popup.h"
#include "ui/toggle_element.h"
#include "ui/ui.h"
#include "ui_test_support.h"

using engine::LogLevel;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Pure green and pure red: from the image's first white to red, the green channel alone tells how
// far the blend has come.
const glm::vec4 kOnColor{0.0f, 1.0f, 0.0f, 1.0f};
const glm::vec4 kOffColor{1.0f, 0.0f, 0.0f, 1.0f};

// One switch with a background and a handle, both children of the switch object. The listener is
// attached once here, so each test gets its reports in `events` without more setup.
class ToggleTest : public UiFixture {
 protected:
  ToggleTest() {
    engine::GameObject& object = Make("Vibration");
    background = &MakeImage("Background", &object.GetTransform());
    handle = &MakeImage("Handle", &object.GetTransform());
    toggle = &AddAuthored<ToggleElement>(object, [&](ToggleElement& t) {
      engine::SetField(t, "_toggleBackground", engine::Ref<engine::Image>(background));
      engine::SetField(t, "_toggleHandle", engine::Ref<engine::Image>(handle));
      engine::SetField(t, "_toggleActiveColor", kOnColor);
      engine::SetField(t, "_toggleDeactiveColor", kOffColor);
    });
    // What the listener sees: the value, and whether the state was already switched.
    toggle->OnToggleValueChanged.AddListener([this](bool value) {
      // The state is read inside the callback. A report sent before the switch would be noted as
      // "off (state not set yet)" and fail the plain "off" the tests expect.
      const bool stateMatches = (toggle->State() == ToggleState::Active) == value;
      events.push_back(std::string(value ? "on" : "off") + (stateMatches ? "" : " (state not set yet)"));
    });
  }

  float HandleX() const { return handle->GetTransform().LocalPosition().x; }

  ToggleElement* toggle = nullptr;
  engine::Image* background = nullptr;
  engine::Image* handle = nullptr;
  // Not emptied within a test, so later expectations list the earlier reports too.
  std::vector<std::string> events;
};

TEST_F(ToggleTest, ClickSwitchesTheStateBeforeReportingAndAnimatesBothParts) {
  EXPECT_EQ(toggle->State(), ToggleState::Active) << "every switch starts on";
  toggle->OnToggleClicked();
  EXPECT_THAT(events, ElementsAre("off"));
  Frames(3);
  // A third of the time: the colour is linear (1/3 of the way from white), the handle uses the
  // default OutQuad (5/9 of the way).
  EXPECT_NEAR(background->Color().g, 1.0f - 1.0f / 3.0f, 1e-4f);
  // The handle starts at 0 and goes to -30. With t = 1/3, OutQuad gives 1 - (2/3)² = 5/9, so x is
  // about -16.7.
  EXPECT_NEAR(HandleX(), -30.0f * 5.0f / 9.0f, 1e-3f);
  // 3 + 6 = 9 frames complete the movement. The end values are compared exactly, because the last
  // frame must land on them and not merely near them.
  Frames(6);
  EXPECT_EQ(background->Color(), kOffColor);
  EXPECT_EQ(HandleX(), -30.0f);
  EXPECT_FALSE(toggle->IsInAnimation());

  toggle->OnToggleClicked();
  Frames(9);
  EXPECT_THAT(events, ElementsAre("off", "on"));
  EXPECT_EQ(background->Color(), kOnColor);
  EXPECT_EQ(HandleX(), 30.0f);
}

TEST_F(ToggleTest, ClicksDuringTheAnimationAreDroppedUntilTheHandleArrives) {
  toggle->OnToggleClicked();
  // A click after each of frames 1 to 8, the last at 8/60 = 0.133 s. Any accepted one would add a
  // second entry to `events`.
  for (int frame = 1; frame <= 8; ++frame) {
    Frames(1);
    toggle->OnToggleClicked();
  }
  EXPECT_THAT(events, ElementsAre("off"));
  EXPECT_EQ(toggle->State(), ToggleState::Deactive);
  Frames(1);  // 0.15 s: the handle is there
  toggle->OnToggleClicked();
  EXPECT_THAT(events, ElementsAre("off", "on"));
}

// Initialize moves the widget as a click does, but without the lock that makes a click wait and
// without calling the listener.
TEST_F(ToggleTest, InitializeShowsTheStateSilentlyAndTakesClicksMeanwhile) {
  toggle->Initialize(false);
  EXPECT_EQ(toggle->State(), ToggleState::Deactive);
  Frames(3);
  EXPECT_FALSE(toggle->IsInAnimation());
  // Three frames in, the movement begun by Initialize still has six to go, so this click overtakes
  // it.
  toggle->OnToggleClicked();  // accepted: turns it back on
  EXPECT_THAT(events, ElementsAre("on"));
  // Far more than the nine frames either movement takes: if the overtaken one still ran, it could
  // leave the widget at the off end.
  Frames(30);
  EXPECT_EQ(HandleX(), 30.0f);
  EXPECT_EQ(background->Color(), kOnColor);

  toggle->Initialize(false);
  Frames(9);
  EXPECT_THAT(events, ElementsAre("on")) << "Initialize never reports";
  EXPECT_EQ(HandleX(), -30.0f);
  EXPECT_EQ(background->Color(), kOffColor);
}

// The lock on clicks must not depend on the handle's own movement, or a switch without a handle
// would take clicks at once or stay locked.
TEST_F(ToggleTest, MissingHandleIsReportedOnceAndTheClickStillWaitsOutItsAnimation) {
  // Empties the reference the fixture has already set.
  engine::SetField(*toggle, "_toggleHandle", engine::Ref<engine::Image>());
  toggle->OnToggleClicked();
  Frames(8);
  toggle->OnToggleClicked();
  EXPECT_THAT(events, ElementsAre("off"));
  Frames(1);
  toggle->OnToggleClicked();
  EXPECT_THAT(events, ElementsAre("off", "on"));
  // The second accepted click has just been made and no frame has run since, so this colour is the
  // end of the first animation.
  EXPECT_EQ(background->Color(), kOffColor) << "the background still animates";
  // Two clicks were accepted, yet the missing field is logged a single time.
  EXPECT_THAT(Errors(), ElementsAre("ToggleElement: the authored field _toggleHandle is not set; that widget is skipped."));
}

// One handler call: the argument, the exact log line it must give and the setting it must change.
struct HandlerCase {
  void (SettingsPopup::*handler)(bool);
  bool value;
  const char* message;
  Setting setting;
};

class SettingsHandlerTest : public UiFixture, public ::testing::WithParamInterface<HandlerCase> {};

// Each handler logs and sets its own setting, saved at once; a change is announced once, and
// setting what is already set announces nothing.
TEST_P(SettingsHandlerTest, HandlerLogsTheNewValueAndSetsItsSetting) {
  const HandlerCase& c = GetParam();
  // All switches start at the opposite of the value, so the first call is a real change and a
  // write to the wrong setting shows. For Effects and true, all start false and Effects alone must
  // end true.
  world->SetSavedSettings(std::make_unique<engine::MemorySettingsStore>(engine::SwitchSettings{!c.value, !c.value, !c.value}));
  std::vector<std::pair<Setting, bool>> changes;
  // The event is static and outlives the test, while the callback refers to a local vector; the
  // scoped subscription ends first.
  const auto sub = GameSettings::Changed.SubscribeScoped([&](Setting s, bool on) { changes.emplace_back(s, on); });
  auto* popup = Make("Settings").AddComponent<SettingsPopup>();
  (popup->*c.handler)(c.value);
  (popup->*c.handler)(c.value);
  // Both calls log, though the second one changes nothing; the single entry in `changes` below
  // shows the difference.
  EXPECT_THAT(log->Messages(LogLevel::Info), ElementsAre(c.message, c.message));
  for (const Setting s : {Setting::Vibration, Setting::Effects, Setting::Music})
    EXPECT_EQ(GameSettings::Get(s), s == c.setting ? c.value : !c.value) << static_cast<int>(s);
  EXPECT_THAT(changes, ElementsAre(std::pair(c.setting, c.value)));
}

// Each handler runs with both values, so one that ignored its argument would fail in one of its
// two cases.
INSTANTIATE_TEST_SUITE_P(
    Settings, SettingsHandlerTest,
    ::testing::Values(HandlerCase{&SettingsPopup::OnVibrationToggleChanged, false, "vibration: False", Setting::Vibration},
                      HandlerCase{&SettingsPopup::OnVibrationToggleChanged, true, "vibration: True", Setting::Vibration},
                      HandlerCase{&SettingsPopup::OnSfxToggleChanged, false, "Sfx: False", Setting::Effects},
                      HandlerCase{&SettingsPopup::OnSfxToggleChanged, true, "Sfx: True", Setting::Effects},
                      HandlerCase{&SettingsPopup::OnMusicToggleChanged, false, "Music: False", Setting::Music},
                      HandlerCase{&SettingsPopup::OnMusicToggleChanged, true, "Music: True", Setting::Music}));

TEST_F(ToggleTest, PopupOpensShowingTheStoredStateSilentlyAndStopsTheGameWhileShown) {
  // The first switch is the vibration one, stored as off, against the fixture's switch that starts
  // on. Opening the popup therefore has to move it visibly.
  world->SetSavedSettings(std::make_unique<engine::MemorySettingsStore>(engine::SwitchSettings{false, true, true}));
  InstallUIController();
  engine::GameObject& popupObject = Make("SettingsPopup");
  // Inactive before the component is added, so the popup starts out closed.
  popupObject.SetActive(false);
  toggle->GetTransform().SetParent(&popupObject.GetTransform());
  auto& popup = AddAuthored<SettingsPopup>(popupObject, [&](SettingsPopup& p) {
    engine::SetField(p, "_vibrationToggle", engine::Ref<ToggleElement>(toggle));
  });
  RegisterPopup(ContentTypes::SettingsPopup, popup);
  // A frame with the popup closed: its mere presence must not stop the game.
  Frames(1);
  EXPECT_FALSE(world->IsPaused());

  UI::Popup().ChangePopup(ContentTypes::SettingsPopup);
  // Checked with no frame in between: the stop takes hold within ChangePopup itself.
  EXPECT_TRUE(world->IsPaused());
  EXPECT_EQ(toggle->State(), ToggleState::Deactive);
  Frames(9);  // on real time: the game's is stopped
  EXPECT_EQ(HandleX(), -30.0f);
  EXPECT_EQ(background->Color(), kOffColor);
  EXPECT_THAT(events, IsEmpty()) << "showing is not changing";
  // The other stored switches must survive the opening as well.
  EXPECT_TRUE(GameSettings::Effects());

  popup.OnCloseButtonClicked();
  EXPECT_FALSE(world->IsPaused());
}

TEST_F(ToggleTest, PopupBoundToItsSwitchLogsClicksAndKeepsTheSwitchesAcrossClosing) {
  InstallUIController();
  engine::GameObject& popupObject = Make("SettingsPopup");
  popupObject.SetActive(false);
  toggle->GetTransform().SetParent(&popupObject.GetTransform());
  auto& popup = AddAuthored<SettingsPopup>(popupObject, [&](SettingsPopup& p) {
    engine::SetField(p, "_vibrationToggle", engine::Ref<ToggleElement>(toggle));
  });
  // Joins the switch to the popup's handler, which the test above leaves out. The fixture's own
  // listener remains attached beside it.
  toggle->OnToggleValueChanged.AddListener([&popup](bool on) { popup.OnVibrationToggleChanged(on); }, &popup);
  RegisterPopup(ContentTypes::SettingsPopup, popup);

  UI::Popup().ChangePopup(ContentTypes::SettingsPopup);
  toggle->OnToggleClicked();
  // The exact list also shows that opening the popup logged nothing at this level.
  EXPECT_THAT(log->Messages(LogLevel::Info), ElementsAre("vibration: False"));
  // Lets the handle arrive before the popup closes; the check after reopening runs no further
  // frame and relies on it.
  Frames(9);
  popup.OnCloseButtonClicked();
  EXPECT_FALSE(popupObject.ActiveSelf());
  UI::Popup().ChangePopup(ContentTypes::SettingsPopup);
  EXPECT_EQ(toggle->State(), ToggleState::Deactive);
  EXPECT_EQ(HandleX(), -30.0f);
  EXPECT_THAT(Errors(), IsEmpty());
}

}  // namespace
