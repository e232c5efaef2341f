// The shipped content: it passes the loader's check, its levels cover what the game offers in
// rising difficulty, and every level plays on real physics: won by the bot, lost untouched.
#include <algorithm>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "content/content_loader.h"
#include "support/shipped_game.h"

namespace {

using Json = nlohmann::json;

Json ReadShipped(const std::string& file) {
  std::ifstream in(ShippedContent() / file);
  return Json::parse(in);
}

#if defined(__SANITIZE_ADDRESS__)
// Instrumented code plays about a tenth as fast: one seed, a short stretch of each level, in
// which the bot must keep the character safe; the wins themselves are checked uninstrumented.
constexpr int kSeeds = 1;
constexpr double kWinBudget = 15.0;
constexpr bool kMustWin = false;
#else
constexpr int kSeeds = 4;
// Game seconds one seed may take to win a level; a level with four marked cups waits for each
// colour to come from a launcher on its side.
constexpr double kWinBudget = 900.0;
constexpr bool kMustWin = true;
#endif

struct LevelFacts {
  std::string board;
  int cups = 0;
  int marked = 0;
  int launchers = 0;
  std::vector<std::string> colors;
  int step = 0;
};

std::vector<LevelFacts> RegularLevels() {
  const Json levels = ReadShipped("levels.json");
  const Json game = ReadShipped("game.json");
  std::vector<LevelFacts> facts;
  for (std::size_t i = 0; i < levels["Levels"].size(); ++i) {
    const std::string name = levels["Levels"][i];
    LevelFacts f;
    for (const auto& file : game["templates"]) {
      const Json tree = ReadShipped(file.get<std::string>());
      if (tree["name"] != name) continue;
      for (const auto& component : tree["components"])
        if (component["type"] == "LevelBehaviour") f.launchers = static_cast<int>(component["_ballLaunchers"].size());
      for (const auto& child : tree["children"])
        for (const auto& component : child.value("components", Json::array()))
          if (component["type"] == "CupController") f.cups = static_cast<int>(component["_cups"].size());
    }
    const Json& record = levels["LevelDatas"][i];
    f.board = record["BallCountType"];
    f.colors = record["BallColors"].get<std::vector<std::string>>();
    for (const auto& mark : record["CupIndices"]) f.marked += mark.get<bool>() ? 1 : 0;
    f.step = record.value("step", 0);
    facts.push_back(f);
  }
  return facts;
}

int RegularLevelCount() { return static_cast<int>(ReadShipped("levels.json")["Levels"].size()); }

}  // namespace

TEST(ShippedContentTest, PassesTheCheck) {
  const content::ContentLoadResult loaded = content::LoadContent(ShippedContent());
  for (const std::string& problem : loaded.problems) ADD_FAILURE() << problem;
  EXPECT_TRUE(loaded.Ok());
}

// A bat sends a ball back to its own side, so a level has one cup, which every launcher on its
// side reaches; the launchers on the other side only want saving (docs/analysis.md).
TEST(ShippedContentTest, LevelsHaveOneCupEveryColourAndOneToThreeLaunchers) {
  const std::vector<LevelFacts> levels = RegularLevels();
  EXPECT_GE(levels.size(), 60u);
  std::set<std::string> boards, colors, catalogue;
  std::set<int> marked, launchers;
  for (const LevelFacts& f : levels) {
    boards.insert(f.board);
    marked.insert(f.marked);
    launchers.insert(f.launchers);
    colors.insert(f.colors.begin(), f.colors.end());
    EXPECT_GE(f.marked, 1) << "a level without a marked cup cannot be won";
  }
  const Json balls = ReadShipped("balls.json");
  for (const auto& ball : balls["balls"]) catalogue.insert(ball["color"].get<std::string>());
  // The board shows exactly the goal: one ball per marked cup. No level has five cups to mark.
  for (const LevelFacts& f : levels)
    EXPECT_EQ(static_cast<int>(f.colors.size()), f.marked) << "a board ball that no cup asks for";
  EXPECT_EQ(boards, (std::set<std::string>{"Single"}));
  EXPECT_EQ(marked, (std::set<int>{1}));
  EXPECT_EQ(launchers, (std::set<int>{1, 2, 3}));
  EXPECT_EQ(colors, catalogue) << "every ball of the catalogue is asked for somewhere";
}

TEST(ShippedContentTest, DifficultyNeverFallsFromOneLevelToTheNext) {
  const std::vector<LevelFacts> levels = RegularLevels();
  ASSERT_FALSE(levels.empty());
  const struct {
    const char* what;
    int (*of)(const LevelFacts&);
  } measures[] = {
      {"difficulty steps", [](const LevelFacts& f) { return f.step; }},
      {"launchers", [](const LevelFacts& f) { return f.launchers; }},
  };
  for (const auto& m : measures) {
    for (std::size_t i = 1; i < levels.size(); ++i)
      EXPECT_GE(m.of(levels[i]), m.of(levels[i - 1])) << m.what << " fall at level " << i + 1;
    EXPECT_GT(m.of(levels.back()), m.of(levels.front())) << m.what << " never rise";
  }
}

// ---- playing each level ----

class ShippedLevelTest : public ::testing::TestWithParam<int> {};

TEST_P(ShippedLevelTest, TheBotWinsItWithinAFewSeeds) {
  const int level = GetParam();
  std::vector<std::string> tried;
  for (int seed = 1; seed <= kSeeds; ++seed) {
    ShippedRun run;
    run.seed = static_cast<std::uint64_t>(seed);
    run.preferences = StoreAtRegularLevel(level);
    run.options.levels = 1;
    run.options.autoplay = true;
    run.options.maxGameSeconds = kWinBudget;
    const ShippedResult result = PlayShipped(std::move(run));
    ASSERT_TRUE(result.installed);
    if (result.summary.levels.empty()) {
      if (!kMustWin) {
        EXPECT_GT(result.botTaps, 0);
        return;
      }
      tried.push_back("seed " + std::to_string(seed) + ": no result in the budget");
      continue;
    }
    const LevelRecord& played = result.summary.levels.front();
    EXPECT_EQ(played.storedLevel, level);
    EXPECT_FALSE(played.tutorial);
    if (played.won) {
      EXPECT_GT(result.botTaps, 0);
      return;
    }
    tried.push_back("seed " + std::to_string(seed) + ": " + result.lines.front());
  }
  std::string report;
  for (const std::string& line : tried) report += "\n  " + line;
  FAIL() << "level " << level << " was not won with seeds 1 to " << kSeeds << report;
}

TEST_P(ShippedLevelTest, WithNobodyTappingTheFirstShotLosesIt) {
  ShippedRun run;
  run.preferences = StoreAtRegularLevel(GetParam());
  run.options.levels = 1;
  run.options.autoplay = true;
  run.options.autoplayTaps = false;
  run.options.maxGameSeconds = 30.0;
  const ShippedResult result = PlayShipped(std::move(run));
  ASSERT_EQ(result.summary.levels.size(), 1u);
  EXPECT_FALSE(result.summary.levels[0].won);
  // Hit by the first shot (at 0.5 s, half a second in the air), reported 2.5 s later.
  EXPECT_LT(result.summary.levels[0].seconds, 4.5);
}

INSTANTIATE_TEST_SUITE_P(EveryRegularLevel, ShippedLevelTest, ::testing::Range(1, RegularLevelCount() + 1),
                         [](const ::testing::TestParamInfo<int>& paramInfo) { return "Level" + std::to_string(paramInfo.param); });

// ---- the tutorial and the minigames ----

TEST(ShippedTutorialTest, BattingTheFirstBlueShotIntoTheMarkedCupWinsIt) {
  ShippedRun run;
  run.options.levels = 1;
  run.options.autoplay = true;
  run.options.maxGameSeconds = 60.0;
  const ShippedResult result = PlayShipped(std::move(run));
  ASSERT_EQ(result.summary.levels.size(), 1u);
  const LevelRecord& tutorial = result.summary.levels[0];
  EXPECT_TRUE(tutorial.tutorial);
  EXPECT_TRUE(tutorial.won);
  // The sequence opens with Blue from the first launcher, whose batted balls land in the
  // marked cup: one tap, then the 1.5 s wait for the success report.
  EXPECT_EQ(result.botTaps, 1);
  EXPECT_LT(tutorial.seconds, 3.5);
}

TEST(ShippedTutorialTest, WithNobodyTappingItIsLostAndPlayedAgain) {
  ShippedRun run;
  run.options.levels = 2;
  run.options.autoplay = true;
  run.options.autoplayTaps = false;
  run.options.maxGameSeconds = 60.0;
  const ShippedResult result = PlayShipped(std::move(run));
  ASSERT_EQ(result.summary.levels.size(), 2u);
  for (const LevelRecord& record : result.summary.levels) {
    EXPECT_TRUE(record.tutorial);
    EXPECT_FALSE(record.won);
  }
}

TEST(ShippedMinigameTest, TheBotPressesAClickTargetAndTheModePlaysOn) {
  ShippedRun run;
  run.minigame = true;
  run.options.levels = 4;
  run.options.autoplay = true;
  run.options.maxGameSeconds = 120.0;
  const ShippedResult result = PlayShipped(std::move(run));
  ASSERT_EQ(result.summary.levels.size(), 4u);
  // Every minigame shows a target that wins, and the bot presses it: the first win completes
  // the tutorial, each one after raises the stored level.
  const int expectedLevel[] = {1, 1, 2, 3};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_TRUE(result.summary.levels[i].won) << result.lines[i];
    EXPECT_EQ(result.summary.levels[i].storedLevel, expectedLevel[i]) << result.lines[i];
  }
}

TEST(ShippedMinigameTest, WithoutAPressNoMinigameEnds) {
  ShippedRun run;
  run.minigame = true;
  run.options.levels = 1;
  run.options.maxGameSeconds = 20.0;
  const ShippedResult result = PlayShipped(std::move(run));
  EXPECT_TRUE(result.summary.timedOut);
  EXPECT_TRUE(result.summary.levels.empty());
}
