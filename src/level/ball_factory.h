#pragma once
// The ball catalogue: a live ball, from the object pool, for a colour or at random.
#include <vector>

#include "level/ball_behaviour.h"
#include "level/catalogue_dictionaries.h"
#include "util/singleton.h"

class BallFactory final : public Singleton<BallFactory> {
 public:
  BallColorDictionary BallColorPairs;

  // Null when the colour has no template.
  BallBehaviour* GetBall(BallColor ballColor);
  // One entry per colour, in order; an empty entry where GetBall had no ball.
  std::vector<engine::Ref<BallBehaviour>> GetBalls(const std::vector<BallColor>& ballColors);
  // Every entry equally likely; null when the catalogue is empty.
  BallBehaviour* GetRandomBall();
  // Makes balls until `count` of every colour wait in the pool (a level's start does this, so that
  // its shots never build one).
  void FillPools(int count);

  template <class Visit>
  void Reflect(Visit&& visit) {
    visit("BallColorPairs", BallColorPairs);
  }

 private:
  BallBehaviour* Spawn(const engine::Template<BallBehaviour>& ballTemplate);
};
