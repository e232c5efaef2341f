/*
 * Checks when the level label reads the player's level from the store: on its first frame and
 * whenever its panel is activated, but not while it stays shown.
 */
#include <gmock/gmock.h>

#include "progress/player_data.h"
#include "ui/lv_indicator_element.h"
#include "ui/main_menu_panel.h"
#include "ui/ui.h"
#include "ui_test_support.h"

namespace {

class LvIndicatorTest : public UiFixture {
 protected:
  // The label on a panel that starts hidden, as the authored panels do.
  LvIndicatorElement& MakeLabel(engine::GameObject& panel) {
    label = &MakeText("Label", &panel.GetTransform());
    return AddAuthored<LvIndicatorElement>(Make("LvIndicator", &panel.GetTransform()), [&](LvIndicatorElement& l) {
      engine::SetField(l, "_lvText", engine::Ref<engine::Text>(label));
    });
  }

  engine::Text* label = nullptr;
};

TEST_F(LvIndicatorTest, FreshStoreReadsLevelOne) {
  MakeLabel(Make("Panel"));
  // The label was built on an active panel, and its text is checked after its first frame has run.
  Frames(1);
  EXPECT_EQ(label->GetText(), "Level 1");
}

TEST_F(LvIndicatorTest, RefreshedOnEachActivationButNotWhileShown) {
  engine::GameObject& panel = Make("MainMenu");
  panel.SetActive(false);
  auto* menu = panel.AddComponent<MainMenuPanel>();
  RegisterPanel(ContentTypes::MainMenuPanel, *menu);
  MakeLabel(panel);
  PlayerData::PlayerLevel(4);
  UI::Panel().ChangePanel(ContentTypes::MainMenuPanel);
  EXPECT_EQ(label->GetText(), "Level 4");
  // This has to run before the level changes: a first frame after the change would read 5 and hide
  // what the next check is about.
  Frames(1);  // its first frame reads the store again

  PlayerData::PlayerLevel(5);
  Frames(10);
  EXPECT_EQ(label->GetText(), "Level 4") << "does not follow the store while shown";

  // Toggling the panel is enough for a refresh; the new text is there without running a frame.
  panel.SetActive(false);
  panel.SetActive(true);
  EXPECT_EQ(label->GetText(), "Level 5");
}

}  // namespace
