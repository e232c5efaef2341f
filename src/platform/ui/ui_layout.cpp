#include "platform/ui/ui_layout.h"

#include <cmath>

#include "platform/core/current_engine.h"
#include "platform/core/game_object.h"
#include "platform/core/input.h"
#include "platform/core/scene.h"
#include "platform/core/transform.h"
#include "platform/ui/ui_widgets.h"

namespace engine {
namespace {

// An object's rectangle and, inside it, where its widgets keep clear of the screen's notch,
// rounded corners and home bar; both in the object's own space.
struct Area {
  UiRect full;
  UiRect safe;
};

// A layer over the whole of its parent (a panel, a backdrop, a flash) reaches the screen's
// edges; everything else is placed in the safe area.
bool IsLayer(const RectTransform& r) {
  return r.anchorMin == glm::vec2(0.0f) && r.anchorMax == glm::vec2(1.0f) && r.size == glm::vec2(0.0f);
}

// The rectangle of `object` given its parent's, and the anchors' point in the parent's space.
struct Placement {
  UiRect rect;
  glm::vec2 anchor{0.0f};
};

Placement Place(const GameObject& object, const Area& parent) {
  const auto* r = object.GetComponent<RectTransform>();
  // Without a rectangle of its own it is its parent's, at its parent's pivot.
  if (r == nullptr) return {parent.full, glm::vec2(0.0f)};
  const UiRect& within = IsLayer(*r) ? parent.full : parent.safe;
  const glm::vec2 size = r->size + within.size * (r->anchorMax - r->anchorMin);
  const glm::vec2 anchor = within.min + within.size * glm::mix(r->anchorMin, r->anchorMax, r->pivot);
  return {{-r->pivot * size, size}, anchor};
}

// The object's area once its local position follows `p`: a layer passes its parent's safe area
// on to its children.
Area AreaOf(const GameObject& object, const Area& parent, const Placement& p) {
  const auto* r = object.GetComponent<RectTransform>();
  if (r == nullptr) return parent;
  if (!IsLayer(*r)) return {p.rect, p.rect};
  const glm::vec2 at(object.GetTransform().LocalPosition());
  return {p.rect, {parent.safe.min - at, parent.safe.size}};
}

Area CanvasArea(const Canvas& canvas) {
  const ScreenInsets insets = Screen::SafeInsets();
  const float s = canvas.ScaleFactor();
  const glm::vec2 size = canvas.Size();
  const glm::vec2 low = glm::vec2(insets.left, insets.bottom) / s;
  const glm::vec2 high = glm::vec2(insets.right, insets.top) / s;
  return {{glm::vec2(0.0f), size}, {low, glm::max(size - low - high, glm::vec2(0.0f))}};
}

std::optional<Area> AreaOf(const GameObject& object) {
  if (const auto* canvas = object.GetComponent<Canvas>()) return CanvasArea(*canvas);
  const Transform* parent = object.GetTransform().Parent();
  if (parent == nullptr) return std::nullopt;
  const std::optional<Area> parentArea = AreaOf(parent->GetGameObject());
  if (!parentArea) return std::nullopt;
  return AreaOf(object, *parentArea, Place(object, *parentArea));
}

void LayOutChildren(const Transform& parent, const Area& parentArea, bool shownOnly) {
  for (Transform* child : parent.Children()) {
    GameObject& object = child->GetGameObject();
    if (shownOnly && !object.ActiveInHierarchy()) continue;
    if (object.GetComponent<Canvas>() != nullptr) continue;  // a canvas of its own
    const Placement p = Place(object, parentArea);
    if (auto* r = object.GetComponent<RectTransform>()) r->FollowAnchor(p.anchor);
    LayOutChildren(*child, AreaOf(object, parentArea, p), shownOnly);
  }
}

void LayOut(Canvas& canvas, bool shownOnly) {
  Transform& t = canvas.GetTransform();
  const float s = canvas.ScaleFactor();
  if (t.LocalScale() != glm::vec3(s, s, 1.0f)) t.SetLocalScale(glm::vec3(s, s, 1.0f));
  LayOutChildren(t, CanvasArea(canvas), shownOnly);
}

const Canvas* CanvasOf(const GameObject& object) {
  for (const Transform* t = &object.GetTransform(); t != nullptr; t = t->Parent())
    if (const auto* canvas = t->GetGameObject().GetComponent<Canvas>()) return canvas;
  return nullptr;
}

// Each object shown below `object` and itself, in drawing order, but for canvases of their own.
template <class Visit>
void VisitShown(GameObject& object, Visit& visit) {
  if (!object.ActiveInHierarchy()) return;
  // Visiting before the children puts a parent under them in drawing order.
  visit(object);
  for (Transform* child : object.GetTransform().Children())
    if (child->GetGameObject().GetComponent<Canvas>() == nullptr) VisitShown(child->GetGameObject(), visit);
}

// Every object shown under every canvas, in drawing order.
template <class Visit>
void VisitDrawOrder(const Scene& scene, Visit visit) {
  // A nested canvas is skipped in its parent's walk and starts a walk of its own here, so its
  // objects are not visited twice.
  scene.ForEachObjectOfType<Canvas>([&](Canvas& canvas) { VisitShown(canvas.GetGameObject(), visit); });
}

// A button counts even without an image and even when it is not interactable, so a disabled button
// still blocks what lies beneath it.
bool TakesPresses(const GameObject& object) {
  if (const auto* button = object.GetComponent<Button>(); button != nullptr) return true;
  const auto* image = object.GetComponent<Image>();
  return image != nullptr && image->RaycastTarget();
}

}  // namespace

void UiLayout::Apply(Scene& scene) {
  for (Canvas* canvas : scene.FindObjectsOfType<Canvas>()) Apply(*canvas);
}

void UiLayout::Apply(Canvas& canvas) { LayOut(canvas, false); }

void UiLayout::ApplyShown(Scene& scene) {
  // From the registry, without a search of the scene; each canvas is laid out on its own.
  for (Canvas* canvas : Canvas::All()) {
    const GameObject& object = canvas->GetGameObject();
    // The registry holds canvases of other scenes and hidden ones as well, so they are filtered
    // out here.
    if (&object.Scene() == &scene && object.ActiveInHierarchy() && !object.IsTornDown()) LayOut(*canvas, true);
  }
}

std::optional<UiRect> UiLayout::LocalRect(const GameObject& object) {
  const std::optional<Area> area = AreaOf(object);
  if (!area) return std::nullopt;
  return area->full;
}

std::optional<std::vector<glm::vec2>> UiLayout::ScreenCorners(const GameObject& object) {
  const std::optional<UiRect> rect = LocalRect(object);
  if (!rect) return std::nullopt;
  const glm::mat4& m = object.GetTransform().LocalToWorld();
  const glm::vec2 lo = rect->min, hi = rect->Max();
  std::vector<glm::vec2> corners;
  for (const glm::vec2& c : {lo, glm::vec2(hi.x, lo.y), hi, glm::vec2(lo.x, hi.y)})
    corners.emplace_back(m * glm::vec4(c, 0.0f, 1.0f));
  return corners;
}

std::optional<glm::vec2> UiLayout::ScreenCenter(const GameObject& object) {
  const std::optional<UiRect> rect = LocalRect(object);
  if (!rect) return std::nullopt;
  return glm::vec2(object.GetTransform().LocalToWorld() * glm::vec4(rect->min + rect->size * 0.5f, 0.0f, 1.0f));
}

bool UiLayout::Contains(const GameObject& object, const glm::vec2& screenPoint) {
  const std::optional<UiRect> rect = LocalRect(object);
  if (!rect) return false;
  const glm::mat4& m = object.GetTransform().LocalToWorld();
  // Only the plane of the screen counts; a widget scaled to nothing has no inside.
  const glm::mat2 plane{glm::vec2(m[0]), glm::vec2(m[1])};
  if (std::abs(glm::determinant(plane)) < 1e-9f) return false;
  // Undoes the object's position, then its scale and rotation. For an object at (100, 100) scaled
  // by 0.5, the screen point (150, 120) becomes (100, 40) in its own space.
  const glm::vec2 local = glm::inverse(plane) * (screenPoint - glm::vec2(m[3]));
  return rect->Contains(local);
}

std::vector<GameObject*> UiLayout::DrawOrder(const Scene& scene) {
  std::vector<GameObject*> order;
  VisitDrawOrder(scene, [&](GameObject& object) { order.push_back(&object); });
  return order;
}

GameObject* UiLayout::HitTest(const Scene& scene, const glm::vec2& screenPoint) {
  // The last in drawing order is the topmost; found in one pass, gathering nothing.
  GameObject* top = nullptr;
  VisitDrawOrder(scene, [&](GameObject& object) {
    // Contains climbs the hierarchy and inverts a matrix, so the cheaper tests come first.
    if (CanvasOf(object) != nullptr && TakesPresses(object) && Contains(object, screenPoint)) top = &object;
  });
  return top;
}

Button* UiLayout::ButtonOf(GameObject& object) {
  for (Transform* t = &object.GetTransform(); t != nullptr; t = t->Parent()) {
    // Tested before the canvas check, so a button on the canvas's own object is still found.
    if (auto* button = t->GetGameObject().GetComponent<Button>()) return button;
    if (t->GetGameObject().GetComponent<Canvas>() != nullptr) break;
  }
  return nullptr;
}

void UiInput::Handle(InputState& input) {
  Scene& scene = CurrentScene();
  UiLayout::ApplyShown(scene);
  Ref<Button>& held = _held;
  const glm::vec2 point = input.PointerPosition();
  if (input.PrimaryPressedThisFrame()) {
    if (Button* old = held.Get()) old->SetPressed(false);
    held.Reset();
    if (GameObject* hit = UiLayout::HitTest(scene, point)) {
      input.TakePress();
      Button* button = UiLayout::ButtonOf(*hit);
      if (button != nullptr && button->Interactable()) {
        button->SetPressed(true);
        held = button;
      }
    }
  }
  if (Button* button = held.Get(); button != nullptr && !input.PrimaryHeld()) {
    button->SetPressed(false);
    held.Reset();
    // Let go over the same button, with nothing put over it meanwhile.
    GameObject* hit = UiLayout::HitTest(scene, point);
    if (hit != nullptr && UiLayout::ButtonOf(*hit) == button && !input.PressCancelled()) button->Click();
  }
}

}  // namespace engine
