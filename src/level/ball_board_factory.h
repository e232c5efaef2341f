#pragma once
// The board catalogue: one board template per BallCountType.
#include "level/ball_board_behaviour.h"
#include "level/level_data.h"
#include "platform/core/object_template.h"
#include "platform/core/transform.h"
#include "util/singleton.h"

class BallBoardFactory final : public Singleton<BallBoardFactory> {
 public:
  // Placed exactly on the parent; null (after logging) when the type has no board.
  BallBoardBehaviour* GetBoard(BallCountType countType, engine::Transform* _ballBoardParent);
  bool HasBoard(BallCountType countType) const;

  template <class Visit>
  void Reflect(Visit&& visit) {
    visit("_x1BallBoard", _x1BallBoard);
    visit("_x3BallBoard", _x3BallBoard);
    visit("_x4BallBoard", _x4BallBoard);
    visit("_x5BallBoard", _x5BallBoard);
  }

 private:
  const engine::Template<BallBoardBehaviour>* TemplateFor(BallCountType countType) const;

  engine::Template<BallBoardBehaviour> _x1BallBoard;
  engine::Template<BallBoardBehaviour> _x3BallBoard;
  engine::Template<BallBoardBehaviour> _x4BallBoard;
  engine::Template<BallBoardBehaviour> _x5BallBoard;
};
