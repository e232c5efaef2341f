#pragma once
// How the game looks while the content names no renderers for most of what a player must see.
// The shipped content gives renderers to cups, balls and boards only; this adds the rest by what
// each object is in the game (floor, character, hands, ropes, launchers, click targets) and fits
// meshes to cups and boards. Where the content has a renderer, it is left as authored.
#include <cstddef>

#include "platform/core/scene.h"

class StandInLook {
 public:
  // Dresses whatever appeared since the last call; cheap when nothing did.
  void Apply(engine::Scene& scene);

 private:
  std::size_t _objectCount = 0;
};
