// The level analysis's figures and how they are printed: rates and nearest-rank percentiles of
// the bot's games, the table and the JSON.
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "flow/level_analysis.h"
#include "platform/engine/engine.h"

namespace {

// The won count is the length of the list, and nothing checks the sum: games left over after the
// wins and the losses are those with no result. Games(4, 1, {6.0, 9.5}) has 4 - 2 - 1 = 1 of them.
BotGames Games(int games, int lost, std::vector<double> wins) {
  BotGames b;
  b.games = games;
  b.won = static_cast<int>(wins.size());
  b.lost = lost;
  b.winSeconds = std::move(wins);
  return b;
}

TEST(LevelAnalysisTest, RatesAndPercentilesOfTheBotsGames) {
  // 10 won and 1 lost of 12 leave 1 unresolved game, which stays in the denominator of both rates:
  // 10/12, not 10/11.
  const BotGames b = Games(12, 1, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
  EXPECT_DOUBLE_EQ(b.WinRate(), 10.0 / 12.0) << "a game with no result in the limit is neither";
  EXPECT_DOUBLE_EQ(b.LossRate(), 1.0 / 12.0);
  // Nearest rank picks a time that was measured: averaging the middle two would give 5.5. For the
  // 90th percentile 0.9 x 10 is rank 9, and with one win 0.9 rounds up to rank 1.
  EXPECT_EQ(b.MedianWinSeconds(), 5.0) << "nearest rank: the 5th of 10";
  EXPECT_EQ(b.P90WinSeconds(), 9.0);
  EXPECT_EQ(Games(1, 0, {42}).P90WinSeconds(), 42.0);
  const BotGames none = Games(3, 3, {});
  EXPECT_EQ(none.MedianWinSeconds(), std::nullopt);
  EXPECT_DOUBLE_EQ(none.WinRate(), 0.0);
  EXPECT_DOUBLE_EQ(BotGames{}.LossRate(), 0.0) << "no games, no rate";
}

// Counted in the frames the game runs, the stepped clock's.
TEST(LevelAnalysisTest, TapWindowsAreFramesAfterTheLaunch) {
  // The values are the first frame, the length in frames and the cup. The length is not an end
  // frame: 6 and 9 cover nine frames, not three.
  const TapWindow w{6, 9, 2};
  const double frameMs = double{engine::kFrameSeconds} * 1000.0;
  EXPECT_DOUBLE_EQ(w.Ms(), 9 * frameMs);
  EXPECT_DOUBLE_EQ(w.StartMs(), 6 * frameMs);
  // Nine frames making 150 ms pins the frame at 1/60 s; the tolerance is for a frame length that
  // has no exact binary value.
  EXPECT_NEAR(w.Ms(), 150.0, 1e-4);
}

// The formatters' tests share this sample, so a changed number here moves the expected rows and
// JSON values below. The totals and windows are typed in by hand and have to be kept in step with
// the shots and games they sum up.
ContentAnalysis Sample() {
  ContentAnalysis a;
  a.options.seeds = 4;
  LevelAnalysis tutorial;
  tutorial.name = "Tutorial";
  tutorial.bot = Games(4, 0, {3.3, 3.3, 3.3, 3.3});
  tutorial.idleLossSeconds = 4.2;
  LevelAnalysis first;
  first.storedLevel = 1;
  first.name = "Level01";
  // Windows count tap moments from 1: the four 0s start at the third letter, hence {3, 4, 0}. The
  // saving window also takes in the two dots that follow, hence 6 frames, and its -1 stands for no
  // cup.
  first.launches.push_back({0, "xx0000..x", {3, 4, 0}, {3, 6, -1}, {}});
  first.launches.push_back({1, "x.x", {}, {2, 1, -1}, {}});
  first.bot = Games(4, 1, {6.0, 9.5});
  first.bot.cupEntries = 5;
  first.bot.keptEntries = 4;
  first.bot.reentries = 2;
  first.step = 2;
  first.hard = true;
  ShotSweep shot;
  shot.shot = 1;
  shot.launcher = 0;
  shot.launchedAt = 3.5;
  shot.ballsInCups = 1;
  // The '!' ends the scoring window after two frames but not the saving window, which runs on for
  // 6. The three 0s and the '!' are the 4 cup entries, of which 3 are kept.
  shot.taps = "x00!0..x";
  shot.scoring = {2, 2, 0};
  shot.saving = {2, 6, -1};
  shot.reentries = 1;
  shot.cupEntries = 4;
  shot.keptEntries = 3;
  first.inPlay.shots = {shot};
  shot.shot = 2;
  // The second shot keeps the first one's letters, saving window and entry counts. Its letters
  // still hold a '!' while its re-entries are 0, so a total of 1 shows that the field is summed
  // and the letters are not counted.
  shot.scoring = {1, 5, 1};
  shot.reentries = 0;
  first.inPlay.shots.push_back(shot);
  a.levels = {tutorial, first};
  a.steps.push_back({2, 1, 1, first.bot});
  a.cupEntries = 5;
  a.keptEntries = 4;
  a.reentries = 2;
  return a;
}

TEST(LevelAnalysisTest, TheTableHasALinePerLauncherThenTheStepsAndTheCatch) {
  const std::string table = FormatAnalysisTable(Sample());
  EXPECT_NE(table.find("tutorial         -                        -        -          4.2        100       3.3    3.3       0        0"
                       "           0     -\n"),
            std::string::npos)
      << table;
  // 4 frames are 67 ms, into cup 0 from 50 ms on, and 6 frames are 100 ms. Of 4 games 2 are won, 1
  // lost and 1 unresolved: 50, 25 and 25.
  EXPECT_NE(table.find("1                0               67 (0, 50)      100            -         50       6.0    9.5      25       25"
                       "           2  2 hard\n"),
            std::string::npos)
      << table;
  // A further launcher's line carries only its windows; the level number and the bot's figures
  // stand on the first line alone.
  EXPECT_NE(table.find("                 1                        0       17\n"), std::string::npos) << table;
  EXPECT_NE(table.find("   2      1-1              50       6.0      25       25\n"), std::string::npos) << table;
  EXPECT_NE(table.find("cup entries still in their cup 1 s later: 4 of 5 (80%)"), std::string::npos) << table;

  // Measured without games, a level shows no rates rather than rates of 0.
  ContentAnalysis unplayed = Sample();
  // Only the levels' games are cleared. The windows, the step and the hard mark have to survive in
  // the row.
  for (LevelAnalysis& level : unplayed.levels) level.bot = BotGames{};
  const std::string windows = FormatAnalysisTable(unplayed);
  EXPECT_NE(windows.find("1                0               67 (0, 50)      100            -          -         -      -       -        -"
                         "           -  2 hard\n"),
            std::string::npos)
      << windows;
}

TEST(LevelAnalysisTest, TheJsonCarriesEveryFigure) {
  const nlohmann::json j = nlohmann::json::parse(FormatAnalysisJson(Sample()));
  EXPECT_EQ(j["seeds"], 4);
  ASSERT_EQ(j["levels"].size(), 2u);
  EXPECT_EQ(j["levels"][0]["tutorial"], true);
  EXPECT_TRUE(j["levels"][0]["launchers"].empty());
  const auto& first = j["levels"][1];
  EXPECT_EQ(first["name"], "Level01");
  EXPECT_EQ(first["idleLossSeconds"], nullptr);
  EXPECT_EQ(first["launchers"][0]["taps"], "xx0000..x");
  EXPECT_EQ(first["launchers"][0]["scoring"]["cup"], 0);
  EXPECT_DOUBLE_EQ(first["launchers"][0]["saving"]["ms"].get<double>(), 100.0);
  // A saving window belongs to no cup, so its -1 is left out of the JSON instead of being written
  // as a cup number.
  EXPECT_FALSE(first["launchers"][0]["saving"].contains("cup"));
  EXPECT_EQ(first["bot"]["lost"], 1);
  EXPECT_DOUBLE_EQ(first["bot"]["p90WinSeconds"].get<double>(), 9.5);
  EXPECT_EQ(j["steps"][0]["firstLevel"], 1);
  EXPECT_EQ(j["keptEntries"], 4);
}

// What a level object adds: its step and hard mark, the games with no result and the
// re-entries, and every shot swept in play; each of the type a reader expects.
TEST(LevelAnalysisTest, TheJsonAddsStepsUnresolvedGamesReentriesAndTheShotsInPlay) {
  const nlohmann::json j = nlohmann::json::parse(FormatAnalysisJson(Sample()));
  const auto& tutorial = j["levels"][0];
  const auto& first = j["levels"][1];
  // Equal numbers of different JSON types compare equal, 2 and 2.0 for instance, so the type is
  // checked on its own. The value is a reference into the parsed document, which has to outlive
  // the table.
  struct Field {
    const nlohmann::json& value;
    nlohmann::json::value_t type;
    nlohmann::json expected;
  };
  using T = nlohmann::json::value_t;
  // The inPlay figures are sums over both shots: 8 + 8 tap moments, 4 + 4 entries, 3 + 3 kept, 1 +
  // 0 re-entries.
  const Field fields[] = {
      {first["step"], T::number_unsigned, 2},
      {first["hard"], T::boolean, true},
      {tutorial["step"], T::number_unsigned, 0},
      {tutorial["hard"], T::boolean, false},
      {first["bot"]["unresolved"], T::number_unsigned, 1},
      {first["bot"]["reentries"], T::number_unsigned, 2},
      {tutorial["bot"]["unresolved"], T::number_unsigned, 0},
      {j["steps"][0]["step"], T::number_unsigned, 2},
      {j["reentries"], T::number_unsigned, 2},
      {first["inPlay"]["reentries"], T::number_unsigned, 1},
      {first["inPlay"]["tapMoments"], T::number_unsigned, 16},
      {first["inPlay"]["cupEntries"], T::number_unsigned, 8},
      {first["inPlay"]["keptEntries"], T::number_unsigned, 6},
      {first["inPlay"]["botTapJitterMs"], T::number_float, 0.0},
      {j["inPlayReentries"], T::number_unsigned, 1},
      {j["inPlayCupEntries"], T::number_unsigned, 8},
      {first["inPlay"]["shots"][0]["ballsInCups"], T::number_unsigned, 1},
      {first["inPlay"]["shots"][0]["taps"], T::string, "x00!0..x"},
  };
  for (const Field& f : fields) {
    EXPECT_EQ(f.value.type(), f.type) << f.value;
    EXPECT_EQ(f.value, f.expected);
  }
  const double frameMs = double{engine::kFrameSeconds} * 1000.0;
  EXPECT_NEAR(first["inPlay"]["scoringMs"]["shortest"].get<double>(), 2 * frameMs, 0.1);
  EXPECT_NEAR(first["inPlay"]["scoringMs"]["median"].get<double>(), 2 * frameMs, 0.1) << "nearest rank of two";
  EXPECT_NEAR(first["inPlay"]["savingMs"]["median"].get<double>(), 6 * frameMs, 0.1);
  EXPECT_EQ(tutorial["inPlay"]["scoringMs"]["shortest"], nullptr) << "no shots, no window";
  EXPECT_EQ(first["inPlay"]["shots"][1]["scoring"]["cup"], 1);
  EXPECT_EQ(first["bot"]["games"], 4) << "the fields it had stay";
}

TEST(LevelAnalysisTest, TheTableSaysWhichTapErrorTheBotPlayedAtAndShowsTheShotsInPlay) {
  ContentAnalysis a = Sample();
  a.options.tapJitterMs = 80.0f;
  const std::string table = FormatAnalysisTable(a);
  EXPECT_EQ(table.rfind("the bot: 80 ms tap error, 4 seeds, 120 s limit\n", 0), 0u) << table;
  // The windows are 2 and 5 frames, so the shortest and the nearest-rank median are both 33 ms.
  // One re-entry stands against 16 tap moments, and 6 of 8 entries kept make 75.
  EXPECT_NE(table.find("\n1             2                 33      33               100     100                1 (16)      75\n"),
            std::string::npos)
      << table;
  EXPECT_NE(table.find("the same over every shot swept in play: 6 of 8 (75%)"), std::string::npos) << table;
  EXPECT_NE(table.find("re-entries (a ball switched off by its own cup) in the bot's games: 2"), std::string::npos) << table;
}

}  // namespace
