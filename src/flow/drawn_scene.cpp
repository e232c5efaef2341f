/*
 * Takes a snapshot of the level from what its renderers draw. Look refills a Scene: balls through
 * LookAtBalls, the character through AppendBody and LookAtArm, then the board's colours and the
 * cups through LookAtCup. The draw items pass through the one list that Items() keeps for the
 * thread, so each user empties it first and must be done with it before calling another that fills
 * it. BoxOf turns an item's model matrix into the box stored for body parts and bats.
 */
#include "flow/drawn_scene.h"

#include <algorithm>
#include <limits>

#include "level/ball_behaviour.h"
#include "level/ball_board_behaviour.h"
#include "level/cup_behaviour.h"
#include "level/cup_controller.h"
#include "level/hand_movement_behaviour.h"
#include "level/level_behaviour.h"
#include "level/player_behaviour.h"
#include "platform/core/game_object.h"
#include "platform/core/scene.h"
#include "platform/render/rendering.h"
#include "platform/rig/rig.h"

namespace drawn {
namespace {

// What one look draws, kept so that looking allocates nothing once warm; one set for each thread
// that runs a game.
std::vector<engine::DrawItem>& Items() {
  static thread_local std::vector<engine::DrawItem> items;
  return items;
}

// The drawn parts of `object` and its children, but those of an arm (an IK chain's object).
void AppendBody(const engine::GameObject& object, std::vector<engine::DrawItem>& out) {
  // Returning here drops the whole subtree, so whatever hangs below an arm is left out as well. A
  // disabled renderer, by contrast, hides only itself and its children are still visited.
  if (!object.ActiveInHierarchy() || object.GetComponent<engine::IKChain>() != nullptr) return;
  if (const auto* renderer = object.GetComponent<engine::Renderer>(); renderer != nullptr && renderer->Enabled())
    engine::AppendDrawItem(*renderer, out);
  for (const engine::Transform* child : object.GetTransform().Children()) AppendBody(child->GetGameObject(), out);
}

// `drawn` turns true only at the very end. An early return may leave some joints filled in, so
// readers must check `drawn` before using the rest.
void LookAtArm(const engine::IKChain* chain, const engine::Transform* target, float endX, Arm& arm) {
  arm.drawn = false;
  arm.joints.clear();
  arm.bats.clear();
  if (chain == nullptr || target == nullptr || !chain->GetGameObject().ActiveInHierarchy()) return;
  for (const engine::Ref<engine::Transform>& joint : chain->Joints()) {
    if (!joint) return;
    arm.joints.push_back(joint->Position());
  }
  // Fewer than two joints make no limb; past this check the chain also surely has a last joint,
  // which is taken as the hand.
  if (arm.joints.size() < 2) return;
  const engine::Transform& hand = *chain->Joints().back().Get();
  arm.handRotation = hand.Rotation();
  std::vector<engine::DrawItem>& items = Items();
  items.clear();
  engine::AppendDrawItems(hand.GetGameObject(), items);
  for (const engine::DrawItem& item : items) arm.bats.push_back(BoxOf(item));
  // Without a parent, local and world space are the same, hence the identity.
  arm.targetParent = target->Parent() != nullptr ? target->Parent()->LocalToWorld() : glm::mat4(1.0f);
  arm.target = target->LocalPosition();
  arm.endX = endX;
  arm.drawn = true;
}

// Returns false and leaves the mouth, rotation and radius as they were when nothing is drawn. The
// first item with the cup primitive decides; other items count only when there is none.
bool LookAtCup(const CupBehaviour& cup, Cup& out) {
  std::vector<engine::DrawItem>& items = Items();
  items.clear();
  engine::AppendDrawItems(cup.GetGameObject(), items);
  for (const engine::DrawItem& item : items) {
    if (item.mesh.primitive != engine::Primitive::Cup) continue;
    // The unit cup: diameter 1 and height 1 around its middle, open at the top.
    const glm::vec3 across(item.model[0]), up(item.model[1]), deep(item.model[2]);
    out.mouth = glm::vec3(item.model * glm::vec4(0.0f, 0.5f, 0.0f, 1.0f));
    // Normalising the columns strips the scale, since a quaternion can only be taken from a pure
    // rotation.
    out.rotation = glm::quat_cast(glm::mat3(glm::normalize(across), glm::normalize(up), glm::normalize(deep)));
    // The wall is measured in unit cup sizes: a wall of 0.05 on a cup scaled to 0.2 leaves (0.5 -
    // 0.05) * 0.2 = 0.09. The narrower direction counts for an oval cup.
    out.radius = (0.5f - item.mesh.wall) * std::min(glm::length(across), glm::length(deep));
    return true;
  }
  // Drawn some other way: the top of what is drawn, as wide as its narrower side.
  glm::vec3 low(std::numeric_limits<float>::max()), high(-std::numeric_limits<float>::max());
  for (const engine::DrawItem& item : items)
    for (int i = 0; i < 8; ++i) {
      // The three bits of i pick the signs of x, y and z, which covers the eight corners: i = 5 is
      // (+, -, +).
      const glm::vec4 corner((i & 1) ? 0.5f : -0.5f, (i & 2) ? 0.5f : -0.5f, (i & 4) ? 0.5f : -0.5f, 1.0f);
      const glm::vec3 p(item.model * corner);
      low = glm::min(low, p);
      high = glm::max(high, p);
    }
  // With no items, low and high still hold their starting extremes, so this must come before they
  // are used.
  if (items.empty()) return false;
  out.mouth = {0.5f * (low.x + high.x), high.y, 0.5f * (low.z + high.z)};
  out.rotation = glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
  out.radius = 0.5f * std::min(high.x - low.x, high.z - low.z);
  return true;
}

}  // namespace

// The model matrix's first three columns are the box's axes in the world: their lengths give its
// size, their directions its rotation. A column (0, 2, 0) means a half extent of 1 along world y.
Box BoxOf(const engine::DrawItem& item) {
  // Every unit mesh fills the unit box around the origin.
  Box box;
  const glm::vec3 axes[3] = {glm::vec3(item.model[0]), glm::vec3(item.model[1]), glm::vec3(item.model[2])};
  glm::mat3 turn(1.0f);
  for (int i = 0; i < 3; ++i) {
    const float length = glm::length(axes[i]);
    box.half[i] = 0.5f * length;
    // An axis flattened to nothing keeps its identity direction, which avoids a division by zero.
    if (length > 0.0f) turn[i] = axes[i] / length;
  }
  box.centre = glm::vec3(item.model[3]);
  box.rotation = glm::quat_cast(turn);
  return box;
}

void LookAtBalls(const engine::Scene& scene, std::vector<Ball>& out) {
  out.clear();
  std::vector<engine::DrawItem>& items = Items();
  for (BallBehaviour* ball : BallBehaviour::All()) {
    const engine::GameObject& object = ball->GetGameObject();
    if (&object.Scene() != &scene || !object.ActiveInHierarchy() || object.IsTornDown()) continue;
    items.clear();
    engine::AppendDrawItems(object, items);
    float radius = 0.0f;
    // The largest sphere sets the radius, read from its x axis alone, so spheres are taken as
    // evenly scaled: an axis 0.3 long gives 0.15. A ball drawn without a sphere stays at 0 and is
    // skipped.
    for (const engine::DrawItem& item : items)
      if (item.mesh.primitive == engine::Primitive::Sphere) radius = std::max(radius, 0.5f * glm::length(glm::vec3(item.model[0])));
    // Shrunk away to nothing, or never drawn: not there to see.
    if (radius <= 1e-4f) continue;
    out.push_back({ball, ball->BallColor, object.GetTransform().Position(), radius});
  }
}

void Look(const LevelBehaviour& level, Scene& out) {
  LookAtBalls(level.GetGameObject().Scene(), out.balls);
  out.body.clear();
  out.cups.clear();
  out.board.clear();
  // Without a player or hands LookAtArm is not reached, and the arms would otherwise still pass
  // for drawn from the last look.
  for (Arm& arm : out.arms) arm.drawn = false;

  if (const PlayerBehaviour* player = level.Player()) {
    std::vector<engine::DrawItem>& items = Items();
    items.clear();
    AppendBody(player->GetGameObject(), items);
    for (const engine::DrawItem& item : items) out.body.push_back(BoxOf(item));
    if (const HandMovementBehaviour* hands = player->Hands()) {
      LookAtArm(hands->RightHand(), hands->RightHandTarget(), HandMovementBehaviour::kRightHandX, out.arms[0]);
      LookAtArm(hands->LeftHand(), hands->LeftHandTarget(), HandMovementBehaviour::kLeftHandX, out.arms[1]);
    }
  }

  // An empty place is kept as None, so an index here matches the place on the board.
  if (const BallBoardBehaviour* board = level.Board())
    for (const auto& onBoard : board->Balls()) out.board.push_back(onBoard ? onBoard->BallColor : BallColor::None);

  if (const CupController* row = level.Cups()) {
    const auto& cups = row->Cups();
    for (std::size_t i = 0; i < cups.size(); ++i) {
      const CupBehaviour* cup = cups[i].Get();
      if (cup == nullptr || !cup->GetGameObject().ActiveInHierarchy()) continue;
      Cup seen;
      // Hidden cups are skipped, so an index into `out.cups` is no slot: with slots 0 and 2 shown,
      // the second entry has slot 2.
      seen.slot = static_cast<int>(i);
      seen.shown = i < row->CupColors().size() ? row->CupColors()[i] : BallColor::None;
      // A shown cup drawn as nothing keeps its place in the row, with no mouth to fall into.
      LookAtCup(*cup, seen);
      out.cups.push_back(seen);
    }
  }
}

}  // namespace drawn
