/*
 * Picks a board template by ball count, spawns it through the object pool and fits it to the given
 * parent. The availability check and the spawn share one lookup, so they agree on which types have
 * a template.
 */
#include "level/ball_board_factory.h"

#include "platform/core/game_object.h"
#include "platform/core/log.h"
#include "platform/core/object_pool.h"

const engine::Template<BallBoardBehaviour>* BallBoardFactory::TemplateFor(BallCountType countType) const {
  const engine::Template<BallBoardBehaviour>* chosen = nullptr;
  // A value outside these four cases leaves the choice null, which callers treat as having no
  // board.
  switch (countType) {
    case BallCountType::Single: chosen = &_x1BallBoard; break;
    case BallCountType::Triple: chosen = &_x3BallBoard; break;
    case BallCountType::Quadruple: chosen = &_x4BallBoard; break;
    case BallCountType::Quintuple: chosen = &_x5BallBoard; break;
  }
  // Two failures become one null: a type without a case, and a case whose template was left unset.
  return chosen != nullptr && *chosen ? chosen : nullptr;
}

// True means a template is set; GetBoard can still return null, because the component on the root
// is checked only after spawning.
bool BallBoardFactory::HasBoard(BallCountType countType) const { return TemplateFor(countType) != nullptr; }

BallBoardBehaviour* BallBoardFactory::GetBoard(BallCountType countType, engine::Transform* _ballBoardParent) {
  const engine::Template<BallBoardBehaviour>* boardTemplate = TemplateFor(countType);
  if (boardTemplate == nullptr) {
    engine::Log::Error("There is no ball board for BallCountType " + ToString(countType) + ".");
    return nullptr;
  }
  engine::ObjectPool& pool = engine::ObjectPool::Instance();
  engine::GameObject& instance =
      pool.Spawn(boardTemplate->Source(), nullptr, glm::vec3(0.0f), glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
  BallBoardBehaviour* board = instance.GetComponent<BallBoardBehaviour>();
  if (board == nullptr) {
    engine::Log::Error("Ball board template '" + boardTemplate->Name() + "' has no BallBoardBehaviour on its root.");
    // The instance is already spawned, so it goes back to the pool rather than staying behind
    // without an owner.
    pool.Recycle(instance);
    return nullptr;
  }
  engine::Transform& t = instance.GetTransform();
  t.SetParent(_ballBoardParent, true);
  // These come after SetParent because they are relative to it; the board then shares the parent's
  // position, rotation and scale.
  t.SetLocalPosition(glm::vec3(0.0f));
  t.SetLocalRotation(glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
  t.SetLocalScale(glm::vec3(1.0f));
  return board;
}
