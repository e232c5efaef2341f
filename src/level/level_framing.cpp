#include "level/level_framing.h"

#include <algorithm>
#include <cmath>

#include "level/ball_board_behaviour.h"
#include "level/ball_launcher_behaviour.h"
#include "level/click_object.h"
#include "level/cup_behaviour.h"
#include "level/cup_controller.h"
#include "level/hand_movement_behaviour.h"
#include "level/level_behaviour.h"
#include "level/level_data.h"
#include "level/player_behaviour.h"
#include "platform/core/game_object.h"
#include "platform/core/input.h"
#include "platform/core/scene.h"
#include "platform/render/draw_list.h"
#include "platform/render/rendering.h"
#include "platform/rig/rig.h"
#include "platform/ui/ui_widgets.h"

namespace {

// Fractions of the picture kept free at its sides and at its foot.
constexpr float kSideMargin = 0.03f;
constexpr float kBottomMargin = 0.035f;
// The in-game panel's top bar (the level's label, the counter, the settings button) reaches 185
// reference pixels down from the top; a little more keeps the board clear of it.
constexpr float kTopBarReference = 205.0f;
constexpr float kTopGap = 0.01f;
// The tutorial's tap hint is centred 330 reference pixels above the bottom: the play stands
// above its middle, so the hint may lie over the cups' pedestals, not over the cups.
constexpr float kTapHintReference = 340.0f;
// The part of the spare height of a tall picture that goes below the play.
constexpr float kRoomBelow = 0.15f;

bool IsTutorial(const LevelBehaviour& level) {
  return dynamic_cast<const TutorialLevelData*>(level.CurrentLevelData()) != nullptr;
}

void AppendCube(const glm::vec3& centre, float half, std::vector<glm::vec3>& out) {
  for (int i = 0; i < 8; ++i)
    out.push_back(centre + glm::vec3((i & 1) ? half : -half, (i & 2) ? half : -half, (i & 4) ? half : -half));
}

// A hand's chain with its target swung out to `x`: the hand goes as far towards the target as the
// arm reaches, and whatever the hand holds goes with it, turned any way.
void AppendSwungHand(const engine::IKChain* chain, const engine::Transform* target, float x,
                     std::vector<glm::vec3>& out) {
  if (chain == nullptr || target == nullptr || chain->Joints().size() < 2) return;
  const auto& joints = chain->Joints();
  const engine::Transform* root = joints.front().Get();
  const engine::Transform* hand = joints.back().Get();
  if (root == nullptr || hand == nullptr) return;
  float reach = 0.0f;
  for (std::size_t i = 1; i < joints.size(); ++i)
    if (joints[i].Get() != nullptr && joints[i - 1].Get() != nullptr)
      reach += glm::distance(joints[i]->Position(), joints[i - 1]->Position());
  glm::vec3 local = target->LocalPosition();
  local.x = x;
  const engine::Transform* parent = target->Parent();
  const glm::vec3 swungTarget = parent != nullptr ? parent->TransformPoint(local) : local;
  const glm::vec3 shoulder = root->Position();
  const glm::vec3 toTarget = swungTarget - shoulder;
  const float length = glm::length(toTarget);
  const glm::vec3 swungHand = length > reach && length > 1e-6f ? shoulder + toTarget * (reach / length) : swungTarget;

  std::vector<glm::vec3> held;
  for (engine::Transform* child : hand->Children()) engine::AppendDrawnCorners(child->GetGameObject(), held);
  float radius = engine::SceneSettings{}.limbRadius;
  for (const glm::vec3& p : held) radius = std::max(radius, glm::distance(p, hand->Position()));
  AppendCube(swungHand, radius, out);
  out.push_back(shoulder);
}

}  // namespace

std::vector<glm::vec3> LevelBounds::All() const {
  std::vector<glm::vec3> all;
  for (const auto* part : {&launchers, &cups, &character, &swing, &board, &others})
    all.insert(all.end(), part->begin(), part->end());
  return all;
}

LevelBounds GatherLevelBounds(const LevelBehaviour& level) {
  LevelBounds bounds;
  for (const auto& ref : level.BallLaunchers()) {
    const BallLauncherBehaviour* launcher = ref.Get();
    if (launcher == nullptr || !launcher->GetGameObject().ActiveInHierarchy()) continue;
    const engine::Transform* mouth = launcher->SpawnPoint();
    if (mouth == nullptr) mouth = &launcher->GetTransform();
    // The barrel's width around its mouth.
    float half = 0.2f;
    if (const auto* renderer = launcher->GetComponent<engine::Renderer>()) {
      const engine::MeshShape& mesh = renderer->Mesh();
      if (mesh.kind != engine::MeshKind::Auto) half = 0.5f * mesh.size[mesh.axis == 0 ? 1 : 0];
    }
    AppendCube(mouth->Position(), half, bounds.launchers);
  }
  if (const CupController* row = level.Cups())
    for (const auto& ref : row->Cups())
      if (const CupBehaviour* cup = ref.Get()) engine::AppendDrawnCorners(cup->GetGameObject(), bounds.cups);
  if (const PlayerBehaviour* player = level.Player()) {
    engine::AppendDrawnCorners(player->GetGameObject(), bounds.character);
    if (const HandMovementBehaviour* hands = player->Hands()) {
      AppendSwungHand(hands->RightHand(), hands->RightHandTarget(), HandMovementBehaviour::kRightHandX, bounds.swing);
      AppendSwungHand(hands->LeftHand(), hands->LeftHandTarget(), HandMovementBehaviour::kLeftHandX, bounds.swing);
    }
  }
  if (const BallBoardBehaviour* board = level.Board()) engine::AppendDrawnCorners(board->GetGameObject(), bounds.board);
  const engine::GameObject& root = level.GetGameObject();
  for (const engine::Rope* rope : root.GetComponentsInChildren<engine::Rope>())
    bounds.others.push_back(rope->GetTransform().Position());
  for (const ClickObject* target : root.GetComponentsInChildren<ClickObject>())
    engine::AppendDrawnCorners(target->GetGameObject(), bounds.others);
  return bounds;
}

engine::FramingMargins LevelMargins(const engine::Scene& scene, const LevelBehaviour& level) {
  engine::FramingMargins margins{kSideMargin, kSideMargin, kBottomMargin, kSideMargin};
  const float height = engine::Screen::Height();
  const engine::Canvas* canvas = scene.FindObjectOfType<engine::Canvas>();
  if (canvas == nullptr || !(height > 0.0f)) return margins;
  const float scale = canvas->ScaleFactor() / height;
  margins.top = std::max(margins.top, kTopBarReference * scale + kTopGap);
  if (IsTutorial(level)) margins.bottom = std::max(margins.bottom, kTapHintReference * scale + kTopGap);
  return margins;
}

glm::vec2 LevelSlack(const LevelBehaviour& level) { return glm::vec2(0.5f, IsTutorial(level) ? 0.0f : kRoomBelow); }
