#pragma once
// The UI laid out on the screen: each canvas scaled to it, each widget's rectangle, the order of
// drawing (by hierarchy: a parent under its children, earlier siblings under later ones), and
// which widget a screen point lands on.
#include <memory>
#include <optional>
#include <vector>

#include <glm/glm.hpp>

#include "platform/core/input.h"
#include "platform/core/object.h"

namespace engine {

class Button;
class Canvas;
class GameObject;
class Scene;

// A rectangle in an object's own space, where its pivot is the origin.
struct UiRect {
  glm::vec2 min{0.0f};
  glm::vec2 size{0.0f};
  glm::vec2 Max() const { return min + size; }
  bool Contains(const glm::vec2& p) const { return p.x >= min.x && p.y >= min.y && p.x <= min.x + size.x && p.y <= min.y + size.y; }
};

class UiLayout {
 public:
  // Scales every canvas to the screen and keeps each widget at its anchors.
  static void Apply(Scene& scene);
  static void Apply(Canvas& canvas);
  // The same for what is shown only, as every frame needs: a widget hidden now is laid out when
  // it shows, to the same place.
  static void ApplyShown(Scene& scene);
  // The object's rectangle as last laid out; none for an object under no canvas.
  static std::optional<UiRect> LocalRect(const GameObject& object);
  // Its corners on the screen, in pixels: bottom left, bottom right, top right, top left.
  static std::optional<std::vector<glm::vec2>> ScreenCorners(const GameObject& object);
  // The centre of its rectangle on the screen.
  static std::optional<glm::vec2> ScreenCenter(const GameObject& object);
  // Whether the screen point falls inside its rectangle.
  static bool Contains(const GameObject& object, const glm::vec2& screenPoint);
  // The objects under every canvas that are active in the hierarchy, in drawing order.
  static std::vector<GameObject*> DrawOrder(const Scene& scene);
  // The topmost object that takes presses (a button, or an image that is a raycast target) at
  // the point; none when the press goes through to the scene.
  static GameObject* HitTest(const Scene& scene, const glm::vec2& screenPoint);
  // The button a press on the object reaches: its own or its nearest ancestor's, below the canvas.
  static Button* ButtonOf(GameObject& object);
};

// Runs at the start of every frame, after the input: lays the UI out, takes the presses that land
// on it (so neither the scene nor the components that ask for presses see them), and clicks a
// button that is pressed and released inside it.
class UiInput final : public PointerHandler {
 public:
  void Handle(InputState& input) override;

 private:
  // The button held down since its press, until the release.
  Ref<Button> _held;
};

}  // namespace engine
