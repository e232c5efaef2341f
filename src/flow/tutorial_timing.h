#pragma once
// How the tutorial level feels in real time, the wall time of the game clock (game time over the
// time scale), which is what a new player lives through while the game is slowed:
//   - the longest run of tap moments from the level's start whose single tap wins the level;
//   - how long a player who never taps lasts before the first ball hits the character.
#include <optional>
#include <string>

#include "flow/level_analysis.h"

struct TutorialRealTime {
  double scoringMs = 0.0;
  double firstScoringMs = 0.0;  // where that run begins, from the level's start
  double idleSurvivalSeconds = 0.0;
};

// Nothing when the game has no tutorial, or an idle player is never hit.
std::optional<TutorialRealTime> MeasureTutorialRealTime(const GameMaker& makeGame);

std::string FormatTutorialRealTimeJson(const TutorialRealTime& timing);
