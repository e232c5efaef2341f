// Every shipped level framed for phones from 3:4 to 9:21 and a landscape window: all of the play
// in view and clear of the top bar, the play across the width of a portrait screen with little
// floor below it, and a character big enough to read on a phone held upright.
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "flow/base_scene_controller.h"
#include "flow/framing_report.h"
#include "flow/level_analysis.h"
#include "support/shipped_game.h"

namespace {

// Stored levels to frame: 0 is the tutorial.
std::vector<int> FramedLevels() {
  std::vector<int> levels{0};
  for (int level = 1; level <= ShippedRegularLevelCount(); ++level) levels.push_back(level);
  return levels;
}

// What each screen shape is held to; the character's size where the play is narrowest for its
// height, the phone at 19.5:9.
struct ShapeRule {
  const char* name;
  bool portrait;
  float minCharacterShare;
};
constexpr ShapeRule kRules[] = {
    {"3:4", true, 0.0f}, {"9:16", true, 0.0f}, {"9:19.5", true, 0.15f}, {"9:21", true, 0.0f}, {"16:9", false, 0.0f}};
constexpr float kMinWidthShare = 0.85f;
constexpr float kMaxFloorShare = 0.20f;

class ShippedFramingTest : public ::testing::TestWithParam<int> {};

TEST_P(ShippedFramingTest, ThePlayFillsEveryScreenShapeAndStaysInView) {
  const int stored = GetParam();
  ShippedGameOptions options;
  if (stored > 0) options.preferences = StoreAtRegularLevel(stored);
  const bool made = MakeShippedGameWith(1, std::move(options), [&](engine::Engine& engine) {
    ASSERT_NE(PlayUntilLevelPrepared(engine), nullptr);
    for (const ShapeRule& rule : kRules) {
      float aspect = 0.0f;
      for (const ScreenShape& shape : FramingShapes())
        if (shape.name == rule.name) aspect = shape.aspect;
      ASSERT_GT(aspect, 0.0f) << rule.name;
      const std::optional<FramingFigures> figures = MeasureFraming(engine, aspect);
      ASSERT_TRUE(figures.has_value()) << rule.name;
      const std::string what = std::string(rule.name) + ": width " + std::to_string(figures->widthShare) + ", floor " +
                               std::to_string(figures->floorShare) + ", character " + std::to_string(figures->characterShare);
      EXPECT_TRUE(figures->inside) << what;
      if (rule.portrait) {
        EXPECT_GE(figures->widthShare, kMinWidthShare) << what;
        EXPECT_LE(figures->floorShare, kMaxFloorShare) << what;
      }
      EXPECT_GE(figures->characterShare, rule.minCharacterShare) << what;
    }
  });
  ASSERT_TRUE(made);
}

INSTANTIATE_TEST_SUITE_P(EveryShippedLevel, ShippedFramingTest, ::testing::ValuesIn(FramedLevels()),
                         [](const ::testing::TestParamInfo<int>& paramInfo) {
                           return paramInfo.param == 0 ? std::string("Tutorial") : "Level" + std::to_string(paramInfo.param);
                         });

TEST(ShippedFramingAnalysisTest, TheAnalysisJsonCarriesEachLevelsFramingOnEveryShape) {
  AnalysisOptions options;
  options.levels = {0, 11};
  options.sweep = false;
  options.inPlay = false;
  options.botGames = false;
  const std::optional<ContentAnalysis> analysis = AnalyzeLevels(&MakeShippedGame, options);
  ASSERT_TRUE(analysis.has_value());
  const nlohmann::json json = nlohmann::json::parse(FormatAnalysisJson(*analysis));
  ASSERT_EQ(json["levels"].size(), 2u);
  for (const nlohmann::json& level : json["levels"]) {
    const nlohmann::json& framing = level["framing"];
    ASSERT_TRUE(framing.is_object()) << level.dump();
    EXPECT_EQ(framing.size(), FramingShapes().size());
    for (const ScreenShape& shape : FramingShapes()) {
      ASSERT_TRUE(framing.contains(shape.name)) << shape.name;
      const nlohmann::json& figures = framing[shape.name];
      EXPECT_TRUE(figures["inside"].get<bool>()) << shape.name;
      for (const char* share : {"widthShare", "floorShare", "characterShare"}) {
        ASSERT_TRUE(figures[share].is_number()) << shape.name << " " << share;
        EXPECT_GT(figures[share].get<double>(), 0.0) << shape.name << " " << share;
        EXPECT_LE(figures[share].get<double>(), 1.0) << shape.name << " " << share;
      }
    }
    // A tall phone shows the play across its width, a landscape window shows it bigger.
    EXPECT_GE(framing["9:19.5"]["widthShare"].get<double>(), kMinWidthShare);
    EXPECT_GT(framing["16:9"]["characterShare"].get<double>(), framing["9:19.5"]["characterShare"].get<double>());
  }
}

}  // namespace
