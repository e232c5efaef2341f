/*
 * Builds small levels in code for the tests and hands back references into them.
 * InstallLevelContent puts factories, materials and templates into the current engine's scene;
 * MakeLevelTemplate describes a level, and SpawnLevel places it. The builders wire components by
 * field name through SetField, and PartsOf, BoardOf and the accessors read the same names back
 * through GetField, so a renamed field has to change on both sides. DropIntoCup and HitPlayer pass
 * trigger events straight to the physics world's delivery call, without moving bodies into each
 * other.
 */
#include "support/level_fixture.h"

#include <cmath>
#include <memory>

#include "platform/core/authoring.h"
#include "platform/engine/engine.h"
#include "platform/core/object_pool.h"

namespace {

using engine::GameObject;
using engine::Ref;
using engine::Scene;
using engine::SetField;
using engine::Transform;

glm::quat TurnY(float degrees) { return glm::angleAxis(glm::radians(degrees), glm::vec3(0.0f, 1.0f, 0.0f)); }

// None, or a value outside the enum, comes out white. With no default label, a compiler can warn
// when a new colour is left out.
glm::vec4 ColorOf(BallColor color) {
  switch (color) {
    case BallColor::Blue: return {0.1f, 0.3f, 1.0f, 1.0f};
    case BallColor::Green: return {0.1f, 0.8f, 0.2f, 1.0f};
    case BallColor::Orange: return {1.0f, 0.5f, 0.0f, 1.0f};
    case BallColor::Purple: return {0.6f, 0.2f, 0.8f, 1.0f};
    case BallColor::Red: return {0.9f, 0.1f, 0.1f, 1.0f};
    case BallColor::Yellow: return {1.0f, 0.9f, 0.1f, 1.0f};
    case BallColor::None: break;
  }
  return glm::vec4(1.0f);
}

template <class T>
T& Add(GameObject& object) {
  return *object.AddComponent<T>();
}

// Hands, ropes and the ragdoll switch of a level's character.
PlayerBehaviour& BuildCharacter(Scene& scene, Transform& parent) {
  // Objects are made first and wired at the end, since a reference needs its target to exist. The
  // hands and rope handles hang from the character and move with it; the ropes hang from the
  // level.
  GameObject& character = scene.CreateObject("character", &parent);
  character.GetTransform().SetLocalPosition({0.0f, 2.0f, 0.0f});
  auto& player = Add<PlayerBehaviour>(character);
  auto& trigger = Add<engine::Collider>(character);
  trigger.SetTrigger(true);
  trigger.SetShape(engine::CapsuleShape{0.4f, 1.8f, 1, glm::vec3(0.0f)});
  auto& ragdoll = Add<engine::RagdollSwitcher>(character);

  GameObject& hands = scene.CreateObject("hands", &character.GetTransform());
  auto& movement = Add<HandMovementBehaviour>(hands);
  GameObject& rightTarget = scene.CreateObject("right hand target", &hands.GetTransform());
  // The two targets differ in the sign of x and of z, so reading the wrong hand shows in either
  // value.
  rightTarget.GetTransform().SetLocalPosition({1.0f, 0.5f, 0.25f});
  GameObject& leftTarget = scene.CreateObject("left hand target", &hands.GetTransform());
  leftTarget.GetTransform().SetLocalPosition({-1.0f, 0.5f, -0.25f});
  GameObject& rightArm = scene.CreateObject("right arm", &hands.GetTransform());
  auto& rightChain = Add<engine::IKChain>(rightArm);
  rightChain.SetTarget(&rightTarget.GetTransform());
  GameObject& leftArm = scene.CreateObject("left arm", &hands.GetTransform());
  auto& leftChain = Add<engine::IKChain>(leftArm);
  leftChain.SetTarget(&leftTarget.GetTransform());
  SetField(movement, "_rightHand", Ref<engine::IKChain>(rightChain));
  SetField(movement, "_leftHand", Ref<engine::IKChain>(leftChain));
  SetField(movement, "_rightHandTarget", Ref<Transform>(rightTarget.GetTransform()));
  SetField(movement, "_leftHandTarget", Ref<Transform>(leftTarget.GetTransform()));

  // The rest lengths 12 and 9 differ, which tells left from right. The cursor shares the rope's
  // object and is reached from there, as no field is wired to it here.
  auto makeRope = [&](const char* name, float restLength, float x) -> engine::Rope& {
    GameObject& ropeObject = scene.CreateObject(name, &parent);
    ropeObject.GetTransform().SetLocalPosition({x, 6.0f, 0.0f});
    auto& rope = Add<engine::Rope>(ropeObject);
    rope.SetRestLength(restLength);
    Add<engine::RopeCursor>(ropeObject);
    return rope;
  };
  engine::Rope& leftRope = makeRope("left rope", 12.0f, -0.5f);
  engine::Rope& rightRope = makeRope("right rope", 9.0f, 0.5f);
  auto makeHandle = [&](const char* name, engine::Rope& rope) -> engine::ParticleAttachment& {
    GameObject& handleObject = scene.CreateObject(name, &character.GetTransform());
    auto& handle = Add<engine::ParticleAttachment>(handleObject);
    handle.SetRope(&rope);
    handle.SetTarget(&character.GetTransform());
    return handle;
  };
  auto& leftHandle = makeHandle("left rope handle", leftRope);
  auto& rightHandle = makeHandle("right rope handle", rightRope);

  SetField(player, "_handMovement", Ref<HandMovementBehaviour>(movement));
  // The lower case r is part of the field's name; PartsOf reads it with the same spelling.
  SetField(player, "_leftrope", Ref<engine::Rope>(leftRope));
  SetField(player, "_rightRope", Ref<engine::Rope>(rightRope));
  SetField(player, "_leftRopeHandle", Ref<engine::ParticleAttachment>(leftHandle));
  SetField(player, "_rightRopeHandle", Ref<engine::ParticleAttachment>(rightHandle));
  SetField(player, "_ragdollSwitcher", Ref<engine::RagdollSwitcher>(ragdoll));
  return player;
}

// Returns the controller with its _cups in the order they are made, so index i is the object named
// "cup i". A count of zero gives an empty list.
CupController& BuildCupRow(Scene& scene, Transform& parent, int cups) {
  GameObject& row = scene.CreateObject("cups", &parent);
  row.GetTransform().SetLocalPosition({0.0f, 0.0f, 3.0f});
  auto& controller = Add<CupController>(row);
  auto authored = engine::MakeMaterial("authored cup", glm::vec4(0.5f));
  std::vector<Ref<CupBehaviour>> list;
  for (int i = 0; i < cups; ++i) {
    GameObject& cupObject = scene.CreateObject("cup " + std::to_string(i), &row.GetTransform());
    // Cups stand 1.5 apart from x = -3: five of them end at 3 and are centred on the row, fewer
    // leave the right side empty.
    cupObject.GetTransform().SetLocalPosition({static_cast<float>(i) * 1.5f - 3.0f, 0.0f, 0.0f});
    auto& cup = Add<CupBehaviour>(cupObject);
    auto& trigger = Add<engine::Collider>(cupObject);
    trigger.SetTrigger(true);
    trigger.SetShape(engine::BoxShape{glm::vec3(0.4f), glm::vec3(0.0f, 0.3f, 0.0f)});
    // Starts off, so a trigger found enabled in a level was switched on after the build.
    trigger.SetEnabled(false);
    auto& renderer = Add<engine::Renderer>(cupObject);
    renderer.SetMaterials({authored});
    GameObject& glowObject = scene.CreateObject("glow", &cupObject.GetTransform());
    auto& glow = Add<engine::ParticleSystem>(glowObject);
    SetField(cup, "_trigger", Ref<engine::Collider>(trigger));
    SetField(cup, "_renderer", Ref<engine::Renderer>(renderer));
    SetField(cup, "_glowParticle", Ref<engine::ParticleSystem>(glow));
    list.emplace_back(cup);
  }
  SetField(controller, "_cups", list);
  return controller;
}

std::vector<Ref<BallLauncherBehaviour>> BuildLaunchers(Scene& scene, Transform& parent, int launchers) {
  std::vector<Ref<BallLauncherBehaviour>> list;
  for (int i = 0; i < launchers; ++i) {
    GameObject& launcherObject = scene.CreateObject("launcher " + std::to_string(i), &parent);
    Transform& lt = launcherObject.GetTransform();
    // Launchers stand 2 apart from x = -3, so four of them reach x = 3.
    lt.SetLocalPosition({static_cast<float>(i) * 2.0f - 3.0f, 1.0f, -6.0f});
    // The turns are 25, 65, 105 degrees and so on. This is set before the spawn point gets its
    // world rotation, as turning the launcher afterwards would turn the spawn point too.
    lt.SetLocalRotation(TurnY(25.0f + 40.0f * static_cast<float>(i)));
    auto& launcher = Add<BallLauncherBehaviour>(launcherObject);
    GameObject& spawn = scene.CreateObject("spawn point", &lt);
    spawn.GetTransform().SetLocalPosition({0.0f, 0.5f, 1.0f});
    // Faces +z in the world, whatever the launcher's own turn.
    spawn.GetTransform().SetRotation(glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    SetField(launcher, "_ballSpawnPoint", Ref<Transform>(spawn.GetTransform()));
    list.emplace_back(launcher);
  }
  return list;
}

}  // namespace

// None is left out, so code that loops over this list gives it no template and no material. The
// list is built on the first call and shared from then on.
const std::vector<BallColor>& AllBallColors() {
  static const std::vector<BallColor> colors{BallColor::Blue,   BallColor::Green, BallColor::Orange,
                                             BallColor::Purple, BallColor::Red,   BallColor::Yellow};
  return colors;
}

engine::Template<BallBehaviour> MakeBallTemplate(BallColor color, const std::string& name) {
  // Made outside the builder, so the balls built from one template share this material.
  auto material = engine::MakeMaterial(name, ColorOf(color));
  // The builder may run after this function has returned, so it holds copies of the colour, name
  // and material rather than references.
  return engine::Template<BallBehaviour>(engine::MakeTemplate(name, [color, name, material](Scene& scene) -> GameObject& {
    GameObject& root = scene.CreateObject(name);
    auto& ball = Add<BallBehaviour>(root);
    auto& body = Add<engine::RigidBody>(root);
    auto& collider = Add<engine::Collider>(root);
    collider.SetShape(engine::SphereShape{0.25f, glm::vec3(0.0f)});
    Add<engine::Renderer>(root).SetMaterials({material});
    ball.BallColor = color;
    SetField(ball, "_collider", Ref<engine::Collider>(collider));
    SetField(ball, "_rigidbody", Ref<engine::RigidBody>(body));
    return root;
  }));
}

engine::Template<BallBoardBehaviour> MakeBoardTemplate(int slots, const std::string& name) {
  return engine::Template<BallBoardBehaviour>(engine::MakeTemplate(name, [slots, name](Scene& scene) -> GameObject& {
    GameObject& root = scene.CreateObject(name);
    auto& board = Add<BallBoardBehaviour>(root);
    std::vector<Ref<Transform>> positions;
    for (int k = 0; k < slots; ++k) {
      GameObject& slot = scene.CreateObject("slot " + std::to_string(k), &root.GetTransform());
      // Slots are 0.8 apart from x = -1.6. Five end at 1.6 and are centred; a board of one has its
      // slot at -1.6, off the centre.
      slot.GetTransform().SetLocalPosition({static_cast<float>(k) * 0.8f - 1.6f, 0.3f, 0.0f});
      // Slot 0 is turned 10 degrees, slot 1 20, and so on: no two slots of the boards made here
      // share a rotation, and none is unturned.
      slot.GetTransform().SetLocalRotation(TurnY(10.0f * static_cast<float>(k + 1)));
      positions.emplace_back(slot.GetTransform());
    }
    SetField(board, "_ballPositions", positions);
    return root;
  }));
}

// Needs a current engine. Each call adds its own factories and asset controller to the scene, so
// call it once per engine.
LevelContent InstallLevelContent(bool registerBalls) {
  Scene& scene = engine::Engine::Current().Scene();
  LevelContent content;
  for (BallColor color : AllBallColors()) {
    content.balls[color] = MakeBallTemplate(color, "ball " + ToString(color));
    content.materials[color] = engine::MakeMaterial("cup " + ToString(color), ColorOf(color));
  }
  content.defaultCupMaterial = engine::MakeMaterial("empty cup", glm::vec4(0.9f));
  content.boards[BallCountType::Single] = MakeBoardTemplate(1, "board x1");
  content.boards[BallCountType::Triple] = MakeBoardTemplate(3, "board x3");
  content.boards[BallCountType::Quadruple] = MakeBoardTemplate(4, "board x4");
  content.boards[BallCountType::Quintuple] = MakeBoardTemplate(5, "board x5");

  auto& factory = Add<BallFactory>(scene.CreateObject("BallFactory"));
  for (const auto& [color, ballTemplate] : content.balls) factory.BallColorPairs.Set(color, ballTemplate);
  auto& boards = Add<BallBoardFactory>(scene.CreateObject("BallBoardFactory"));
  SetField(boards, "_x1BallBoard", content.boards[BallCountType::Single]);
  SetField(boards, "_x3BallBoard", content.boards[BallCountType::Triple]);
  SetField(boards, "_x4BallBoard", content.boards[BallCountType::Quadruple]);
  SetField(boards, "_x5BallBoard", content.boards[BallCountType::Quintuple]);
  auto& assets = Add<AssetController>(scene.CreateObject("AssetController"));
  assets.DefaultCupMaterial = content.defaultCupMaterial;
  for (const auto& [color, material] : content.materials) assets.ColorMatPairs.Set(color, material);

  // With false the pool is not told of the ball templates, and a test that wants them there
  // registers them itself.
  if (registerBalls)
    for (const auto& [color, ballTemplate] : content.balls) engine::ObjectPool::Instance().Register(ballTemplate.Source(), 0);

  content.ballFactory = factory;
  content.boardFactory = boards;
  content.assets = assets;
  return content;
}

// The shape is copied into the builder, so changing the caller's copy later has no effect. Cups,
// launchers, character and board parent are placed in the root's space and move with the level.
engine::Template<LevelBehaviour> MakeLevelTemplate(LevelShape shape) {
  return engine::Template<LevelBehaviour>(engine::MakeTemplate(shape.name, [shape](Scene& scene) -> GameObject& {
    GameObject& root = scene.CreateObject(shape.name);
    auto& level = Add<LevelBehaviour>(root);
    Transform& rt = root.GetTransform();
    CupController& cups = BuildCupRow(scene, rt, shape.cups);
    std::vector<Ref<BallLauncherBehaviour>> launchers = BuildLaunchers(scene, rt, shape.launchers);
    PlayerBehaviour& player = BuildCharacter(scene, rt);
    // Stays empty here: BoardOf returns null until a board is put under it. With its offset and
    // turn, a board placed in world space ends up elsewhere than one placed locally.
    GameObject& boardParent = scene.CreateObject("board parent", &rt);
    boardParent.GetTransform().SetLocalPosition({2.0f, 4.0f, 5.0f});
    boardParent.GetTransform().SetLocalRotation(TurnY(-30.0f));
    SetField(level, "_player", Ref<PlayerBehaviour>(player));
    SetField(level, "_cupController", Ref<CupController>(cups));
    SetField(level, "_ballBoardParent", Ref<Transform>(boardParent.GetTransform()));
    SetField(level, "_ballLaunchers", launchers);
    return root;
  }));
}

// Stores the lists as given and compares no counts, so a test can also make a record whose lists
// do not fit its type.
LevelDataPtr MakeRecord(BallCountType type, std::vector<BallColor> colors, std::vector<bool> cupIndices) {
  auto record = std::make_shared<LevelData>();
  record->BallCountType = type;
  record->BallColors = std::move(colors);
  record->CupIndices = std::move(cupIndices);
  return record;
}

TutorialLevelDataPtr MakeTutorialRecord(BallCountType type, std::vector<BallColor> colors,
                                        std::vector<bool> cupIndices) {
  auto record = std::make_shared<TutorialLevelData>();
  record->BallCountType = type;
  record->BallColors = std::move(colors);
  record->CupIndices = std::move(cupIndices);
  return record;
}

// Follows the references from the level downwards. An unset one leaves its part, and what is
// reached through it, empty instead of failing, so half-wired levels can be looked at. The lists
// are copies from the moment of the call.
LevelParts PartsOf(LevelBehaviour& level) {
  using engine::GetField;
  LevelParts parts;
  parts.level = level;
  parts.cupController = GetField<Ref<CupController>>(level, "_cupController");
  if (CupController* row = parts.cupController.Get()) parts.cups = GetField<std::vector<Ref<CupBehaviour>>>(*row, "_cups");
  parts.launchers = GetField<std::vector<Ref<BallLauncherBehaviour>>>(level, "_ballLaunchers");
  // An unset launcher still adds an empty spawn point, so index i means the same launcher in both
  // lists.
  for (const auto& launcher : parts.launchers)
    parts.spawnPoints.push_back(launcher ? GetField<Ref<Transform>>(*launcher, "_ballSpawnPoint") : Ref<Transform>());
  parts.boardParent = GetField<Ref<Transform>>(level, "_ballBoardParent");
  parts.player = GetField<Ref<PlayerBehaviour>>(level, "_player");
  if (PlayerBehaviour* player = parts.player.Get()) {
    // Found as a component because the builder wires no field of the player to it.
    parts.playerTrigger = player->GetComponent<engine::Collider>();
    parts.hands = GetField<Ref<HandMovementBehaviour>>(*player, "_handMovement");
    parts.leftRope = GetField<Ref<engine::Rope>>(*player, "_leftrope");
    parts.rightRope = GetField<Ref<engine::Rope>>(*player, "_rightRope");
    parts.leftRopeHandle = GetField<Ref<engine::ParticleAttachment>>(*player, "_leftRopeHandle");
    parts.rightRopeHandle = GetField<Ref<engine::ParticleAttachment>>(*player, "_rightRopeHandle");
    parts.ragdoll = GetField<Ref<engine::RagdollSwitcher>>(*player, "_ragdollSwitcher");
  }
  if (HandMovementBehaviour* hands = parts.hands.Get()) {
    parts.rightHandTarget = GetField<Ref<Transform>>(*hands, "_rightHandTarget");
    parts.leftHandTarget = GetField<Ref<Transform>>(*hands, "_leftHandTarget");
  }
  return parts;
}

LevelBehaviour& SpawnLevel(const engine::Template<LevelBehaviour>& levelTemplate) {
  LevelBehaviour* level = engine::Engine::Current().Scene().Instantiate(levelTemplate);
  // Under EngineFixture a failed assertion throws, so the dereference below is not reached.
  ENGINE_ASSERT(level != nullptr, "the level template has no LevelBehaviour");
  return *level;
}

// Gives null when the parent is unset or holds no board.
BallBoardBehaviour* BoardOf(LevelBehaviour& level) {
  Transform* parent = engine::GetField<Ref<Transform>>(level, "_ballBoardParent").Get();
  if (parent == nullptr) return nullptr;
  // Destruction is only requested at first, so an outgoing board can still be a child beside its
  // successor. Skipping it returns the one that is staying.
  for (Transform* child : parent->Children())
    if (auto* board = child->GetGameObject().GetComponent<BallBoardBehaviour>();
        board != nullptr && !child->GetGameObject().IsDestroyRequested())
      return board;
  return nullptr;
}

// This and the accessors after it dereference the field directly, so it must be wired, as the
// builders here do.
engine::Collider& TriggerOf(CupBehaviour& cup) { return *engine::GetField<Ref<engine::Collider>>(cup, "_trigger"); }
engine::Collider& ColliderOf(BallBehaviour& ball) { return *engine::GetField<Ref<engine::Collider>>(ball, "_collider"); }
engine::RigidBody& BodyOf(BallBehaviour& ball) { return *engine::GetField<Ref<engine::RigidBody>>(ball, "_rigidbody"); }
engine::Renderer& RendererOf(CupBehaviour& cup) { return *engine::GetField<Ref<engine::Renderer>>(cup, "_renderer"); }
engine::ParticleSystem& GlowOf(CupBehaviour& cup) {
  return *engine::GetField<Ref<engine::ParticleSystem>>(cup, "_glowParticle");
}

// The cup's trigger goes first and the ball's collider second; neither is moved beforehand.
void DropIntoCup(CupBehaviour& cup, BallBehaviour& ball) {
  engine::PhysicsWorld::DeliverTriggerEnter(TriggerOf(cup), ColliderOf(ball));
}

// Takes the collider on the character's own object, which BuildCharacter makes a trigger. The
// other one can be any collider, a ball's or not.
void HitPlayer(PlayerBehaviour& player, engine::Collider& other) {
  engine::Collider* trigger = player.GetComponent<engine::Collider>();
  ENGINE_ASSERT(trigger != nullptr, "the character has no trigger");
  engine::PhysicsWorld::DeliverTriggerEnter(*trigger, other);
}

void HitPlayer(PlayerBehaviour& player, BallBehaviour& ball) { HitPlayer(player, ColliderOf(ball)); }
