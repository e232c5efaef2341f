#pragma once
// The authored records of a level: which balls its board shows (the goal, in order) and which
// cups take part. Records are shared, read-only data: every spawn of a level may use one.
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

enum class BallColor { None = 0, Blue = 1, Green = 2, Orange = 3, Purple = 4, Red = 5, Yellow = 6 };

enum class BallCountType { Single = 1, Triple = 3, Quadruple = 4, Quintuple = 5 };

std::string ToString(BallColor color);
std::string ToString(BallCountType type);

// A level has at most five cups; the cup colour state and the win target have one slot each.
inline constexpr int kCupSlots = 5;

class LevelData {
 public:
  virtual ~LevelData() = default;

  ::BallCountType BallCountType = ::BallCountType::Single;
  std::vector<BallColor> BallColors;
  std::vector<bool> CupIndices;
  // The difficulty step the level is authored into, from 1; none for the grouping in threes.
  std::optional<int> Step;
  // Authored as a hard level of its step.
  bool Hard = false;
};

// The tutorial's record: what makes it one is its kind.
class TutorialLevelData final : public LevelData {
 public:
  bool IsTutorial = true;
};

// The colours the tutorial's launchers fire instead of random balls: shot k has entry k mod 6.
const std::vector<BallColor>& TutorialBallColors();

using LevelDataPtr = std::shared_ptr<const LevelData>;
using TutorialLevelDataPtr = std::shared_ptr<const TutorialLevelData>;

// The colour the target asks of cup slot `slot`: the marked cups take the board's colours in
// order; None for a slot the target leaves empty.
BallColor TargetAt(const LevelData& data, std::size_t slot);
// Whether the cups' colours, slot by slot, are the level's target: the k-th marked cup holds
// BallColors[k]; unmarked slots and slots without a cup hold None, and so do marked cups past the
// end of BallColors (bad data). Asked whenever a cup changes colour, so it builds nothing.
bool MatchesTarget(const LevelData& data, const std::vector<BallColor>& colors);

// A broken rule of a record: the field it is about ("CupIndices", or an entry "CupIndices/3";
// empty when it is about the level) and a sentence that says what is wrong.
struct LevelDataProblem {
  std::string field;
  std::string message;
};

// Checks a record against a level with `cupCount` cups and a board of `boardSlots` positions
// (-1 when the board is not known). Empty when the record is sound.
std::vector<LevelDataProblem> FindLevelDataProblems(const LevelData& data, int cupCount, int boardSlots);
// The same problems, as sentences only.
std::vector<std::string> ValidateLevelData(const LevelData& data, int cupCount, int boardSlots);
