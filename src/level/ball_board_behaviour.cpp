/*
 * Holds a level's balls and lays them out by index, ball k on slot k, each frozen and parented to
 * its slot. The list is kept whole, so disposal also reaches balls that found no slot.
 */
#include "level/ball_board_behaviour.h"

#include <string>

#include "platform/core/game_object.h"
#include "platform/core/log.h"

void BallBoardBehaviour::Initialize(std::vector<engine::Ref<BallBehaviour>> boardBalls) {
  _balls = std::move(boardBalls);
  SetBalls(_balls);
}

void BallBoardBehaviour::SetBalls(const std::vector<engine::Ref<BallBehaviour>>& boardBalls) {
  if (boardBalls.size() > _ballPositions.size())
    engine::Log::Error("Ball board '" + GetGameObject().Name() + "' has " + std::to_string(_ballPositions.size()) +
                       " slots for " + std::to_string(boardBalls.size()) + " balls; the rest are not placed.");
  // With 3 slots and 5 balls, indexes 0 to 2 are placed and balls 3 and 4 stay where they are.
  for (std::size_t k = 0; k < boardBalls.size() && k < _ballPositions.size(); ++k) {
    BallBehaviour* ball = boardBalls[k].Get();
    engine::Transform* slot = _ballPositions[k].Get();
    // A missing ball leaves its slot empty; later balls do not move up.
    if (ball == nullptr || slot == nullptr) continue;
    ball->SetKinematic();
    engine::Transform& t = ball->GetTransform();
    t.SetParent(slot, true);
    // Local values count from the parent, so they are set after parenting: zero puts the ball on
    // the slot's origin.
    t.SetLocalPosition(glm::vec3(0.0f));
    t.SetLocalScale(glm::vec3(1.0f));
  }
}

void BallBoardBehaviour::Dispose() {
  for (const auto& ref : _balls)
    if (BallBehaviour* ball = ref.Get()) ball->Dispose();
}
