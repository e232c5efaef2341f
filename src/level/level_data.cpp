/*
 * Turns a level record into the colour each cup slot should hold, and checks that the record fits
 * its level. TargetAt pairs marked cups with board colours, and MatchesTarget applies it to every
 * slot to decide a win. FindLevelDataProblems lists the broken rules with their fields, and
 * ValidateLevelData keeps only the sentences.
 */
#include "level/level_data.h"

std::string ToString(BallColor color) {
  switch (color) {
    case BallColor::None: return "None";
    case BallColor::Blue: return "Blue";
    case BallColor::Green: return "Green";
    case BallColor::Orange: return "Orange";
    case BallColor::Purple: return "Purple";
    case BallColor::Red: return "Red";
    case BallColor::Yellow: return "Yellow";
  }
  // A number cast to the enum may match no case; it is then printed as it is, so 9 gives "9" and a
  // message can still name it.
  return std::to_string(static_cast<int>(color));
}

std::string ToString(BallCountType type) {
  switch (type) {
    case BallCountType::Single: return "Single";
    case BallCountType::Triple: return "Triple";
    case BallCountType::Quadruple: return "Quadruple";
    case BallCountType::Quintuple: return "Quintuple";
  }
  return std::to_string(static_cast<int>(type));
}

const std::vector<BallColor>& TutorialBallColors() {
  static const std::vector<BallColor> colors{BallColor::Blue,   BallColor::Green, BallColor::Orange,
                                             BallColor::Yellow, BallColor::Red,   BallColor::Orange};
  return colors;
}

// `k` counts the marked cups before `slot`. With CupIndices {true, false, true} and BallColors
// {Red, Blue}, slot 2 has one mark before it and gets Blue, while slot 1 is unmarked and slot 3 is
// past the end, so both give None.
BallColor TargetAt(const LevelData& data, std::size_t slot) {
  std::size_t k = 0;
  for (std::size_t i = 0; i < data.CupIndices.size() && i < slot; ++i)
    if (data.CupIndices[i]) ++k;
  if (slot >= data.CupIndices.size() || !data.CupIndices[slot] || k >= data.BallColors.size()) return BallColor::None;
  return data.BallColors[k];
}

bool MatchesTarget(const LevelData& data, const std::vector<BallColor>& colors) {
  if (colors.size() != static_cast<std::size_t>(kCupSlots)) return false;
  for (std::size_t i = 0; i < colors.size(); ++i)
    if (colors[i] != TargetAt(data, i)) return false;
  return true;
}

std::vector<LevelDataProblem> FindLevelDataProblems(const LevelData& data, int cupCount, int boardSlots) {
  std::vector<LevelDataProblem> problems;
  auto entry = [](const char* field, std::size_t i) { return std::string(field) + "/" + std::to_string(i); };
  const int type = static_cast<int>(data.BallCountType);
  if (type != 1 && type != 3 && type != 4 && type != 5)
    problems.push_back({"BallCountType", "BallCountType " + std::to_string(type) +
                                             " is not one of Single, Triple, Quadruple, Quintuple"});
  // A negative `boardSlots` skips this rule, for callers that have no board yet.
  if (boardSlots >= 0 && static_cast<int>(data.BallColors.size()) > boardSlots)
    problems.push_back({"BallColors", "BallColors has " + std::to_string(data.BallColors.size()) +
                                          " entries but the board has " + std::to_string(boardSlots) + " slots"});
  for (std::size_t i = 0; i < data.BallColors.size(); ++i)
    if (data.BallColors[i] == BallColor::None)
      problems.push_back({entry("BallColors", i), "BallColors[" + std::to_string(i) + "] is None, which is never a ball"});
  if (cupCount > kCupSlots)
    problems.push_back({"", "the level has " + std::to_string(cupCount) + " cups, more than " + std::to_string(kCupSlots)});
  // A longer list is accepted, as long as the entries beyond the cups are false.
  if (static_cast<int>(data.CupIndices.size()) < cupCount)
    problems.push_back({"CupIndices", "CupIndices has " + std::to_string(data.CupIndices.size()) + " entries for " +
                                          std::to_string(cupCount) + " cups"});
  std::size_t marked = 0;
  for (std::size_t i = 0; i < data.CupIndices.size(); ++i) {
    if (!data.CupIndices[i]) continue;
    // Marks without a cup are counted too, so one bad entry can break this rule and the colour
    // count below.
    ++marked;
    if (static_cast<int>(i) >= cupCount || static_cast<int>(i) >= kCupSlots)
      problems.push_back({entry("CupIndices", i), "CupIndices[" + std::to_string(i) + "] is true but the level has " +
                                                      std::to_string(cupCount) + " cups"});
  }
  // Fewer marks than colours is allowed: the colours left over are asked of no cup. With more
  // marks than colours, TargetAt would give None for the last marked cups.
  if (marked > data.BallColors.size())
    problems.push_back({"CupIndices", std::to_string(marked) + " cups are marked but BallColors has only " +
                                          std::to_string(data.BallColors.size()) + " colours"});
  return problems;
}

std::vector<std::string> ValidateLevelData(const LevelData& data, int cupCount, int boardSlots) {
  std::vector<std::string> sentences;
  for (auto& problem : FindLevelDataProblems(data, cupCount, boardSlots)) sentences.push_back(std::move(problem.message));
  return sentences;
}
