// The challenge of the shipped levels, measured by the level analysis on real physics with the
// bot at three tap errors over 30 seeds: an exact player wins every level soon, a person-like
// one loses more as the steps rise and most on the hard levels, a loose one still wins the
// first steps, every way into a cup is wide enough to aim for, and no ball leaves a cup it fell
// into. Every figure is a simulation outcome for fixed seeds, not a timing.
#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "flow/level_analysis.h"
#include "support/shipped_game.h"

namespace {

constexpr int kSeeds = 30;
constexpr float kExactMs = 40.0f, kPersonMs = 80.0f, kLooseMs = 150.0f;

// The analysis at one tap error. Each test measures one error: the sweeps do not depend on the
// error, so only the exact one takes them.
ContentAnalysis Analysis(float jitterMs) {
  AnalysisOptions options;
  options.seeds = kSeeds;
  options.tapJitterMs = jitterMs;
  options.sweep = options.inPlay = jitterMs == kExactMs;
  options.jobs = static_cast<int>(std::max(2u, std::thread::hardware_concurrency()));
  return AnalyzeLevels(&MakeShippedGame, options).value_or(ContentAnalysis{});
}

std::string Describe(const LevelAnalysis& level) {
  return level.name + " (step " + std::to_string(level.step) + (level.hard ? ", hard" : "") + ")";
}

// The regular levels' games of each step together; hard levels apart.
std::map<int, BotGames> RegularSteps(const ContentAnalysis& analysis) {
  std::map<int, BotGames> steps;
  for (const LevelAnalysis& level : analysis.levels) {
    if (level.storedLevel == 0 || level.hard) continue;
    BotGames& step = steps[level.step];
    step.games += level.bot.games;
    step.won += level.bot.won;
    step.lost += level.bot.lost;
  }
  return steps;
}

class ShippedChallengeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!kMeasureUninstrumented) GTEST_SKIP() << "measured in the uninstrumented build";
  }
};

// Hard levels come from the third step on, in every step after, so that the loose player's first
// two steps hold none.
void ExpectSixtyLevelsInRisingStepsWithHardOnesAmongThem(const ContentAnalysis& analysis) {
  ASSERT_GE(ShippedRegularLevelCount(), 60);
  int previousStep = 1;
  std::map<int, int> hardByStep;
  for (const LevelAnalysis& level : analysis.levels) {
    if (level.storedLevel == 0) continue;
    EXPECT_GE(level.step, previousStep) << Describe(level) << ": steps do not fall";
    previousStep = level.step;
    hardByStep[level.step] += level.hard ? 1 : 0;
  }
  ASSERT_GE(hardByStep.size(), 4u);
  for (const auto& [step, hard] : hardByStep) {
    if (step <= std::next(hardByStep.begin())->first) {
      EXPECT_EQ(hard, 0) << "step " << step;
    } else {
      EXPECT_GT(hard, 0) << "step " << step;
    }
  }
}

void ExpectEveryLevelWonWithinAMinute(const ContentAnalysis& analysis) {
  for (const LevelAnalysis& level : analysis.levels) {
    if (level.storedLevel == 0) continue;
    EXPECT_EQ(level.bot.games, kSeeds) << Describe(level);
    EXPECT_GE(level.bot.won * 10, level.bot.games * 9) << Describe(level) << ": won in 90% of games within 120 s";
    const std::optional<double> p90 = level.bot.P90WinSeconds();
    ASSERT_TRUE(p90.has_value()) << Describe(level);
    EXPECT_LE(*p90, 60.0) << Describe(level) << ": 90% of its wins";
  }
}

void ExpectLossesToRiseByStepAndEveryLevelToResolve(const ContentAnalysis& analysis) {
  for (const LevelAnalysis& level : analysis.levels) {
    if (level.storedLevel == 0) continue;
    EXPECT_LE(level.bot.Unresolved() * 20, level.bot.games) << Describe(level) << ": unresolved at 120 s";
    if (level.hard) {
      EXPECT_GE(level.bot.LossRate(), 0.25) << Describe(level);
      EXPECT_LE(level.bot.LossRate(), 0.50) << Describe(level);
    }
  }
  const std::map<int, BotGames> steps = RegularSteps(analysis);
  ASSERT_GE(steps.size(), 2u);
  EXPECT_LE(steps.begin()->second.LossRate(), 0.05) << "the first step";
  const BotGames& last = steps.rbegin()->second;
  EXPECT_GE(last.LossRate(), 0.15) << "the last step";
  EXPECT_LE(last.LossRate(), 0.35) << "the last step";
  double previous = 0.0;
  for (const auto& [number, step] : steps) {
    EXPECT_GE(step.LossRate(), previous) << "step " << number << " loses no less than the one before";
    previous = step.LossRate();
  }
  EXPECT_GT(last.LossRate(), steps.begin()->second.LossRate()) << "the risk rises";
}

void ExpectTheFirstTwoStepsWon(const ContentAnalysis& analysis) {
  const std::map<int, BotGames> steps = RegularSteps(analysis);
  ASSERT_GE(steps.size(), 2u);
  const int secondStep = std::next(steps.begin())->first;
  for (const LevelAnalysis& level : analysis.levels) {
    if (level.storedLevel == 0 || level.step > secondStep) continue;
    EXPECT_GE(level.bot.won * 10, level.bot.games * 6) << Describe(level);
  }
}

// A launcher that can score reaches each cup it scores into through a window wide enough to aim
// for; a launcher whose balls only want saving scores into none.
void ExpectEveryWayIntoACupWideEnoughToAimFor(const ContentAnalysis& analysis) {
  for (const LevelAnalysis& level : analysis.levels) {
    if (level.storedLevel == 0) continue;
    ASSERT_FALSE(level.launches.empty()) << Describe(level);
    bool scores = false;
    for (const LaunchSweep& sweep : level.launches) {
      if (sweep.scoring.frames == 0) continue;
      scores = true;
      EXPECT_GE(sweep.scoring.Ms(), level.hard ? 150.0 : 250.0)
          << Describe(level) << " launcher " << sweep.launcher << ": " << sweep.taps;
    }
    EXPECT_TRUE(scores) << Describe(level) << ": some launcher scores";
  }
}

// Over every shot swept as play brings it: no re-entry, and the cups keep what falls in; and a
// player who never taps loses every level.
void ExpectCupsToKeepTheirBallsAndIdlePlayToLose(const ContentAnalysis& analysis) {
  int reentries = 0, entries = 0, kept = 0;
  for (const LevelAnalysis& level : analysis.levels) {
    reentries += level.inPlay.Reentries();
    entries += level.inPlay.CupEntries();
    kept += level.inPlay.KeptEntries();
    if (level.storedLevel != 0) {
      EXPECT_TRUE(level.idleLossSeconds.has_value()) << Describe(level) << ": an idle player loses";
    }
  }
  EXPECT_EQ(reentries, 0) << "over every shot swept";
  ASSERT_GT(entries, 0);
  EXPECT_GE(kept * 100, entries * 98) << kept << " of " << entries << " entries over every shot swept still in their cup 1 s later";
}

TEST_F(ShippedChallengeTest, AtTheExactError) {
  const ContentAnalysis analysis = Analysis(kExactMs);
  ExpectSixtyLevelsInRisingStepsWithHardOnesAmongThem(analysis);
  ExpectEveryLevelWonWithinAMinute(analysis);
  ExpectEveryWayIntoACupWideEnoughToAimFor(analysis);
  ExpectCupsToKeepTheirBallsAndIdlePlayToLose(analysis);
  EXPECT_EQ(analysis.reentries, 0) << "in the bot's games";
}

TEST_F(ShippedChallengeTest, AtThePersonLikeError) {
  const ContentAnalysis analysis = Analysis(kPersonMs);
  ExpectLossesToRiseByStepAndEveryLevelToResolve(analysis);
  EXPECT_EQ(analysis.reentries, 0) << "in the bot's games";
}

TEST_F(ShippedChallengeTest, AtTheLooseError) {
  const ContentAnalysis analysis = Analysis(kLooseMs);
  ExpectTheFirstTwoStepsWon(analysis);
  EXPECT_EQ(analysis.reentries, 0) << "in the bot's games";
}

}  // namespace
