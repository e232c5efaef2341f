// The settings on the shipped content, played headless through the input path: the switches
// are tapped where they are drawn, what they set outlives the game, vibration off silences every
// haptic, and while the popup is shown the level stands still and then goes on where it was.
#include <gmock/gmock.h>

#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "flow/autoplay_bot.h"
#include "level/ball_launcher_behaviour.h"
#include "level/level_behaviour.h"
#include "platform/engine/engine.h"
#include "platform/io/haptics.h"
#include "platform/io/settings_file.h"
#include "platform/ui/ui_layout.h"
#include "platform/ui/ui_widgets.h"
#include "progress/game_settings.h"
#include "support/shipped_game.h"
#include "support/temp_folder.h"
#include "ui/game_over_panel.h"
#include "ui/toggle_element.h"
#include "ui/ui.h"

namespace {

using engine::HapticType;

// The drawn button on the object called `name`; null when none is drawn.
engine::Button* DrawnButton(engine::Engine& game, const std::string& name) {
  for (engine::GameObject* object : engine::UiLayout::DrawOrder(game.Scene()))
    if (auto* button = object->GetComponent<engine::Button>(); button != nullptr && object->Name() == name) return button;
  return nullptr;
}

// A tap where the button is drawn, and frames enough for the UI's answer (the switches' 0.15 s).
void TapButton(engine::Engine& game, const std::string& name) {
  engine::Button* button = DrawnButton(game, name);
  ASSERT_NE(button, nullptr) << name << " is not drawn";
  // Laid out as the next frame's input will find it.
  engine::UiLayout::ApplyShown(game.Scene());
  const glm::vec2 at = engine::UiLayout::ScreenCenter(button->GetGameObject()).value();
  TapScreenAt(game, at);
  engine::SteppedClock(game).AdvanceFrames(15);
}

ShippedGameOptions Options(std::unique_ptr<engine::SettingsStore> settings,
                           std::unique_ptr<engine::Haptics> haptics = nullptr,
                           std::unique_ptr<engine::PreferenceStore> preferences = nullptr) {
  ShippedGameOptions options;
  options.settings = std::move(settings);
  options.haptics = std::move(haptics);
  options.preferences = std::move(preferences);
  return options;
}

ToggleState Shown(engine::Engine& game, const std::string& name) {
  for (ToggleElement* toggle : game.Scene().FindObjectsOfType<ToggleElement>())
    if (toggle->GetGameObject().Name() == name) return toggle->State();
  ADD_FAILURE() << "no switch " << name;
  return ToggleState::Active;
}

TEST(ShippedSettingsTest, SwitchesTappedOffStayOffInTheNextGameOnTheSameSaveFolder) {
  TempFolder save;
  ASSERT_TRUE(MakeShippedGameWith(1, Options(std::make_unique<engine::FileSettingsStore>(save.path), nullptr, StoreAtRegularLevel(2)),
                                  [](engine::Engine& game) {
                                    ASSERT_NE(PlayUntilLevelPrepared(game), nullptr);
                                    TapButton(game, "SettingsButton");
                                    ASSERT_EQ(UI::Popup().CurrentPopup(), ContentTypes::SettingsPopup);
                                    TapButton(game, "Vibration");
                                    TapButton(game, "Music");
                                    TapButton(game, "CloseButton");
                                  }));
  std::ifstream file(save.path / "settings.json");
  const std::string written((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  EXPECT_EQ(written, "{\n  \"vibration\": false,\n  \"sfx\": true,\n  \"music\": false\n}\n");

  ASSERT_TRUE(MakeShippedGameWith(1, Options(std::make_unique<engine::FileSettingsStore>(save.path), nullptr, StoreAtRegularLevel(2)),
                                  [](engine::Engine& game) {
                                    EXPECT_FALSE(GameSettings::Vibration());
                                    EXPECT_TRUE(GameSettings::Effects());
                                    EXPECT_FALSE(GameSettings::Music());
                                    ASSERT_NE(PlayUntilLevelPrepared(game), nullptr);
                                    TapButton(game, "SettingsButton");
                                    EXPECT_EQ(Shown(game, "Vibration"), ToggleState::Deactive);
                                    EXPECT_EQ(Shown(game, "Sfx"), ToggleState::Active);
                                    EXPECT_EQ(Shown(game, "Music"), ToggleState::Deactive);
                                  }));
}

TEST(ShippedSettingsTest, VibrationOffSilencesTheCoinBurstAndTheHit) {
  struct Case {
    const char* what;
    bool vibration;
  };
  for (const Case c : {Case{"vibration on", true}, Case{"vibration off", false}}) {
    engine::SwitchSettings settings;
    settings.vibration = c.vibration;
    // The coin burst: the bot wins the tutorial and the success button is pressed.
    auto coins = std::make_unique<engine::HapticsRecorder>();
    engine::HapticsRecorder& coinHaptics = *coins;  // the game's, read before it goes
    ASSERT_TRUE(MakeShippedGameWith(1, Options(std::make_unique<engine::MemorySettingsStore>(settings), std::move(coins)),
                                    [&](engine::Engine& game) {
                                      auto* bot = game.Scene().CreateObject("Autoplay").AddComponent<AutoplayBot>();
                                      bot->ButtonDelay = 1e9f;
                                      engine::SteppedClock clock(game);
                                      for (int i = 0; i < 60 * 120 && UI::Panel().CurrentPanel() != ContentTypes::GameOverPanel; ++i)
                                        clock.AdvanceFrames(1);
                                      clock.AdvanceFrames(30);
                                      TapButton(game, "SuccessButton");
                                      clock.AdvanceSeconds(4.0);
                                      EXPECT_EQ(coinHaptics.Count(HapticType::LightImpact) > 0, c.vibration)
                                          << c.what << ": the coin burst";
                                    }));

    // The hit: untouched, a ball knocks the character out of level 6.
    auto hit = std::make_unique<engine::HapticsRecorder>();
    engine::HapticsRecorder& hitHaptics = *hit;  // the game's, read before it goes
    ASSERT_TRUE(MakeShippedGameWith(1, Options(std::make_unique<engine::MemorySettingsStore>(settings), std::move(hit),
                                            StoreAtRegularLevel(6)),
                                    [&](engine::Engine& game) {
                                      engine::SteppedClock clock(game);
                                      for (int i = 0; i < 60 * 60 && UI::Panel().CurrentPanel() != ContentTypes::GameOverPanel; ++i)
                                        clock.AdvanceFrames(1);
                                      ASSERT_EQ(UI::Panel().CurrentPanel(), ContentTypes::GameOverPanel) << c.what;
                                      EXPECT_EQ(hitHaptics.Count(HapticType::HeavyImpact), c.vibration ? 1 : 0)
                                          << c.what << ": the hit";
                                    }));

  }
}

// What can be seen of the level: game time, every launched ball's place, the launches so far.
struct LevelLook {
  double time = 0.0;
  std::vector<glm::vec3> balls;
  std::size_t launches = 0;
};

class PausedLevelTest : public ::testing::Test {
 protected:
  LevelLook Look(engine::Engine& game, const LevelBehaviour& level) {
    LevelLook look;
    look.time = game.Time().time;
    for (const auto& launcher : level.BallLaunchers())
      for (const auto& ball : launcher.Get()->LaunchedBalls())
        if (BallBehaviour* b = ball.Get()) {
          look.balls.push_back(b->GetTransform().Position());
          seen.insert((std::uint64_t{b->Id().slot} << 32) | b->Id().generation);
        }
    look.launches = seen.size();
    return look;
  }

  std::set<std::uint64_t> seen;
};

TEST_F(PausedLevelTest, TheLevelStandsUnderThePopupAndGoesOnWhereItWas) {
  // The same level played twice: straight through, and with the popup shown for 5 s with a ball
  // in flight. The second launch must come as late in game time, and 5 s later in real time.
  struct Run {
    double secondLaunchAt = 0.0;          // game time
    double secondLaunchAtUnscaled = 0.0;  // real time
  };
  const auto play = [this](bool pause, Run& run) {
    seen.clear();
    ASSERT_TRUE(MakeShippedGameWith(3, Options(nullptr, nullptr, StoreAtRegularLevel(6)), [&](engine::Engine& game) {
      LevelBehaviour* level = PlayUntilLevelPrepared(game);
      ASSERT_NE(level, nullptr);
      engine::SteppedClock clock(game);
      // The first ball leaves at 0.5 s; at 1 s it is on its way.
      clock.AdvanceSeconds(1.0);
      ASSERT_EQ(Look(game, *level).launches, 1u);
      if (pause) {
        TapButton(game, "SettingsButton");
        ASSERT_TRUE(game.IsPaused());
        const LevelLook before = Look(game, *level);
        engine::GameObject* hand = game.Scene().FindActiveObject("RightHandTarget");
        ASSERT_NE(hand, nullptr);
        const float handX = hand->GetTransform().LocalPosition().x;
        for (int frame = 0; frame < 5 * 60; ++frame) {
          // Beside the card, where the scene shows through the backdrop.
          if (frame == 60) TapScreenAt(game, {100.0f, 200.0f});
          clock.AdvanceFrames(1);
          const LevelLook now = Look(game, *level);
          ASSERT_EQ(now.time, before.time) << "frame " << frame;
          ASSERT_EQ(now.balls, before.balls) << "frame " << frame;
          ASSERT_EQ(now.launches, before.launches) << "frame " << frame;
        }
        TapButton(game, "CloseButton");
        EXPECT_FALSE(game.IsPaused());
        EXPECT_EQ(hand->GetTransform().LocalPosition().x, handX) << "the tap on the stopped scene swung the hands";
        EXPECT_GT(Look(game, *level).balls.at(0).y, 0.0f) << "the ball flies on";
      }
      while (Look(game, *level).launches < 2 && game.Time().unscaledTime < 60.0) clock.AdvanceFrames(1);
      run.secondLaunchAt = game.Time().time;
      run.secondLaunchAtUnscaled = game.Time().unscaledTime;
    }));
  };
  Run straight, paused;
  play(false, straight);
  play(true, paused);
  EXPECT_NEAR(paused.secondLaunchAt, straight.secondLaunchAt, 1e-6);
  // The popup's taps and animations took real time too: five seconds and the frames around them.
  EXPECT_GE(paused.secondLaunchAtUnscaled - straight.secondLaunchAtUnscaled, 5.0 - 1e-6);
}

}  // namespace
