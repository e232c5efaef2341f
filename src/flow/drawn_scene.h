#pragma once
// What a player sees of the level in play: the shapes its renderers draw, where their transforms
// put them, and the colours they show. The bot judges from this alone: nothing here reads a
// body's motion or a trigger volume, which a player never sees.
#include <array>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "level/level_data.h"
#include "platform/render/draw_list.h"

class BallBehaviour;
class LevelBehaviour;

namespace engine {
class Scene;
}

namespace drawn {

// The box around one drawn part, in the world.
struct Box {
  glm::vec3 centre{0.0f};
  glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
  glm::vec3 half{0.0f};
};
Box BoxOf(const engine::DrawItem& item);

struct Ball {
  // Which ball it is, to follow it from frame to frame; never looked into.
  BallBehaviour* id = nullptr;
  BallColor color = BallColor::None;
  glm::vec3 position{0.0f};
  float radius = 0.0f;
};

// A cup's opening: a round mouth at the top of its drawn wall.
struct Cup {
  int slot = 0;
  BallColor shown = BallColor::None;
  glm::vec3 mouth{0.0f};
  glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
  float radius = 0.0f;  // inside the wall
};

// An arm as its limbs are drawn, with what its hand holds, and the place it is led to: a tap
// moves that place along its parent's x to `endX` and back.
struct Arm {
  bool drawn = false;
  std::vector<glm::vec3> joints;  // shoulder to hand
  glm::quat handRotation{1.0f, 0.0f, 0.0f, 0.0f};
  std::vector<Box> bats;
  glm::mat4 targetParent{1.0f};
  glm::vec3 target{0.0f};  // local to targetParent
  float endX = 0.0f;
};

struct Scene {
  std::vector<Ball> balls;
  std::array<Arm, 2> arms;  // right, left
  // The character's drawn parts, its arms and what they hold left out.
  std::vector<Box> body;
  std::vector<Cup> cups;  // the shown ones, by slot
  std::vector<BallColor> board;
};

// Every ball drawn in `scene` now, into `out` (reusing its room).
void LookAtBalls(const engine::Scene& scene, std::vector<Ball>& out);
// The level as it is drawn now, balls included, into `out` (reusing its room).
void Look(const LevelBehaviour& level, Scene& out);

}  // namespace drawn
