#pragma once
// Level content built in code for tests: the three catalogues with full tables, level templates
// of a chosen shape, records, and readers for the parts of a spawned level. Works in any test
// with a running engine (EngineFixture or one derived from it).
#include <map>
#include <string>
#include <vector>

#include "level/asset_controller.h"
#include "level/ball_behaviour.h"
#include "level/ball_board_behaviour.h"
#include "level/ball_board_factory.h"
#include "level/ball_factory.h"
#include "level/ball_launcher_behaviour.h"
#include "level/cup_behaviour.h"
#include "level/cup_controller.h"
#include "level/hand_movement_behaviour.h"
#include "level/level_behaviour.h"
#include "level/level_data.h"
#include "level/player_behaviour.h"
#include "platform/core/object_template.h"
#include "platform/physics/physics.h"
#include "platform/render/rendering.h"
#include "platform/rig/rig.h"

// Blue to Yellow: every colour a ball can carry.
const std::vector<BallColor>& AllBallColors();

struct LevelContent {
  std::map<BallColor, engine::Template<BallBehaviour>> balls;  // one template per colour Blue..Yellow
  std::map<BallCountType, engine::Template<BallBoardBehaviour>> boards;  // 1, 3, 4 and 5 slots
  engine::MaterialPtr defaultCupMaterial;
  std::map<BallColor, engine::MaterialPtr> materials;
  engine::Ref<BallFactory> ballFactory;
  engine::Ref<BallBoardFactory> boardFactory;
  engine::Ref<AssetController> assets;
};

// Makes the three catalogue objects in the current scene with full tables (four boards with 1, 3,
// 4, 5 slots). When registerBalls is true the ball templates are registered with the object pool
// (start size 0).
LevelContent InstallLevelContent(bool registerBalls = false);

// A ball of `color`: BallBehaviour, a dynamic rigid body and an enabled sphere collider on the root.
engine::Template<BallBehaviour> MakeBallTemplate(BallColor color, const std::string& name);
// A board whose slots lie side by side, each turned a little differently.
engine::Template<BallBoardBehaviour> MakeBoardTemplate(int slots, const std::string& name);

struct LevelShape {
  int cups = 5;
  int launchers = 1;
  std::string name = "level";
};

// A root with LevelBehaviour; a cup row whose cups each carry a (disabled) trigger collider, a
// renderer showing "authored cup" and a glow particle system; `launchers` launchers, each turned
// its own way, with spawn points facing +z; a character with its trigger, hands, ropes of rest
// length 12 (left) and 9 (right) with cursors and attachments, and a ragdoll switcher; and a
// board parent placed and turned off the origin.
engine::Template<LevelBehaviour> MakeLevelTemplate(LevelShape shape = {});

LevelDataPtr MakeRecord(BallCountType type, std::vector<BallColor> colors, std::vector<bool> cupIndices);
TutorialLevelDataPtr MakeTutorialRecord(BallCountType type, std::vector<BallColor> colors,
                                        std::vector<bool> cupIndices);

// The parts of a spawned level, read through its authored references.
struct LevelParts {
  engine::Ref<LevelBehaviour> level;
  engine::Ref<CupController> cupController;
  std::vector<engine::Ref<CupBehaviour>> cups;
  std::vector<engine::Ref<BallLauncherBehaviour>> launchers;
  std::vector<engine::Ref<engine::Transform>> spawnPoints;
  engine::Ref<engine::Transform> boardParent;
  engine::Ref<PlayerBehaviour> player;
  engine::Ref<engine::Collider> playerTrigger;
  engine::Ref<HandMovementBehaviour> hands;
  engine::Ref<engine::Transform> rightHandTarget;
  engine::Ref<engine::Transform> leftHandTarget;
  engine::Ref<engine::Rope> leftRope;
  engine::Ref<engine::Rope> rightRope;
  engine::Ref<engine::ParticleAttachment> leftRopeHandle;
  engine::Ref<engine::ParticleAttachment> rightRopeHandle;
  engine::Ref<engine::RagdollSwitcher> ragdoll;
};
LevelParts PartsOf(LevelBehaviour& level);

// Instantiates a level template at the scene root.
LevelBehaviour& SpawnLevel(const engine::Template<LevelBehaviour>& levelTemplate);
// The board under the level's board parent; null when there is none.
BallBoardBehaviour* BoardOf(LevelBehaviour& level);

engine::Collider& TriggerOf(CupBehaviour& cup);
engine::Collider& ColliderOf(BallBehaviour& ball);
engine::RigidBody& BodyOf(BallBehaviour& ball);
engine::Renderer& RendererOf(CupBehaviour& cup);
engine::ParticleSystem& GlowOf(CupBehaviour& cup);

// Trigger entries, delivered at once.
void DropIntoCup(CupBehaviour& cup, BallBehaviour& ball);
void HitPlayer(PlayerBehaviour& player, engine::Collider& other);
void HitPlayer(PlayerBehaviour& player, BallBehaviour& ball);
