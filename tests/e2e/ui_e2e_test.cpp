// The shipped UI end to end in a real window on the X server that xvfb-run starts, played with
// real pointer events only (xdotool's clicks through the X server): the tutorial level won by
// taps on the screen, the game-over panel's button pressed where it is drawn, the crossfade and
// the next level; then the saved progress and the analytics file. A double tap on either
// game-over button starts one next level. Skips where no window or no xdotool is there.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "content/content_loader.h"
#include "flow/autoplay_bot.h"
#include "flow/window_game.h"
#include "platform/io/analytics.h"
#include "platform/io/preferences.h"
#include "platform/io/settings_file.h"
#include "platform/physics/bullet/bullet_physics.h"
#include "platform/render/gl/gl_renderer.h"
#include "platform/ui/ui_font.h"
#include "platform/ui/ui_layout.h"
#include "platform/ui/ui_widgets.h"
#include "platform/window/sdl/sdl_window.h"
#include "progress/player_data.h"
#include "ui/game_over_panel.h"
#include "ui/lv_indicator_element.h"
#include "ui/toggle_element.h"
#include "ui/ui.h"

namespace {

constexpr const char* kTitle = "cupmatch ui end to end";
constexpr int kWidth = 540;
constexpr int kHeight = 960;
constexpr std::uint64_t kSeed = 1;

std::filesystem::path Content() { return std::filesystem::path(CUPMATCH_SOURCE_DIR) / "content"; }

// Frames on which a component sees a press: where the bot's taps land.
class PressLog final : public engine::Component {
 public:
  std::vector<std::uint64_t> frames;

 protected:
  void OnUpdate() override {
    if (engine::Input::PrimaryPressedThisFrame()) frames.push_back(engine::Time::FrameCount());
  }
};

void WriteStore(const std::filesystem::path& folder, const std::string& prefs) {
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "prefs.json") << prefs;
}

class UiEndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::system("command -v xdotool >/dev/null 2>&1") != 0) GTEST_SKIP() << "xdotool is not installed";
    folder = std::filesystem::temp_directory_path() / ("cupmatch_ui_e2e_" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
  }

  void TearDown() override {
    play.reset();
    renderer.reset();
    opened.window.reset();
    game.reset();
    std::filesystem::remove_all(folder);
  }

  // The frames on which the bot taps the screen while it plays from `prefs` until a level ends,
  // in a game of its own without a window: the same game, so the same taps win it again.
  std::vector<std::uint64_t> BotTaps(const std::string& prefs) {
    WriteStore(folder / "bot", prefs);
    const content::ContentLoadResult loaded = content::LoadContent(Content());
    EXPECT_TRUE(loaded.Ok());
    engine::EngineSettings settings;
    settings.randomSeed = kSeed;
    settings.logToStderr = false;
    engine::Engine headless(settings);
    headless.Physics().SetBackend(std::make_unique<engine::BulletPhysicsBackend>());
    headless.SetPreferences(std::make_unique<engine::FilePreferenceStore>(folder / "bot"));
    EXPECT_TRUE(content::InstallContent(loaded, headless.Scene(), {}));
    auto* bot = headless.Scene().CreateObject("Autoplay").AddComponent<AutoplayBot>();
    bot->ButtonDelay = 1e9f;
    auto* log = headless.Scene().CreateObject("press log").AddComponent<PressLog>();
    engine::SteppedClock clock(headless);
    for (int i = 0; i < 60 * 60 && UI::Panel().CurrentPanel() != ContentTypes::GameOverPanel; ++i) clock.AdvanceFrames(1);
    EXPECT_EQ(UI::Panel().CurrentPanel(), ContentTypes::GameOverPanel);
    return log->frames;
  }

  // The game in a window, on a save and an analytics file in the test's folder.
  bool Open(const std::string& prefs) {
    WriteStore(folder / "save", prefs);
    const content::ContentLoadResult loaded = content::LoadContent(Content());
    EXPECT_TRUE(loaded.Ok());
    engine::EngineSettings settings;
    settings.randomSeed = kSeed;
    settings.logToStderr = false;
    game = std::make_unique<engine::Engine>(settings);
    game->Physics().SetBackend(std::make_unique<engine::BulletPhysicsBackend>());
    game->SetPreferences(std::make_unique<engine::FilePreferenceStore>(folder / "save", engine::PreferenceFileCalls{},
                                                                      PlayerData::StoredKinds()));
    game->SetAnalytics(std::make_unique<engine::JsonlAnalyticsSink>(folder / "analytics.jsonl"));
    game->SetSavedSettings(std::make_unique<engine::FileSettingsStore>(folder / "save"));
    EXPECT_TRUE(content::InstallContent(loaded, game->Scene(), {}));
    engine::SdlWindowOptions options;
    options.width = kWidth;
    options.height = kHeight;
    options.vsync = false;
    options.title = kTitle;
    opened = engine::OpenSdlWindow(options);
    if (opened.window == nullptr) return false;
    engine::GlRendererResult gl = engine::MakeGlRenderer();
    if (gl.renderer == nullptr) return false;
    renderer = std::move(gl.renderer);
    std::string error;
    font = engine::UiFont::Load(engine::FindUiFont(Content()), error);
    EXPECT_NE(font, nullptr) << error;
    play = std::make_unique<WindowGame>(*game, *opened.window, *renderer);
    play->SetUiFont(font.get());
    FILE* search = popen((std::string("xdotool search --name '^") + kTitle + "$' 2>/dev/null").c_str(), "r");
    char id[64] = {};
    const bool found = search != nullptr && std::fgets(id, sizeof id, search) != nullptr;
    if (search != nullptr) pclose(search);
    EXPECT_TRUE(found) << "the window was not found on the X server";
    windowId = std::string(id, std::strcspn(id, "\n"));
    return found;
  }

  void Frames(int n) {
    for (int i = 0; i < n; ++i) play->Frame(1.0f / 60.0f);
  }
  std::uint64_t Frame() const { return game->Time().frameCount; }

  // xdotool's pointer actions at a screen point (origin bottom left), waited for so that the
  // next frame reads them.
  void Pointer(const glm::vec2& at, const std::string& action) {
    const int x = static_cast<int>(at.x), y = kHeight - static_cast<int>(at.y);
    const std::string command = "xdotool mousemove --window " + windowId + " " + std::to_string(x) + " " +
                                std::to_string(y) + " " + action;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    ::usleep(30 * 1000);
  }
  void Click(const glm::vec2& at) { Pointer(at, "click 1"); }

  bool FramesUntilPanel(ContentTypes panel, int most) {
    for (int i = 0; i < most && UI::Panel().CurrentPanel() != panel; ++i) Frames(1);
    return UI::Panel().CurrentPanel() == panel;
  }

  // Replays the bot's taps, each on the frame the bot's landed on, in the middle of the window.
  void TapAsTheBotDid(const std::vector<std::uint64_t>& taps) {
    for (const std::uint64_t frame : taps) {
      while (Frame() + 1 < frame) Frames(1);
      Click(glm::vec2(kWidth, kHeight) / 2.0f);
      Frames(1);
    }
  }

  // The game and its window go; the save folder stays.
  void Quit() {
    play.reset();
    renderer.reset();
    opened.window.reset();
    game.reset();
  }

  // A click where the button on the object `name` is drawn, and the frames of the UI's answer.
  void ClickButton(const std::string& name) {
    engine::UiLayout::ApplyShown(game->Scene());
    for (engine::GameObject* o : engine::UiLayout::DrawOrder(game->Scene()))
      if (o->GetComponent<engine::Button>() != nullptr && o->Name() == name) {
        Click(engine::UiLayout::ScreenCenter(*o).value());
        Frames(20);
        return;
      }
    ADD_FAILURE() << name << " is not drawn";
  }

  ToggleState Switch(const std::string& name) const {
    for (ToggleElement* toggle : game->Scene().FindObjectsOfType<ToggleElement>())
      if (toggle->GetGameObject().Name() == name) return toggle->State();
    ADD_FAILURE() << "no switch " << name;
    return ToggleState::Active;
  }

  engine::Button* ShownGameOverButton() const {
    engine::Button* shown = nullptr;
    for (engine::GameObject* o : engine::UiLayout::DrawOrder(game->Scene()))
      if (auto* b = o->GetComponent<engine::Button>(); b != nullptr && o->GetComponentInParent<GameOverPanel>()) shown = b;
    return shown;
  }

  std::vector<nlohmann::json> Analytics() const {
    std::vector<nlohmann::json> lines;
    std::ifstream in(folder / "analytics.jsonl");
    for (std::string line; std::getline(in, line);)
      if (!line.empty()) lines.push_back(nlohmann::json::parse(line));
    return lines;
  }
  nlohmann::json Prefs() const {
    std::ifstream in(folder / "save" / "prefs.json");
    return nlohmann::json::parse(in);
  }
  int Starts() const {
    int n = 0;
    for (const auto& e : Analytics()) n += e.at("status") == "start";
    return n;
  }

  std::filesystem::path folder;
  std::unique_ptr<engine::Engine> game;
  engine::SdlWindowResult opened;
  std::unique_ptr<engine::SceneRenderer> renderer;
  std::unique_ptr<engine::UiFont> font;
  std::unique_ptr<WindowGame> play;
  std::string windowId;
};

int Brightness(const glm::u8vec4& p) { return (p.r + p.g + p.b) / 3; }

TEST_F(UiEndToEndTest, OneWholeLoopWithRealPointerEvents) {
  const std::string fresh = "{}";
  const std::vector<std::uint64_t> taps = BotTaps(fresh);
  ASSERT_FALSE(taps.empty());
  if (!Open(fresh)) GTEST_SKIP() << "no window with an OpenGL context here: " << opened.error;

  // The level label's text is drawn inside its rectangle: white letters on its dark pill.
  Frames(40);
  const LvIndicatorElement* label = game->Scene().FindObjectOfType<LvIndicatorElement>();
  ASSERT_NE(label, nullptr);
  const std::vector<glm::vec2> corners = engine::UiLayout::ScreenCorners(label->GetGameObject()).value();
  const engine::Picture picture = renderer->ReadPixels();
  int letters = 0, inside = 0;
  for (int y = static_cast<int>(corners[0].y) + 2; y < static_cast<int>(corners[2].y) - 2; ++y)
    for (int x = static_cast<int>(corners[0].x) + 2; x < static_cast<int>(corners[2].x) - 2; ++x, ++inside)
      letters += Brightness(picture.At(x, y)) > 225;
  EXPECT_GT(letters, inside / 40) << "the label shows no letters";
  EXPECT_LT(letters, inside / 3) << "the label is not its text";
  int outsideAbove = 0;
  for (int x = static_cast<int>(corners[0].x); x < static_cast<int>(corners[2].x); ++x)
    outsideAbove += Brightness(picture.At(x, static_cast<int>(corners[2].y) + 3)) > 225;
  EXPECT_EQ(outsideAbove, 0) << "letters above the label";

  // The tutorial, by taps on the screen.
  TapAsTheBotDid(taps);
  ASSERT_TRUE(FramesUntilPanel(ContentTypes::GameOverPanel, 600)) << "the tutorial was not finished";
  Frames(30);
  engine::Button* button = ShownGameOverButton();
  ASSERT_NE(button, nullptr);
  ASSERT_EQ(button->GetGameObject().Name(), "SuccessButton");
  const std::vector<glm::vec2> buttonCorners = engine::UiLayout::ScreenCorners(button->GetGameObject()).value();
  // A point of the button's face away from its label and its round ends.
  const glm::ivec2 face(static_cast<int>(glm::mix(buttonCorners[0].x, buttonCorners[1].x, 0.2f)),
                        static_cast<int>(glm::mix(buttonCorners[0].y, buttonCorners[3].y, 0.5f)));
  const glm::u8vec4 atRest = renderer->ReadPixels().At(face.x, face.y);
  const glm::vec2 centre = engine::UiLayout::ScreenCenter(button->GetGameObject()).value();

  // Held down: the pressed tint shows; let go inside: the coins fly.
  Pointer(centre, "mousedown 1");
  Frames(3);
  EXPECT_TRUE(button->Pressed());
  const glm::u8vec4 held = renderer->ReadPixels().At(face.x, face.y);
  EXPECT_LT(Brightness(held), Brightness(atRest) * 9 / 10) << "the pressed tint does not show";
  EXPECT_GT(held.g, held.r) << "still the button's green";
  Pointer(centre, "mouseup 1");
  Frames(2);
  EXPECT_FALSE(button->Interactable()) << "the press was a click";
  const glm::u8vec4 after = renderer->ReadPixels().At(face.x, face.y);
  // Disabled for the rest of the sequence: faded towards the card behind it.
  const auto saturation = [](const glm::u8vec4& p) { return std::max({p.r, p.g, p.b}) - std::min({p.r, p.g, p.b}); };
  EXPECT_LT(saturation(after), saturation(atRest) * 3 / 4) << "the disabled tint does not show";

  // The coin burst, the crossfade and the next level.
  ASSERT_TRUE(FramesUntilPanel(ContentTypes::InGamePanel, 60 * 8)) << "the next level did not come";
  Frames(60);
  EXPECT_EQ(label->GetGameObject().ActiveInHierarchy(), true);

  const nlohmann::json prefs = Prefs();
  EXPECT_EQ(prefs.value("IsTutorialCompleted", 0), 1);
  EXPECT_EQ(prefs.value("PlayerSoftCurrency", 0), 10);
  EXPECT_EQ(prefs.value("PlayerLevel", 1), 1) << "the tutorial's win sets only its flag";
  const std::vector<nlohmann::json> events = Analytics();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].at("status"), "start");
  EXPECT_EQ(events[1].at("status"), "complete");
  EXPECT_EQ(events[1].at("score"), 1);
  EXPECT_EQ(events[2].at("status"), "start");
}

TEST_F(UiEndToEndTest, ADoubleTapOnAGameOverButtonStartsOneNextLevel) {
  struct Case {
    const char* what;
    std::string prefs;
    bool tapping;
    int levelAfter;
  };
  const Case cases[] = {
      // Untouched, a ball knocks the character out of level 6.
      {"the failed button", R"({"IsTutorialCompleted": 1, "PlayerLevel": 6})", false, 6},
      {"the success button", "{}", true, 1},
  };
  for (const Case& c : cases) {
    const std::vector<std::uint64_t> taps = c.tapping ? BotTaps(c.prefs) : std::vector<std::uint64_t>{};
    if (!Open(c.prefs)) GTEST_SKIP() << "no window with an OpenGL context here: " << opened.error;
    TapAsTheBotDid(taps);
    ASSERT_TRUE(FramesUntilPanel(ContentTypes::GameOverPanel, 60 * 60)) << c.what;
    Frames(30);
    engine::Button* button = ShownGameOverButton();
    ASSERT_NE(button, nullptr) << c.what;
    const glm::vec2 centre = engine::UiLayout::ScreenCenter(button->GetGameObject()).value();
    const int before = Starts();
    // Two taps a tenth of a second apart, as a quick finger makes them.
    Click(centre);
    Frames(6);
    Click(centre);
    ASSERT_TRUE(FramesUntilPanel(ContentTypes::InGamePanel, 60 * 8)) << c.what;
    Frames(120);
    EXPECT_EQ(Starts() - before, 1) << c.what;
    EXPECT_EQ(Prefs().value("PlayerLevel", 1), c.levelAfter) << c.what;
    TearDown();
    std::filesystem::create_directories(folder);
  }
}

TEST_F(UiEndToEndTest, ASwitchClickedOffStaysOffAfterARestart) {
  const std::string level2 = R"({"IsTutorialCompleted": 1, "PlayerLevel": 2})";
  if (!Open(level2)) GTEST_SKIP() << "no window with an OpenGL context here: " << opened.error;
  Frames(30);
  ClickButton("SettingsButton");
  ASSERT_EQ(UI::Popup().CurrentPopup(), ContentTypes::SettingsPopup);
  ClickButton("Sfx");
  EXPECT_EQ(Switch("Sfx"), ToggleState::Deactive);
  ClickButton("CloseButton");
  Quit();

  if (!Open(level2)) GTEST_SKIP() << "no window the second time: " << opened.error;
  Frames(30);
  ClickButton("SettingsButton");
  EXPECT_EQ(Switch("Sfx"), ToggleState::Deactive);
  EXPECT_EQ(Switch("Vibration"), ToggleState::Active);
  EXPECT_EQ(Switch("Music"), ToggleState::Active);
}

}  // namespace
