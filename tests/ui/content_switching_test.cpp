/*
 * Checks in which order the panel and popup switchers open, show, close and hide contents, and
 * what they log and raise. The fixture registers recording contents under the real keys; each call
 * they receive lands in one list through a global pointer, and each ContentChanged event in
 * another. Tests drive UI::Panel() and UI::Popup() and compare both lists, clearing them after the
 * preparing steps so that only the action under test counts. The last fixture puts the real
 * game-over panel in place of its recorder.
 */
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "ui/game_over_panel.h"
#include "ui/ui.h"
#include "ui/ui_controller.h"
#include "ui_test_support.h"

using engine::LogLevel;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Points at the running fixture's `calls` and is null outside a test. The fixture's destructor
// resets it before that vector dies, so a content disabled later in the teardown writes nowhere.
std::vector<std::string>* g_calls = nullptr;

// A content that notes what the switcher does to it: "open:<name>:<fade|nofade>", "close:<name>",
// and its object's activation as "show:<name>" / "hide:<name>".
class RecordingContent final : public BaseContent {
 public:
  std::string name;
  UiArgsPtr lastArgs;
  bool activeAtOpen = false;

  void Open(const UiArgsPtr& uiArgs) override {
    lastArgs = uiArgs;
    // Sampled during the call, because the switcher shows the object right afterwards and a later
    // look could not tell the order.
    activeAtOpen = GetGameObject().ActiveSelf();
    // Null arguments are noted as "nofade", so a "fade" entry also proves that arguments arrived.
    Note("open:" + name + (uiArgs && uiArgs->UseFadeTransition ? ":fade" : ":nofade"));
  }
  void Close() override { Note("close:" + name); }

 protected:
  void OnEnable() override { Note("show:" + name); }
  void OnDisable() override { Note("hide:" + name); }

 private:
  static void Note(std::string call) {
    if (g_calls) g_calls->push_back(std::move(call));
  }
};

class ContentSwitchingTest : public UiFixture {
 protected:
  ContentSwitchingTest() {
    inGameContent = &Content("InGame");
    gameOverContent = &Content("GameOver");
    settings = &Content("Settings");
    RegisterPanel(ContentTypes::InGamePanel, *inGameContent);
    RegisterPanel(ContentTypes::GameOverPanel, *gameOverContent);
    RegisterPopup(ContentTypes::SettingsPopup, *settings);
    UI::ContentChanged.Subscribe([this](ContentTypes type) { changes.push_back(type); });
    // Set last, so nothing that happens while the contents are built and registered gets into the
    // list.
    g_calls = &calls;
  }
  ~ContentSwitchingTest() override { g_calls = nullptr; }

  // Authored hidden, as every content is until the switcher shows it.
  RecordingContent& Content(const char* name) {
    engine::GameObject& object = Make(name);
    // Deactivated before the component is added, so the content starts out hidden and its first
    // "show" comes from the switcher.
    object.SetActive(false);
    auto* content = object.AddComponent<RecordingContent>();
    content->name = name;
    return *content;
  }

  RecordingContent* inGameContent = nullptr;
  RecordingContent* gameOverContent = nullptr;
  RecordingContent* settings = nullptr;
  std::vector<std::string> calls;
  std::vector<ContentTypes> changes;
};

TEST_F(ContentSwitchingTest, FirstChangeOnlyOpensAndShowsWithAFadeWhenNoArgumentsAreGiven) {
  UI::Panel().ChangePanel(ContentTypes::InGamePanel);
  // No arguments were passed, yet the content sees a fade: the switcher supplies a UiArgs of its
  // own. There is no close or hide, since no panel was open before.
  EXPECT_THAT(calls, ElementsAre("open:InGame:fade", "show:InGame"));
  EXPECT_FALSE(inGameContent->activeAtOpen) << "opened before it is shown";
  ASSERT_NE(inGameContent->lastArgs, nullptr);
  EXPECT_EQ(dynamic_cast<const GameOverArgs*>(inGameContent->lastArgs.get()), nullptr) << "a plain UiArgs";
  EXPECT_EQ(UI::Panel().CurrentPanel(), ContentTypes::InGamePanel);
  EXPECT_THAT(changes, ElementsAre(ContentTypes::InGamePanel));
  EXPECT_THAT(log->Messages(), IsEmpty());
}

TEST_F(ContentSwitchingTest, NewPanelOpensAndShowsBeforeTheOldClosesAndHidesAndThePopupStays) {
  UI::Panel().ChangePanel(ContentTypes::InGamePanel, std::make_shared<UiArgs>(false));
  UI::Popup().ChangePopup(ContentTypes::SettingsPopup);
  calls.clear();
  changes.clear();
  bool switchedWhenRaised = false;
  // The state is read inside the handler, because after ChangePanel returns it would look the same
  // whether the event came before or after the switch.
  UI::ContentChanged.Subscribe([&](ContentTypes) {
    switchedWhenRaised = UI::Panel().CurrentPanel() == ContentTypes::GameOverPanel &&
                         !inGameContent->GetGameObject().ActiveSelf();
  });

  // This false is not the fade flag: the call expected below still says "fade".
  const auto args = std::make_shared<GameOverArgs>(false);
  UI::Panel().ChangePanel(ContentTypes::GameOverPanel, args);
  // The new panel is shown before the old one is hidden, so at no point are both hidden.
  EXPECT_THAT(calls, ElementsAre("open:GameOver:fade", "show:GameOver", "close:InGame", "hide:InGame"));
  EXPECT_EQ(gameOverContent->lastArgs, args) << "the caller's arguments are handed on";
  EXPECT_THAT(changes, ElementsAre(ContentTypes::GameOverPanel));
  EXPECT_TRUE(switchedWhenRaised) << "raised once the switch is complete";
  EXPECT_TRUE(settings->GetGameObject().ActiveSelf()) << "a panel change leaves the popup alone";
}

// One refused request. `before` brings the switchers into the starting state and may be null when
// a fresh fixture will do; `message` must match the logged text exactly.
struct RefusalCase {
  const char* what;
  std::function<void()> before;
  std::function<void()> action;
  LogLevel level;
  const char* message;
};

class ContentRefusalTest : public ContentSwitchingTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(ContentRefusalTest, RefusalLogsItsMessageAndChangesNothing) {
  const RefusalCase& c = GetParam();
  if (c.before) c.before();
  // The snapshot is taken after `before` has run, and the lists and log are emptied, so whatever
  // differs below was caused by the action alone.
  const ContentTypes panelBefore = UI::Panel().CurrentPanel();
  const ContentTypes popupBefore = UI::Popup().CurrentPopup();
  const bool inGameShown = inGameContent->GetGameObject().ActiveSelf();
  calls.clear();
  changes.clear();
  log->Clear();

  c.action();

  EXPECT_THAT(log->Messages(c.level), ElementsAre(c.message));
  // Counts entries of every level, so the refusal may not log anything besides the expected
  // message.
  EXPECT_EQ(log->Entries().size(), 1u);
  EXPECT_THAT(calls, IsEmpty()) << "nothing opened, closed, shown or hidden";
  EXPECT_THAT(changes, IsEmpty());
  EXPECT_EQ(UI::Panel().CurrentPanel(), panelBefore);
  EXPECT_EQ(UI::Popup().CurrentPopup(), popupBefore);
  EXPECT_EQ(inGameContent->GetGameObject().ActiveSelf(), inGameShown);
}

// Serves as preparation and, in the "same panel" case, as the action too: its second call is the
// one refused, at Info and not Error.
void OpenInGame() { UI::Panel().ChangePanel(ContentTypes::InGamePanel); }

// Panels and popups are looked up separately: SettingsPopup is registered, but asking the panel
// switcher for it fails. Tests are named by index because gtest allows no spaces in names, and the
// labels have them.
INSTANTIATE_TEST_SUITE_P(
    Switchers, ContentRefusalTest,
    ::testing::Values(
        RefusalCase{"panel key missing", OpenInGame, [] { UI::Panel().ChangePanel(ContentTypes::MainMenuPanel); },
                    LogLevel::Error, "This key has no corresponding panel."},
        RefusalCase{"panel key missing before any panel", nullptr,
                    [] { UI::Panel().ChangePanel(ContentTypes::MainMenuPanel); }, LogLevel::Error,
                    "This key has no corresponding panel."},
        RefusalCase{"same panel", OpenInGame, OpenInGame, LogLevel::Info, "Trying to open same panel"},
        RefusalCase{"popup key missing", nullptr, [] { UI::Popup().ChangePopup(ContentTypes::None); },
                    LogLevel::Error, "This key has no corresponding popup."},
        RefusalCase{"a popup key is no panel key", OpenInGame,
                    [] { UI::Panel().ChangePanel(ContentTypes::SettingsPopup); }, LogLevel::Error,
                    "This key has no corresponding panel."},
        RefusalCase{"close with no popup", nullptr, [] { UI::Popup().Close(); }, LogLevel::Error,
                    "Trying to close non-existent popup."}),
    [](const auto& paramInfo) { return "case" + std::to_string(paramInfo.index); });

TEST_F(ContentSwitchingTest, PopupIsOnlyShownAndHiddenAndShownAgainWhenAlreadyRecorded) {
  // Starts as true, so the false expected below can only come from the handler. Popups differ here
  // from panels, whose event follows the completed switch.
  bool shownWhenRaised = true;
  UI::ContentChanged.Subscribe([&](ContentTypes) { shownWhenRaised = settings->GetGameObject().ActiveSelf(); });
  UI::Popup().ChangePopup(ContentTypes::SettingsPopup);
  EXPECT_THAT(calls, ElementsAre("show:Settings")) << "neither Open nor Close";
  EXPECT_FALSE(shownWhenRaised) << "raised before the popup is shown";
  calls.clear();
  changes.clear();

  UI::Popup().ChangePopup(ContentTypes::SettingsPopup);
  // Asking for the recorded popup again is not refused, as it would be for a panel: it is hidden,
  // shown again, and the event is raised once more.
  EXPECT_THAT(calls, ElementsAre("hide:Settings", "show:Settings"));
  EXPECT_THAT(changes, ElementsAre(ContentTypes::SettingsPopup));
  EXPECT_EQ(UI::Popup().CurrentPopup(), ContentTypes::SettingsPopup);
}

TEST_F(ContentSwitchingTest, CloseHidesTheRecordedPopupEveryTimeAndKeepsTheRecord) {
  UI::Popup().ChangePopup(ContentTypes::SettingsPopup);
  changes.clear();
  UI::Popup().Close();
  EXPECT_FALSE(settings->GetGameObject().ActiveSelf());
  // Close leaves the record in place, which is why later calls to Close still find a popup to hide
  // and log no error.
  EXPECT_EQ(UI::Popup().CurrentPopup(), ContentTypes::SettingsPopup);

  settings->GetGameObject().SetActive(true);  // shown by other means
  UI::Popup().Close();
  EXPECT_FALSE(settings->GetGameObject().ActiveSelf()) << "the second close hides it again";
  // Closing a popup that is already hidden is accepted silently: neither an event nor a log entry
  // follows.
  UI::Popup().Close();
  EXPECT_THAT(changes, IsEmpty());
  EXPECT_THAT(log->Messages(), IsEmpty());

  calls.clear();
  UI::Popup().ChangePopup(ContentTypes::SettingsPopup);
  EXPECT_THAT(calls, ElementsAre("show:Settings")) << "hiding a hidden popup changes nothing";
}

TEST_F(ContentSwitchingTest, DestroyedContentCountsAsMissing) {
  UI::Panel().ChangePanel(ContentTypes::InGamePanel);
  engine::Destroy(inGameContent->GetGameObject());
  // Gives the engine a frame to carry out the destruction; `inGameContent` must not be used from
  // here on.
  Frames(1);
  // InGamePanel was also the last panel opened, yet the error is about the missing key and not
  // "Trying to open same panel": a dead content is noticed before the repeat is.
  UI::Panel().ChangePanel(ContentTypes::InGamePanel);
  EXPECT_THAT(Errors(), ElementsAre("This key has no corresponding panel."));
  // The current panel is gone: the next one still opens, with nothing left to close.
  calls.clear();
  UI::Panel().ChangePanel(ContentTypes::GameOverPanel, std::make_shared<GameOverArgs>(true));
  EXPECT_THAT(calls, ElementsAre("open:GameOver:fade", "show:GameOver"));
  EXPECT_EQ(UI::Panel().CurrentPanel(), ContentTypes::GameOverPanel);
}

// The real game-over panel refuses anything but GameOverArgs; the switcher reports that and
// leaves everything as it was.
class GameOverRefusalTest : public ContentSwitchingTest {
 protected:
  // Runs after the base constructor, so registering under GameOverPanel again replaces the
  // recording content. The success object starts inactive and the button not interactable, so that
  // any touch by the panel shows. InGame is opened first to give the refusals a current panel to
  // preserve.
  GameOverRefusalTest() {
    engine::GameObject& object = Make("RealGameOver");
    object.SetActive(false);
    success = &Make("Success", &object.GetTransform());
    success->SetActive(false);
    button = Make("Button", &object.GetTransform()).AddComponent<engine::Button>();
    button->SetInteractable(false);
    panel = &AddAuthored<GameOverPanel>(object, [&](GameOverPanel& p) {
      engine::SetField(p, "_successParent", engine::Ref<engine::Transform>(&success->GetTransform()));
      engine::SetField(p, "_successButton", engine::Ref<engine::Button>(button));
    });
    RegisterPanel(ContentTypes::GameOverPanel, *panel);
    UI::Panel().ChangePanel(ContentTypes::InGamePanel);
    calls.clear();
    changes.clear();
  }

  GameOverPanel* panel = nullptr;
  engine::GameObject* success = nullptr;
  engine::Button* button = nullptr;
};

TEST_F(GameOverRefusalTest, OpeningWithoutGameOverArgsLeavesEverythingAsItWas) {
  // Two ways to be wrong: no arguments at all, and arguments of the base type. The log is cleared
  // on each pass, so exactly one error is expected for each.
  for (UiArgsPtr args : {UiArgsPtr(), UiArgsPtr(std::make_shared<UiArgs>(true))}) {
    log->Clear();
    UI::Panel().ChangePanel(ContentTypes::GameOverPanel, args);
    EXPECT_THAT(Errors(), ElementsAre("Cannot open the panel: the game-over panel must be opened with GameOverArgs"));
    EXPECT_EQ(UI::Panel().CurrentPanel(), ContentTypes::InGamePanel);
    EXPECT_TRUE(inGameContent->GetGameObject().ActiveSelf());
    EXPECT_FALSE(panel->GetGameObject().ActiveSelf());
    EXPECT_FALSE(success->ActiveSelf()) << "the panel itself was not touched";
    EXPECT_FALSE(button->Interactable());
    EXPECT_THAT(calls, IsEmpty());
    EXPECT_THAT(changes, IsEmpty());
  }
  // Proper arguments still open it afterwards.
  UI::Panel().ChangePanel(ContentTypes::GameOverPanel, std::make_shared<GameOverArgs>(true));
  // The refusals left nothing behind that blocks a proper opening. With true, the panel shows the
  // success object and enables the button, the two things checked as untouched above.
  EXPECT_EQ(UI::Panel().CurrentPanel(), ContentTypes::GameOverPanel);
  EXPECT_TRUE(success->ActiveSelf());
  EXPECT_TRUE(button->Interactable());
}

}  // namespace
