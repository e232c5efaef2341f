#include "platform/ui/ui_layout.h"

#include <cmath>

#include "platform/core/current_engine.h"
#include "platform/core/game_object.h"
#include "platform/core/scene.h"
#include "platform/core/transform.h"
#include "platform/ui/ui_widgets.h"

namespace engine {
namespace {

// The rectangle of `object` given its parent's, and the anchors' point in the parent's space.
struct Placement {
  UiRect rect;
  glm::vec2 anchor{0.0f};
};

Placement Place(const GameObject& object, const UiRect& parent) {
  const auto* r = object.GetComponent<RectTransform>();
  // Without a rectangle of its own it is its parent's, at its parent's pivot.
  if (r == nullptr) return {parent, glm::vec2(0.0f)};
  const glm::vec2 size = r->size + parent.size * (r->anchorMax - r->anchorMin);
  const glm::vec2 anchor = parent.min + parent.size * glm::mix(r->anchorMin, r->anchorMax, r->pivot);
  return {{-r->pivot * size, size}, anchor};
}

UiRect CanvasRect(const Canvas& canvas) { return {glm::vec2(0.0f), canvas.Size()}; }

void LayOutChildren(const Transform& parent, const UiRect& parentRect, bool shownOnly) {
  for (Transform* child : parent.Children()) {
    GameObject& object = child->GetGameObject();
    if (shownOnly && !object.ActiveInHierarchy()) continue;
    if (object.GetComponent<Canvas>() != nullptr) continue;  // a canvas of its own
    const Placement p = Place(object, parentRect);
    if (auto* r = object.GetComponent<RectTransform>()) r->FollowAnchor(p.anchor);
    LayOutChildren(*child, p.rect, shownOnly);
  }
}

void LayOut(Canvas& canvas, bool shownOnly) {
  Transform& t = canvas.GetTransform();
  const float s = canvas.ScaleFactor();
  if (t.LocalScale() != glm::vec3(s, s, 1.0f)) t.SetLocalScale(glm::vec3(s, s, 1.0f));
  LayOutChildren(t, CanvasRect(canvas), shownOnly);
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
  visit(object);
  for (Transform* child : object.GetTransform().Children())
    if (child->GetGameObject().GetComponent<Canvas>() == nullptr) VisitShown(child->GetGameObject(), visit);
}

// Every object shown under every canvas, in drawing order.
template <class Visit>
void VisitDrawOrder(const Scene& scene, Visit visit) {
  scene.ForEachObjectOfType<Canvas>([&](Canvas& canvas) { VisitShown(canvas.GetGameObject(), visit); });
}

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
    if (&object.Scene() == &scene && object.ActiveInHierarchy() && !object.IsTornDown()) LayOut(*canvas, true);
  }
}

std::optional<UiRect> UiLayout::LocalRect(const GameObject& object) {
  if (const auto* canvas = object.GetComponent<Canvas>()) return CanvasRect(*canvas);
  const Transform* parent = object.GetTransform().Parent();
  if (parent == nullptr) return std::nullopt;
  const std::optional<UiRect> parentRect = LocalRect(parent->GetGameObject());
  if (!parentRect) return std::nullopt;
  return Place(object, *parentRect).rect;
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
    if (CanvasOf(object) != nullptr && TakesPresses(object) && Contains(object, screenPoint)) top = &object;
  });
  return top;
}

Button* UiLayout::ButtonOf(GameObject& object) {
  for (Transform* t = &object.GetTransform(); t != nullptr; t = t->Parent()) {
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
