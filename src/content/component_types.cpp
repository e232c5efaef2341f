/*
 * Keeps one registry of component types, filled on first use from the platform's and then the
 * game's types, and finds entries in it by authored name or by C++ type. Separately, it explains
 * why certain names cannot be placed in a tree.
 */
#include "content/component_types.h"

namespace content {

namespace {

// The map is never changed once built, so pointers to its entries stay valid for the run and can
// be compared as identities, as component_rules.cpp does.
const ComponentTypes& Types() {
  static const ComponentTypes types = [] {
    ComponentTypes all;
    AddPlatformTypes(all);
    AddGameTypes(all);
    return all;
  }();
  return types;
}

}  // namespace

const ComponentType* FindComponentType(std::string_view name) {
  const auto it = Types().find(name);
  return it == Types().end() ? nullptr : &it->second;
}

const ComponentType* FindComponentType(std::type_index type) {
  // A linear scan, since the map is keyed by name. Only the first kind is matched: a type that
  // appears later in an entry's kinds does not find that entry.
  for (const auto& [name, entry] : Types())
    if (!entry.kinds.empty() && entry.kinds.front() == type) return &entry;
  return nullptr;
}

std::string ReservedComponentNote(std::string_view name) {
  static const std::pair<const char*, const char*> reserved[] = {
      {"Transform", "a node's placement is its \"position\", \"rotation\" and \"scale\""},
      {"GameController", "the game controller is made from game.json"},
      {"StandaloneSceneController", "the scene controller is made from game.json \"sceneController\" and levels.json"},
      {"MinigameSceneController", "the scene controller is made from game.json \"sceneController\" and levels.json"},
      {"UIController", "the UI controller is made from ui.json \"uiController\" and game.json \"crossfade\""},
      {"BallFactory", "the ball catalogue is made from balls.json"},
      {"BallBoardFactory", "the board catalogue is made from boards.json"},
      {"AssetController", "the cup materials are made from materials.json"},
      {"ObjectPool", "the object pool is made from game.json \"pools\""},
  };
  for (const auto& [type, note] : reserved)
    if (name == type) return std::string(type) + " cannot be placed in an object tree: " + note;
  // Empty means the name is not reserved; the match is exact, including case.
  return {};
}

}  // namespace content
