#pragma once
// What of a level the camera keeps in view, and the room the UI needs around it: the level's
// side of the camera's framing (CameraController hands both to the camera).
#include <vector>

#include <glm/glm.hpp>

#include "platform/render/camera_framing.h"

namespace engine {
class Scene;
}
class LevelBehaviour;

struct LevelBounds {
  std::vector<glm::vec3> launchers;  // each mouth, as wide as its barrel
  std::vector<glm::vec3> cups;       // the shown cups as drawn, pedestals included
  std::vector<glm::vec3> character;  // the character as it hangs, hands at rest
  std::vector<glm::vec3> swing;      // both hands swung out as far as the arms reach, bats included
  std::vector<glm::vec3> board;      // the goal board with its balls
  std::vector<glm::vec3> others;     // the tops of the ropes, click targets
  std::vector<glm::vec3> All() const;
};

// Read from the level as it stands now, so moved or restyled parts are followed.
LevelBounds GatherLevelBounds(const LevelBehaviour& level);

// The picture's margins for the level: a little at every side, at the top the band the in-game
// panel's bar takes at the current screen size, and on the tutorial level the band at the
// bottom where its tap hint stands.
engine::FramingMargins LevelMargins(const engine::Scene& scene, const LevelBehaviour& level);

// Where the play sits along the side with room to spare: low on a tall picture (the room goes to
// the sky and the UI, not to an empty floor), in the middle of a wide one.
glm::vec2 LevelSlack(const LevelBehaviour& level);
