/*
 * Gives scene objects a text path, finds them again by it, and reports accepted button presses
 * under it. ObjectPath climbs from the object to its root, while FindObjectByPath descends from
 * the roots. Both count equal names in the order Siblings returns, so a path leads back to its
 * object only while names and sibling order stay the same.
 */
#include "flow/button_press.h"

#include <vector>

namespace {

std::vector<engine::GameObject*> Siblings(const engine::Scene& scene, const engine::Transform* parent) {
  std::vector<engine::GameObject*> siblings;
  // Objects without a parent have the scene's other roots as siblings.
  if (parent == nullptr) return scene.RootObjects();
  for (engine::Transform* child : parent->Children()) siblings.push_back(&child->GetGameObject());
  return siblings;
}

}  // namespace

bool PressButton(engine::Button& button) {
  // A refused click returns before the event, so listeners hear only of presses that were taken.
  if (!button.Click()) return false;
  ButtonPresses::Pressed.Raise(ObjectPath(button.GetGameObject()));
  return true;
}

std::string ObjectPath(const engine::GameObject& object) {
  std::string path;
  for (const engine::GameObject* at = &object; at != nullptr;) {
    const engine::Transform* parent = at->GetTransform().Parent();
    int same = 0;
    // Only siblings before the object count: the third "Button" gets "Button#2", the first stays
    // "Button".
    for (const engine::GameObject* sibling : Siblings(at->Scene(), parent)) {
      if (sibling == at) break;
      if (sibling->Name() == at->Name()) ++same;
    }
    // A name with a # of its own always has its count, so that the count is never misread.
    const bool counted = same > 0 || at->Name().find('#') != std::string::npos;
    const std::string segment = at->Name() + (counted ? "#" + std::to_string(same) : "");
    path = path.empty() ? segment : segment + "/" + path;
    at = parent != nullptr ? &parent->GetGameObject() : nullptr;
  }
  return path;
}

engine::GameObject* FindObjectByPath(const engine::Scene& scene, std::string_view path) {
  const engine::Transform* parent = nullptr;
  engine::GameObject* found = nullptr;
  while (!path.empty()) {
    const std::size_t slash = path.find('/');
    std::string_view segment = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    int index = 0;
    if (const std::size_t hash = segment.rfind('#'); hash != std::string_view::npos) {
      const std::string digits(segment.substr(hash + 1));
      // At most five digits pass, so stoi cannot overflow. Any other ending stays part of the
      // name, with index 0.
      if (!digits.empty() && digits.find_first_not_of("0123456789") == std::string::npos && digits.size() < 6) {
        index = std::stoi(digits);
        segment = segment.substr(0, hash);
      }
    }
    found = nullptr;
    for (engine::GameObject* sibling : Siblings(scene, parent)) {
      if (sibling->Name() != segment) continue;
      // Counts down over equal names: "Button#2" passes two matches and takes the third.
      if (index-- == 0) {
        found = sibling;
        break;
      }
    }
    if (found == nullptr) return nullptr;
    parent = &found->GetTransform();
  }
  return found;
}
