/*
 * Runs MatchesTarget over a table of boards, cup marks and cup contents, one gtest case per row.
 * The test body loads the board and marks into a fresh LevelData and compares the verdict with the
 * row's flag. The lists may differ in length, which several rows use on purpose. Row names become
 * part of the test names, so they must be unique and alphanumeric.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "level/level_data.h"

namespace {

constexpr BallColor N = BallColor::None;
constexpr BallColor B = BallColor::Blue;
constexpr BallColor G = BallColor::Green;
constexpr BallColor R = BallColor::Red;

// The board gives colours in order, while marks and cups go by slot. Board {B, R} with slots 1 and
// 3 marked wants blue in 1, red in 3 and None elsewhere.
struct TargetCase {
  std::string name;
  std::vector<BallColor> board;
  std::vector<bool> marked;
  std::vector<BallColor> cups;
  bool matches;
};

class MatchesTargetTest : public ::testing::TestWithParam<TargetCase> {};

TEST_P(MatchesTargetTest, TheMarkedCupsHoldTheBoardsColoursInOrder) {
  const TargetCase& c = GetParam();
  LevelData data;
  data.BallColors = c.board;
  data.CupIndices = c.marked;
  EXPECT_EQ(MatchesTarget(data, c.cups), c.matches);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MatchesTargetTest,
    ::testing::Values(
        TargetCase{"AllFiveMarked", {B, G, R, B, G}, {true, true, true, true, true}, {B, G, R, B, G}, true},
        TargetCase{"TheOrderMatters", {B, G, R}, {true, true, true, false, false}, {G, B, R, N, N}, false},
        TargetCase{"MarkedCupsTakeTheColoursInTurn", {B, R}, {false, true, false, true, false}, {N, B, N, R, N}, true},
        TargetCase{"AnUnmarkedCupMustStayEmpty", {B}, {true, false, false, false, false}, {B, G, N, N, N}, false},
        TargetCase{"AMarkedCupStillEmpty", {B, R}, {true, true, false, false, false}, {B, N, N, N, N}, false},
        TargetCase{"MarksPastTheBoardsColoursStayEmpty", {B}, {true, true, false, false, false}, {B, N, N, N, N}, true},
        TargetCase{"SlotsWithoutACupStayEmpty", {B, G}, {true, true}, {B, G, N, N, N}, true},
        TargetCase{"NotOneColourPerSlot", {B}, {true, false, false, false, false}, {B, N, N, N}, false}),
    [](const ::testing::TestParamInfo<TargetCase>& param) { return param.param.name; });

}  // namespace
