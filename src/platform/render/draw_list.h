#pragma once
// What one picture holds, gathered from the scene as the main camera sees it. A renderer backend
// draws the list; building it needs no GPU, so tests can check what would be drawn.
#include <vector>

#include <glm/glm.hpp>

#include "platform/render/mesh.h"
#include "platform/render/scene_settings.h"
#include "platform/ui/ui_draw_list.h"

namespace engine {

class GameObject;
class Scene;

struct DrawItem {
  MeshKey mesh;
  glm::mat4 model{1.0f};  // unit mesh to world
  glm::vec4 color{1.0f};  // as authored (sRGB)
  bool operator==(const DrawItem&) const = default;
};

// A round, camera-facing dot, blended over the scene.
struct Billboard {
  glm::vec3 position{0.0f};
  float size = 0.1f;
  glm::vec4 color{1.0f};
  bool operator==(const Billboard&) const = default;
};

struct DrawList {
  bool hasCamera = false;
  glm::mat4 view{1.0f};
  glm::mat4 projection{1.0f};
  glm::vec3 eye{0.0f};
  std::vector<DrawItem> items;
  std::vector<Billboard> billboards;
  // What the shadows must cover: the points the camera frames (the play), none to take the
  // settings' sphere.
  std::vector<glm::vec3> shadowFocus;
  // Drawn over the scene, camera or not.
  UiDrawList ui;
};

// The picture now: for every enabled Renderer on an active object its mesh (a rope's tube or an
// IK chain's limbs when it sits on one), the particles of every playing particle system, the
// dots of every trail, and the points the live camera's framing keeps in view.
// Nothing but the background without an active camera.
void CollectDrawList(const Scene& scene, const SceneSettings& settings, double time, DrawList& out);

class Renderer;

// What `renderer` draws now, as CollectDrawList draws it, after what `out` holds.
void AppendDrawItem(const Renderer& renderer, std::vector<DrawItem>& out, const SceneSettings& settings = {});

// What each enabled renderer of `root` and its active children draws now, as CollectDrawList
// draws it, after what `out` holds.
void AppendDrawItems(const GameObject& root, std::vector<DrawItem>& out, const SceneSettings& settings = {});

// The corners of the boxes around what each enabled renderer of `root` and its active children
// draws now, as CollectDrawList would draw it: its drawn bounds, for framing.
void AppendDrawnCorners(const GameObject& root, std::vector<glm::vec3>& out, const SceneSettings& settings = {});

}  // namespace engine
