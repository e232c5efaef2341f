// The shipped tutorial gives a new player time, in real time: an idle player is not hit in the
// first five seconds, and the tap that wins it may come anywhere in a second or more.
#include <gtest/gtest.h>

#include "flow/tutorial_timing.h"
#include "support/shipped_game.h"

TEST(ShippedTutorialTimingTest, TheWinningTapAndAnIdlePlayerHaveTimeInRealTime) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "measured in the uninstrumented build";
#endif
  const std::optional<TutorialRealTime> timing = MeasureTutorialRealTime(&MakeShippedGame);
  ASSERT_TRUE(timing.has_value()) << "no tutorial, or an idle player is never hit";
  EXPECT_GE(timing->scoringMs, 1000.0) << "from " << timing->firstScoringMs << " ms";
  EXPECT_GE(timing->idleSurvivalSeconds, 5.0);
}
