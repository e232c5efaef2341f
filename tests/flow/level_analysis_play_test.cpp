// The level analysis on the shipped game: every shot of a level swept from the state play left,
// re-entries counted, and games that end neither way within the limit counted as such.
#include <algorithm>
#include <numeric>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "flow/level_analysis.h"
#include "support/shipped_game.h"

namespace {

// Level 5's later shots land on the ball that an earlier one left in its cup, and some of the
// tap moments bounce off it and fall back in: the cup then switches the ball off.
TEST(LevelAnalysisInPlayTest, LaterShotsAreSweptWithTheEarlierBallsStillInTheCups) {
  const std::optional<InPlaySweep> sweep = SweepInPlay(&MakeShippedGame, 5);
  ASSERT_TRUE(sweep);
  ASSERT_GT(sweep->shots.size(), 2u);
  for (std::size_t k = 0; k < sweep->shots.size(); ++k) {
    const ShotSweep& shot = sweep->shots[k];
    EXPECT_EQ(shot.shot, static_cast<int>(k));
    EXPECT_EQ(shot.launcher, static_cast<int>(k % 2)) << "the two launchers take turns";
    EXPECT_NEAR(shot.launchedAt, 0.5 + 3.0 * static_cast<double>(k), 0.05);
    EXPECT_FALSE(shot.taps.empty());
    EXPECT_EQ(shot.taps.find('?'), std::string::npos) << "every copy reported: " << shot.taps;
  }
  EXPECT_EQ(sweep->shots[0].ballsInCups, 0) << "the first shot meets empty cups";
  const auto later = std::find_if(sweep->shots.begin(), sweep->shots.end(),
                                  [](const ShotSweep& s) { return s.ballsInCups > 0 && s.reentries > 0; });
  ASSERT_NE(later, sweep->shots.end()) << "no shot launched onto a ball in a cup showed a re-entry";
  EXPECT_NE(later->taps.find('!'), std::string::npos) << "a re-entered ball is not kept: " << later->taps;
  EXPECT_EQ(sweep->Reentries(), std::accumulate(sweep->shots.begin(), sweep->shots.end(), 0,
                                                [](int sum, const ShotSweep& s) { return sum + s.reentries; }));
  EXPECT_LT(sweep->KeptEntries(), sweep->CupEntries());

  // The same launcher's first shot from a fresh level has no ball to bounce off.
  const std::optional<LaunchSweep> first = SweepLaunch(&MakeShippedGame, 5, later->launcher);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->taps.find('!'), std::string::npos) << first->taps;
}

// A limit shorter than any game: every game is unresolved, neither won nor lost, and the
// figures say so in the table and the JSON.
TEST(LevelAnalysisInPlayTest, GamesWithoutAResultInTheLimitAreUnresolved) {
  AnalysisOptions options;
  options.levels = {4};
  options.seeds = 3;
  options.sweep = false;
  options.winLimitSeconds = 1.0;
  options.jobs = 2;
  const std::optional<ContentAnalysis> analysis = AnalyzeLevels(&MakeShippedGame, options);
  ASSERT_TRUE(analysis);
  ASSERT_EQ(analysis->levels.size(), 1u);
  const BotGames& bot = analysis->levels[0].bot;
  EXPECT_EQ(bot.games, 3);
  EXPECT_EQ(bot.won + bot.lost, 0);
  EXPECT_EQ(bot.Unresolved(), 3);
  EXPECT_DOUBLE_EQ(bot.UnresolvedRate(), 1.0);
  const nlohmann::json j = nlohmann::json::parse(FormatAnalysisJson(*analysis));
  EXPECT_EQ(j["levels"][0]["bot"]["unresolved"], 3);
  EXPECT_EQ(j["steps"][0]["bot"]["unresolved"], 3);
  const std::string table = FormatAnalysisTable(*analysis);
  EXPECT_NE(table.find("4                -                        -        -            -          0         -      -       0      100"
                       "           0     2\n"), std::string::npos) << table;
}

// The bot's games count the balls their cups switched off on re-entering, level 12 at 40 ms
// losing some; the same games give the same figures whatever number of processes ran them.
TEST(LevelAnalysisInPlayTest, BotGamesCountReentriesTheSameOverAnyNumberOfProcesses) {
  AnalysisOptions options;
  options.levels = {12};
  options.seeds = 4;
  options.sweep = false;
  auto run = [&](int jobs) {
    options.jobs = jobs;
    return AnalyzeLevels(&MakeShippedGame, options);
  };
  const std::optional<ContentAnalysis> one = run(1), three = run(3);
  ASSERT_TRUE(one && three);
  EXPECT_GT(one->levels[0].bot.reentries, 0);
  EXPECT_EQ(one->reentries, one->levels[0].bot.reentries);
  EXPECT_EQ(FormatAnalysisJson(*one), FormatAnalysisJson(*three));
}

}  // namespace
