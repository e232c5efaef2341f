/*
 * Folds the clock, the screen size and a depth-first walk of the scene into one number, where the
 * order of the adds matters as much as the values.
 */
#include "flow/state_hash.h"

#include <vector>

#include "platform/engine/engine.h"
#include "platform/core/game_object.h"
#include "platform/core/transform.h"

namespace {

void HashTree(StateHash& hash, const engine::GameObject& object) {
  const engine::Transform& t = object.GetTransform();
  hash.Add(static_cast<std::uint8_t>(object.ActiveSelf()));
  hash.Add(t.LocalPosition());
  hash.Add(t.LocalRotation());
  hash.Add(t.LocalScale());
  // Marks where a subtree ends: without it, a parent with two children and a chain of three could
  // feed the same bytes.
  hash.AddCount(t.Children().size());
  for (const engine::Transform* child : t.Children()) HashTree(hash, child->GetGameObject());
}

}  // namespace

std::uint64_t HashGameState(engine::Engine& engine) {
  StateHash hash;
  hash.Add(engine.Time().time);
  hash.Add(engine.Time().timeScale);
  hash.Add(engine.Settings().screenWidth);
  hash.Add(engine.Settings().screenHeight);
  const std::vector<engine::GameObject*> roots = engine.Scene().RootObjects();
  hash.AddCount(roots.size());
  for (const engine::GameObject* root : roots) HashTree(hash, *root);
  return hash.Value();
}
