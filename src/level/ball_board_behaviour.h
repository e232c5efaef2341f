#pragma once
// The board that shows a level's goal: the level's balls, frozen, one per slot.
#include <vector>

#include "level/ball_behaviour.h"
#include "platform/core/component.h"
#include "platform/core/transform.h"

class BallBoardBehaviour final : public engine::Component {
 public:
  void Initialize(std::vector<engine::Ref<BallBehaviour>> boardBalls);
  // Sends the balls back to the pool; the board itself stays until its level goes.
  void Dispose();

  int SlotCount() const { return static_cast<int>(_ballPositions.size()); }
  const std::vector<engine::Ref<BallBehaviour>>& Balls() const { return _balls; }

  template <class Visit>
  void Reflect(Visit&& visit) {
    visit("_ballPositions", _ballPositions);
  }

 private:
  void SetBalls(const std::vector<engine::Ref<BallBehaviour>>& boardBalls);

  std::vector<engine::Ref<engine::Transform>> _ballPositions;
  std::vector<engine::Ref<BallBehaviour>> _balls;
};
