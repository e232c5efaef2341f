// The shipped UI played headless on the shipped content: its buttons are pressed where they are
// drawn, a double tap on the game-over panel starts one next level, and every text is readable
// and fits its rectangle on a small phone and a large one.
#include <gmock/gmock.h>

#include "content/content_loader.h"
#include "support/shipped_game.h"
#include "flow/autoplay_bot.h"
#include "platform/engine/engine.h"
#include "platform/io/analytics.h"
#include "platform/physics/bullet/bullet_physics.h"
#include "platform/ui/ui_draw.h"
#include "platform/ui/ui_font.h"
#include "platform/ui/ui_layout.h"
#include "platform/ui/ui_widgets.h"
#include "progress/player_data.h"
#include "ui/game_over_panel.h"
#include "ui/ui.h"

namespace {

using engine::GameObject;

// Plays the shipped content headless in a game of its own and checks the UI as a player meets it,
// by taps at screen points and by what is drawn. Start builds the engine, installs the content and
// adds a bot; the tests then step the clock until a panel shows, and either tap themselves or let
// the bot press. Start has to run before the other helpers, which use the game and its clock.
// TearDown ends that game, so one test can play several in turn.
class ShippedUiTest : public ::testing::Test {
 protected:
  // The store picks the level: an empty one leads to the tutorial, StoreAtRegularLevel(6) to level
  // 6. With tapping false the bot leaves the level alone. A test that wants the bot to press
  // buttons shortens ButtonDelay after this call.
  void Start(std::unique_ptr<engine::PreferenceStore> store, bool tapping) {
    const content::ContentLoadResult loaded = content::LoadContent(ShippedContent());
    ASSERT_TRUE(loaded.Ok());
    engine::EngineSettings settings;
    // A fixed seed, so that each run draws the same random numbers.
    settings.randomSeed = 1;
    settings.logToStderr = false;
    game = std::make_unique<engine::Engine>(settings);
    // Physics, preferences and analytics are set before the content is installed, so whatever the
    // install starts already finds them.
    game->Physics().SetBackend(std::make_unique<engine::BulletPhysicsBackend>());
    game->SetPreferences(std::move(store));
    auto recorder = std::make_unique<engine::AnalyticsRecorder>();
    // Taken before the move, which leaves the unique_ptr empty; the engine owns the recorder from
    // then on.
    analytics = recorder.get();
    game->SetAnalytics(std::move(recorder));
    ASSERT_TRUE(content::InstallContent(loaded, game->Scene(), {}));
    bot = game->Scene().CreateObject("Autoplay").AddComponent<AutoplayBot>();
    bot->Tapping = tapping;
    bot->ButtonDelay = 1e9f;  // the test presses the buttons
    clock = std::make_unique<engine::SteppedClock>(*game);
  }

  // The clock goes first because it was built on the game. A second call, as when the framework
  // tears down after a test that did so itself, finds both pointers empty and does nothing.
  void TearDown() override {
    clock.reset();
    game.reset();
  }

  // The limit is in game time, which stands still while the game is paused, so call this only with
  // the game running. The panel is checked before each frame: if it is already shown, no frame is
  // run.
  bool RunUntilPanel(ContentTypes panel, double seconds) {
    const double until = game->Time().time + seconds;
    while (game->Time().time < until) {
      if (UI::Panel().CurrentPanel() == panel) return true;
      clock->AdvanceFrames(1);
    }
    return false;
  }

  // The one button of the current panel a player can press.
  engine::Button* ShownButton() {
    // If several buttons under the panel are drawn, the last in draw order is returned; with none
    // it is null.
    engine::Button* shown = nullptr;
    for (GameObject* object : engine::UiLayout::DrawOrder(game->Scene()))
      if (auto* b = object->GetComponent<engine::Button>(); b != nullptr && object->GetComponentInParent<GameOverPanel>())
        shown = b;
    return shown;
  }

  void TapAt(const glm::vec2& at) { TapScreenAt(*game, at); }

  int Starts() const {
    int n = 0;
    // Each comparison adds 0 or 1. The count covers the whole game since Start, so callers compare
    // two readings.
    for (const engine::ProgressionEvent& e : analytics->Events()) n += e.status == engine::ProgressionStatus::Start;
    return n;
  }

  std::unique_ptr<engine::Engine> game;
  std::unique_ptr<engine::SteppedClock> clock;
  // Owned by the game, as is the bot below; both pointers are good only until TearDown.
  engine::AnalyticsRecorder* analytics = nullptr;
  AutoplayBot* bot = nullptr;
};

TEST_F(ShippedUiTest, ADoubleTapOnTheGameOverButtonStartsOneNextLevel) {
  struct Case {
    const char* what;
    bool win;
    // At 60 frames a second, 6 frames are a tenth of a second and 20 a third.
    int framesBetween;  // between the two taps
  };
  const Case cases[] = {
      {"the failed button, two frames apart", false, 2},
      {"the failed button, a tenth of a second apart", false, 6},
      {"the failed button, while the cover fades in", false, 20},
      {"the success button, a tenth of a second apart", true, 6},
  };
  for (const Case& c : cases) {
    // The bot wins the tutorial level; untouched, a ball knocks the character out of level 6.
    if (c.win) {
      Start(std::make_unique<engine::MemoryPreferenceStore>(), true);
    } else {
      Start(StoreAtRegularLevel(6), false);
    }
    ASSERT_TRUE(RunUntilPanel(ContentTypes::GameOverPanel, 120.0)) << c.what;
    clock->AdvanceFrames(30);
    // Level, flag and start count are read before the first tap, since the checks below compare
    // against them.
    const int levelBefore = PlayerData::PlayerLevel();
    const bool tutorialBefore = PlayerData::IsTutorialCompleted();
    const int startsBefore = Starts();
    engine::Button* button = ShownButton();
    ASSERT_NE(button, nullptr) << c.what;
    // Worked out once and used for both taps, so the second lands on the same spot whatever has
    // become of the button by then.
    const glm::vec2 at = engine::UiLayout::ScreenCenter(button->GetGameObject()).value();

    TapAt(at);
    clock->AdvanceFrames(c.framesBetween);
    TapAt(at);
    ASSERT_TRUE(RunUntilPanel(ContentTypes::InGamePanel, 10.0)) << c.what;
    // Gives a second start, had the second tap set one off, time to show up in the count.
    clock->AdvanceSeconds(3.0);

    EXPECT_EQ(Starts() - startsBefore, 1) << c.what << ": one start event";
    if (c.win) {
      EXPECT_TRUE(PlayerData::IsTutorialCompleted()) << c.what;
      EXPECT_EQ(PlayerData::PlayerLevel(), levelBefore) << c.what << ": the tutorial's win sets only its flag";
      EXPECT_FALSE(tutorialBefore);
    } else {
      EXPECT_EQ(PlayerData::PlayerLevel(), levelBefore) << c.what << ": a loss replays the level";
    }
    EXPECT_EQ(UI::Panel().CurrentPanel(), ContentTypes::InGamePanel) << c.what;
    // Ends this case's game, so that the next one starts from a fresh engine and store.
    TearDown();
  }
}

TEST_F(ShippedUiTest, TheBotPressesTheGameOverButtonWhereItIsDrawn) {
  Start(StoreAtRegularLevel(6), false);
  bot->ButtonDelay = 0.5f;
  ASSERT_TRUE(RunUntilPanel(ContentTypes::GameOverPanel, 120.0));
  // Something drawn over the button: a player cannot press it, nor does the bot.
  engine::Button* button = ShownButton();
  ASSERT_NE(button, nullptr);
  engine::Canvas* canvas = game->Scene().FindObjectOfType<engine::Canvas>();
  ASSERT_NE(canvas, nullptr);
  GameObject& blocker = game->Scene().CreateObject("blocker", &canvas->GetTransform());
  blocker.AddComponent<engine::RectTransform>()->size = glm::vec2(4000.0f);
  // As a raycast target the image takes the tap, which is what makes the button beneath it
  // unreachable.
  blocker.AddComponent<engine::Image>()->SetRaycastTarget(true);
  // Four times the bot's 0.5 s delay, so zero presses are due to the cover and not to a wait still
  // running.
  clock->AdvanceSeconds(2.0);
  EXPECT_EQ(UI::Panel().CurrentPanel(), ContentTypes::GameOverPanel);
  EXPECT_EQ(bot->ButtonPresses(), 0);
  engine::Destroy(blocker);
  ASSERT_TRUE(RunUntilPanel(ContentTypes::InGamePanel, 5.0)) << "uncovered, it is pressed";
  EXPECT_EQ(bot->ButtonPresses(), 1);
}

// The coin beside the reward amount is drawn on every won panel, not only on the first: the
// burst's coins end their flight at the counter and stay there.
TEST_F(ShippedUiTest, EveryWonPanelShowsACoinBesideTheReward) {
  // From an empty store the bot wins the tutorial and, pressing the panel's button itself, plays
  // on through the levels after it.
  Start(std::make_unique<engine::MemoryPreferenceStore>(), true);
  bot->ButtonDelay = 0.5f;
  const engine::Canvas* canvas = game->Scene().FindObjectOfType<engine::Canvas>();
  ASSERT_NE(canvas, nullptr);
  const engine::Transform* currency = canvas->GetTransform().FindChild("Currency");
  const engine::Transform* icon = currency != nullptr ? currency->FindChild("Icon") : nullptr;
  ASSERT_NE(icon, nullptr);
  const auto coinTexture = icon->GetComponent<engine::Image>()->Texture();
  ASSERT_NE(coinTexture, nullptr);
  // Compares the pixels and not the texture objects, so a coin image with its own copy of the
  // picture counts too.
  auto isCoin = [&](const engine::Image& image) {
    return image.Texture() != nullptr && image.Texture()->pixels == coinTexture->pixels;
  };
  int wins = 0;
  // One budget of 600 s of game time for all three wins; each wait for a panel gets what is left
  // of it.
  const double until = game->Time().time + 600.0;
  while (wins < 3 && game->Time().time < until) {
    ASSERT_TRUE(RunUntilPanel(ContentTypes::GameOverPanel, until - game->Time().time));
    const auto* panel = game->Scene().FindObjectOfType<GameOverPanel>();
    ASSERT_NE(panel, nullptr);
    // A lost panel is not counted; the bot's press leads on and the loop waits for the next one.
    if (panel->ShowsSuccess()) {
      ++wins;
      clock->AdvanceFrames(2);
      const GameObject* amount = nullptr;
      for (const engine::Text* text : panel->GetGameObject().GetComponentsInChildren<engine::Text>())
        if (text->GetGameObject().Name() == "Amount") amount = &text->GetGameObject();
      ASSERT_NE(amount, nullptr);
      const std::vector<glm::vec2> at = engine::UiLayout::ScreenCorners(*amount).value();
      bool beside = false;
      for (GameObject* object : engine::UiLayout::DrawOrder(game->Scene())) {
        const engine::Image* image = object->GetComponent<engine::Image>();
        // Only coins under the game-over panel count; one drawn elsewhere on the canvas proves
        // nothing about the reward.
        if (image == nullptr || !isCoin(*image) || object->GetComponentInParent<GameOverPanel>() == nullptr) continue;
        const std::vector<glm::vec2> coin = engine::UiLayout::ScreenCorners(*object).value();
        // The coin's width sets the tolerance. With a coin 40 wide and the amount starting at x =
        // 500, the coin's right edge must lie between 460 and 510, and its middle within the
        // amount's height.
        const float width = coin[1].x - coin[0].x;
        const float middle = 0.5f * (coin[0].y + coin[2].y);
        // Left of the amount, close to it, on its line.
        beside = beside || (coin[1].x <= at[0].x + 0.25f * width && coin[1].x >= at[0].x - width &&
                            middle >= at[0].y && middle <= at[2].y);
      }
      EXPECT_TRUE(beside) << "won panel " << wins << ": no coin beside the reward";
    }
    // Waits for the panel to go, otherwise the next turn would find the same win and count it
    // again.
    ASSERT_TRUE(RunUntilPanel(ContentTypes::InGamePanel, 30.0));
  }
  EXPECT_EQ(wins, 3);
}

TEST_F(ShippedUiTest, EveryTextIsReadableAndFitsItsRectangle) {
  std::string error;
  const auto font = engine::UiFont::Load(engine::FindUiFont(ShippedContent()), error);
  // Without a font no glyph can be placed, so there is nothing to measure.
  if (font == nullptr) GTEST_SKIP() << error;
  Start(std::make_unique<engine::MemoryPreferenceStore>(), false);
  clock->AdvanceFrames(2);
  // The longest numbers the labels show in a long game.
  for (const glm::vec2 screen : {glm::vec2(360, 640), glm::vec2(1080, 1920)}) {
    game->SetScreenSize(screen.x, screen.y);
    engine::UiLayout::Apply(game->Scene());
    for (engine::Text* text : game->Scene().FindObjectsOfType<engine::Text>()) {
      const GameObject& object = text->GetGameObject();
      // Built before the text is swapped, so a failure names the label by the text it really
      // showed.
      const std::string name = object.Name() + " \"" + text->GetText() + "\" at " + std::to_string(int(screen.x));
      const std::string saved = text->GetText();
      // rfind from position 0 matches only at the start: "Level 3" is swapped, "Next Level" is
      // not.
      if (saved.rfind("Level", 0) == 0) text->SetText("Level 999");
      if (object.Name() == "Amount") text->SetText("99999");
      // The length of the transform's x axis is the scale from local units to the screen: a font
      // size of 36 at scale 0.5 gives 18, which just passes.
      const float scale = glm::length(glm::vec2(object.GetTransform().LocalToWorld()[0]));
      EXPECT_GE(text->FontSize() * scale, 18.0f) << name << ": big enough to read on a small phone";
      // Glyphs are placed in the same local units as this rectangle, so the fit is checked without
      // the scale.
      const engine::UiRect rect = engine::UiLayout::LocalRect(object).value();
      // A text with no glyphs keeps these start values and passes the four checks below.
      glm::vec2 lo(1e9f), hi(-1e9f);
      for (const engine::PlacedGlyph& g : engine::LayOutText(*font, *text, rect)) {
        lo = glm::min(lo, g.min);
        hi = glm::max(hi, g.max);
      }
      // The glyphs' distance-field margin may reach a few pixels past the rectangle.
      const float margin = 8.0f;
      EXPECT_GE(lo.x, rect.min.x - margin) << name;
      EXPECT_LE(hi.x, rect.Max().x + margin) << name;
      EXPECT_GE(lo.y, rect.min.y - margin) << name;
      EXPECT_LE(hi.y, rect.Max().y + margin) << name;
      // Put back so that the second screen size starts from the label's own text.
      text->SetText(saved);
      // And the rectangle on the screen.
      const std::vector<glm::vec2> corners = engine::UiLayout::ScreenCorners(object).value();
      for (const glm::vec2& corner : corners) {
        // Half a pixel is left for rounding: at 360 wide, x may run from -0.5 to 360.5.
        EXPECT_GE(corner.x, -0.5f) << name;
        EXPECT_LE(corner.x, screen.x + 0.5f) << name;
      }
    }
  }
}

}  // namespace
