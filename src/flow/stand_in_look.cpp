/*
 * Gives shapes and colours to objects in a level that have no renderer, and fits meshes to cups
 * and boards whose renderer still has an automatic one. The walk over levels and then boards runs
 * only when the scene's object count differs from the one last seen. An object that already has a
 * renderer keeps its material, so the first rule to reach a bare object decides its look, and the
 * specific rules have to run before the catch-all for leftover solids.
 */
#include "flow/stand_in_look.h"

#include <algorithm>
#include <limits>
#include <variant>

#include "level/ball_behaviour.h"
#include "level/ball_board_behaviour.h"
#include "level/ball_launcher_behaviour.h"
#include "level/click_object.h"
#include "level/cup_behaviour.h"
#include "level/level_behaviour.h"
#include "level/player_behaviour.h"
#include "platform/physics/physics.h"
#include "platform/render/rendering.h"
#include "platform/rig/rig.h"

namespace {

using engine::MakeMaterial;
using engine::MaterialPtr;

struct Palette {
  MaterialPtr floor = MakeMaterial("Stand-in Floor", {0.78f, 0.63f, 0.46f, 1.0f});
  MaterialPtr body = MakeMaterial("Stand-in Body", {0.22f, 0.29f, 0.47f, 1.0f});
  MaterialPtr legs = MakeMaterial("Stand-in Legs", {0.16f, 0.18f, 0.26f, 1.0f});
  MaterialPtr skin = MakeMaterial("Stand-in Skin", {0.96f, 0.76f, 0.60f, 1.0f});
  MaterialPtr hands = MakeMaterial("Stand-in Hands", {0.98f, 0.62f, 0.46f, 1.0f});
  MaterialPtr rope = MakeMaterial("Stand-in Rope", {0.66f, 0.52f, 0.33f, 1.0f});
  MaterialPtr metal = MakeMaterial("Stand-in Metal", {0.33f, 0.34f, 0.39f, 1.0f});
  MaterialPtr target = MakeMaterial("Stand-in Click Target", {0.10f, 0.74f, 0.76f, 1.0f});
};

// Built on the first call and kept for the rest of the run, so every object dressed shares the
// same few materials.
const Palette& Colors() {
  static const Palette palette;
  return palette;
}

// Returns null and changes nothing when the object already has a renderer, which makes repeated
// passes harmless and lets earlier callers win over later ones.
engine::Renderer* Dress(engine::GameObject& object, const MaterialPtr& material,
                        const engine::MeshShape& mesh = engine::MeshShape{}) {
  if (object.GetComponent<engine::Renderer>() != nullptr) return nullptr;
  engine::Renderer* renderer = object.AddComponent<engine::Renderer>();
  if (renderer == nullptr) return nullptr;
  renderer->SetMaterial(material);
  renderer->SetMesh(mesh);
  return renderer;
}

bool IsSolid(const engine::Collider& collider) { return !collider.IsTrigger(); }

// The box that holds a shape, in its object's frame (rotated parts by their corners' reach).
struct Bounds {
  // Starts inside out, so the first Add sets both corners and Empty holds until then. A single
  // point added with zero half size gives min equal to max, which does not count as empty.
  glm::vec3 min{std::numeric_limits<float>::max()};
  glm::vec3 max{std::numeric_limits<float>::lowest()};
  bool Empty() const { return min.x > max.x; }
  void Add(const glm::vec3& center, const glm::vec3& half) {
    min = glm::min(min, center - half);
    max = glm::max(max, center + half);
  }
};

void AddShape(Bounds& bounds, const glm::vec3& offset, const engine::ColliderShape& shape) {
  struct Visitor {
    Bounds& b;
    glm::vec3 at;
    void operator()(const engine::SphereShape& s) const { b.Add(at + s.center, glm::vec3(s.radius)); }
    void operator()(const engine::BoxShape& s) const { b.Add(at + s.center, s.halfExtents); }
    void operator()(const engine::CapsuleShape& s) const {
      glm::vec3 half(s.radius);
      // The height counts end to end, caps included: radius 0.1, height 0.6 and axis 1 give half
      // sizes (0.1, 0.3, 0.1). The clamp keeps the axis a valid index.
      half[std::clamp(s.axis, 0, 2)] = s.height * 0.5f;
      b.Add(at + s.center, half);
    }
    void operator()(const engine::CompoundShape& s) const {
      for (const engine::CompoundChild& child : s.children) {
        // The distance from centre to corner, which no rotation changes: half sizes (0.3, 0.4, 0)
        // reach 0.5. A capsule's axis can be ignored here, since the order of the components does
        // not alter the length.
        const float reach = glm::length(std::visit(
            [](const auto& part) -> glm::vec3 {
              using T = std::decay_t<decltype(part)>;
              if constexpr (std::is_same_v<T, engine::BoxShape>) return part.halfExtents;
              else if constexpr (std::is_same_v<T, engine::SphereShape>) return glm::vec3(part.radius);
              else return glm::vec3(part.radius, part.height * 0.5f, part.radius);
            },
            child.shape));
        // w is the cosine of half the angle, so turns under about 1.6 degrees count as none. The
        // absolute value is needed because a quaternion and its negative are the same rotation.
        const bool turned = std::abs(child.rotation.w) < 0.9999f;
        std::visit(
            [&](const auto& part) {
              if (turned) b.Add(at + child.position, glm::vec3(reach));
              else Visitor{b, at + child.position}(part);
            },
            child.shape);
      }
    }
  };
  std::visit(Visitor{bounds, offset}, shape);
}

// The cup's renderer sits on the object of its trigger; the walls are its children's solid
// colliders. A round cup fitted to them, in the cup's colour.
void DressCup(CupBehaviour& cup) {
  engine::GameObject& object = cup.GetGameObject();
  auto* renderer = object.GetComponent<engine::Renderer>();
  if (renderer == nullptr || renderer->Mesh().kind != engine::MeshKind::Auto) return;
  const auto* own = object.GetComponent<engine::Collider>();
  if (own != nullptr && IsSolid(*own)) return;  // its own collider is the cup: drawn as it is
  Bounds bounds;
  // Wall positions go through the world into the cup's own frame, so the fitted mesh does not
  // depend on where the cup stands or how it is turned.
  const glm::mat4 toCup = glm::inverse(object.GetTransform().LocalToWorld());
  for (engine::Collider* wall : object.GetComponentsInChildren<engine::Collider>(true)) {
    if (!IsSolid(*wall) || &wall->GetGameObject() == &object) continue;
    const glm::vec3 at(toCup * wall->GetTransform().LocalToWorld() * glm::vec4(0, 0, 0, 1));
    AddShape(bounds, at, wall->Shape());
  }
  // Without solid walls the bounds are still inside out and would give a meaningless size, so the
  // renderer stays as it was.
  if (bounds.Empty()) return;
  engine::MeshShape mesh;
  mesh.kind = engine::MeshKind::Cup;
  mesh.size = bounds.max - bounds.min;
  mesh.center = (bounds.max + bounds.min) * 0.5f;
  const float thickness = std::min(0.08f, mesh.size.y * 0.2f);
  // The wall is a fraction of the width: a cup 0.5 wide and 0.3 high gets thickness 0.06, so 0.12.
  // A zero width takes the fixed value instead of dividing by zero.
  mesh.wall = mesh.size.x > 0.0f ? thickness / mesh.size.x : 0.05f;
  renderer->SetMesh(mesh);
}

// Arm joints are gathered before any collider is coloured, because the choice of colour depends on
// the full list.
void DressCharacter(PlayerBehaviour& character) {
  engine::GameObject& root = character.GetGameObject();
  const Palette& c = Colors();
  std::vector<const engine::Transform*> arms;
  for (engine::IKChain* chain : root.GetComponentsInChildren<engine::IKChain>(true)) {
    Dress(chain->GetGameObject(), c.skin);
    for (const auto& joint : chain->Joints())
      if (joint.Get() != nullptr) arms.push_back(joint.Get());
  }
  for (engine::Collider* collider : root.GetComponentsInChildren<engine::Collider>(true)) {
    if (!IsSolid(*collider)) continue;
    engine::GameObject& part = collider->GetGameObject();
    // Climbs from the part to the root, so a collider on a joint or anywhere below it counts as
    // part of the arm.
    const bool onArm = std::any_of(arms.begin(), arms.end(), [&](const engine::Transform* joint) {
      for (const engine::Transform* t = &part.GetTransform(); t != nullptr; t = t->Parent())
        if (t == joint) return true;
      return false;
    });
    const bool head = std::holds_alternative<engine::SphereShape>(collider->Shape());
    const bool leg = std::holds_alternative<engine::CapsuleShape>(collider->Shape());
    // The arm test comes first, so a sphere on an arm gets the hands' colour, not the head's.
    // Boxes and compounds elsewhere fall through to the body.
    Dress(part, onArm ? c.hands : head ? c.skin : leg ? c.legs : c.body);
  }
}

void DressLevel(engine::GameObject& level) {
  const Palette& c = Colors();
  for (PlayerBehaviour* character : level.GetComponentsInChildren<PlayerBehaviour>(true)) DressCharacter(*character);
  for (CupBehaviour* cup : level.GetComponentsInChildren<CupBehaviour>(true)) DressCup(*cup);
  for (BallLauncherBehaviour* launcher : level.GetComponentsInChildren<BallLauncherBehaviour>(true)) {
    engine::MeshShape barrel;
    barrel.kind = engine::MeshKind::Cylinder;
    barrel.axis = 2;
    barrel.size = {0.22f, 0.22f, 0.45f};
    Dress(launcher->GetGameObject(), c.metal, barrel);
  }
  for (engine::Rope* rope : level.GetComponentsInChildren<engine::Rope>(true)) {
    Dress(rope->GetGameObject(), c.rope);
    // A bracket where the rope hangs from nothing that moves.
    for (engine::ParticleAttachment* hold : rope->GetGameObject().GetComponents<engine::ParticleAttachment>()) {
      engine::Transform* target = hold->Target();
      if (target == nullptr || hold->PulledBody() != nullptr || target->GetGameObject().GetComponentInParent<PlayerBehaviour>())
        continue;
      engine::MeshShape bracket;
      bracket.kind = engine::MeshKind::Box;
      bracket.size = {0.3f, 0.12f, 0.3f};
      // Raised by half its height, so the bracket's underside lies at the target's origin. Ropes
      // sharing a target get one bracket, as the second Dress finds a renderer there.
      bracket.center = {0.0f, 0.06f, 0.0f};
      Dress(target->GetGameObject(), c.metal, bracket);
    }
  }
  // What is left and solid: click targets, and the ground everything stands on.
  for (engine::Collider* collider : level.GetComponentsInChildren<engine::Collider>(true)) {
    engine::GameObject& object = collider->GetGameObject();
    // Characters, cups and balls are left out here, or their still undressed solid parts would be
    // painted as floor.
    if (!IsSolid(*collider) || object.GetComponentInParent<PlayerBehaviour>() != nullptr ||
        object.GetComponentInParent<CupBehaviour>() != nullptr || object.GetComponentInParent<BallBehaviour>() != nullptr)
      continue;
    Dress(object, object.GetComponent<ClickObject>() != nullptr ? c.target : c.floor);
  }
}

// A board's renderer has no collider to follow: a panel behind its slots.
void DressBoard(BallBoardBehaviour& board) {
  engine::GameObject& object = board.GetGameObject();
  auto* renderer = object.GetComponent<engine::Renderer>();
  if (renderer == nullptr || renderer->Mesh().kind != engine::MeshKind::Auto ||
      object.GetComponent<engine::Collider>() != nullptr)
    return;
  Bounds slots;
  for (const engine::Transform* slot : object.GetTransform().Children()) slots.Add(slot->LocalPosition(), glm::vec3(0.0f));
  // A board without slots is treated as having one at its origin, which yields a panel 0.5 by 0.5.
  if (slots.Empty()) slots.Add(glm::vec3(0.0f), glm::vec3(0.0f));
  engine::MeshShape panel;
  panel.kind = engine::MeshKind::Box;
  // The added 0.5 leaves a margin of 0.25 beyond the outermost slot centres on each side: slots
  // from -0.6 to 0.6 give a width of 1.7.
  panel.size = {slots.max.x - slots.min.x + 0.5f, slots.max.y - slots.min.y + 0.5f, 0.08f};
  panel.center = {(slots.max.x + slots.min.x) * 0.5f, (slots.max.y + slots.min.y) * 0.5f, -0.2f};
  renderer->SetMesh(panel);
}

}  // namespace

// Cheap to call often, since an unchanged count returns at once. After a change everything is
// walked again, but objects already dressed or fitted are passed over.
void StandInLook::Apply(engine::Scene& scene) {
  if (scene.ObjectCount() == _objectCount) return;
  _objectCount = scene.ObjectCount();
  for (LevelBehaviour* level : scene.FindObjectsOfType<LevelBehaviour>()) DressLevel(level->GetGameObject());
  for (BallBoardBehaviour* board : scene.FindObjectsOfType<BallBoardBehaviour>()) DressBoard(*board);
}
