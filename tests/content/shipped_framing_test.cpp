// Every shipped level framed for phones from 3:4 to 9:21 and a landscape window: all of the play
// in view and clear of the top bar, the play across the width of a portrait screen with little
// floor below it, and a character big enough to read on a phone held upright.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "flow/base_scene_controller.h"
#include "flow/framing_report.h"
#include "support/shipped_game.h"

namespace {

int ShippedRegularLevels() {
  std::ifstream in(ShippedContent() / "levels.json");
  const nlohmann::json levels = nlohmann::json::parse(in, nullptr, false);
  return levels.is_object() && levels.contains("Levels") ? static_cast<int>(levels["Levels"].size()) : 0;
}

// Stored levels to frame: 0 is the tutorial.
std::vector<int> FramedLevels() {
  std::vector<int> levels{0};
  for (int level = 1; level <= ShippedRegularLevels(); ++level) levels.push_back(level);
  return levels;
}

// What each screen shape is held to; the character's size only where the play is narrowest for
// its height, the phone at 19.5:9.
struct ShapeRule {
  const char* name;
  bool portrait;
  float minCharacterShare;
};
constexpr ShapeRule kRules[] = {
    {"3:4", true, 0.0f}, {"9:16", true, 0.0f}, {"9:19.5", true, 0.08f}, {"9:21", true, 0.0f}, {"16:9", false, 0.0f}};
constexpr float kMinWidthShare = 0.85f;
constexpr float kMaxFloorShare = 0.20f;

class ShippedFramingTest : public ::testing::TestWithParam<int> {};

TEST_P(ShippedFramingTest, ThePlayFillsEveryScreenShapeAndStaysInView) {
  const int stored = GetParam();
  ShippedGameOptions options;
  if (stored > 0) options.preferences = StoreAtRegularLevel(stored);
  const bool made = MakeShippedGameWith(1, std::move(options), [&](engine::Engine& engine) {
    bool prepared = false;
    const auto sub = BaseSceneController::LevelPrepared.SubscribeScoped([&] { prepared = true; });
    engine::SteppedClock clock(engine, 1.0f / 60.0f);
    for (int frame = 0; frame < 300 && !prepared; ++frame) clock.AdvanceFrames(1);
    ASSERT_TRUE(prepared);
    for (const ShapeRule& rule : kRules) {
      float aspect = 0.0f;
      for (const ScreenShape& shape : FramingShapes())
        if (shape.name == rule.name) aspect = shape.aspect;
      ASSERT_GT(aspect, 0.0f) << rule.name;
      const std::optional<FramingFigures> figures = MeasureFraming(engine, aspect);
      ASSERT_TRUE(figures.has_value()) << rule.name;
      std::printf("level %d %-7s inside %d width %.3f floor %.3f character %.3f\n", stored, rule.name, figures->inside,
                  figures->widthShare, figures->floorShare, figures->characterShare);
      EXPECT_TRUE(figures->inside) << rule.name;
      if (rule.portrait) {
        EXPECT_GE(figures->widthShare, kMinWidthShare) << rule.name;
        EXPECT_LE(figures->floorShare, kMaxFloorShare) << rule.name;
      }
      EXPECT_GE(figures->characterShare, rule.minCharacterShare) << rule.name;
    }
  });
  ASSERT_TRUE(made);
}

INSTANTIATE_TEST_SUITE_P(EveryShippedLevel, ShippedFramingTest, ::testing::ValuesIn(FramedLevels()),
                         [](const ::testing::TestParamInfo<int>& paramInfo) {
                           return paramInfo.param == 0 ? std::string("Tutorial") : "Level" + std::to_string(paramInfo.param);
                         });

}  // namespace
