/*
 * Builds a physics level in code from small builder functions, which add objects under a parent
 * and, apart from the ragdoll's, hand back what the next step has to wire in. References go into
 * the behaviours by field name through SetField, so the compiler doesn't check those strings. The
 * level's own fields are set last, when the objects they point to exist. Content has to be
 * installed before the pools are filled, because filling draws balls from the installed factory.
 * PhysicalPartsOf later walks the spawned tree back, relying on the joint order and the child name
 * set while building.
 */
#include "support/physical_level_fixture.h"

#include <cmath>

#include "platform/core/authoring.h"
#include "platform/engine/engine.h"
#include "platform/core/object_pool.h"

namespace {

using engine::BoxShape;
using engine::CapsuleShape;
using engine::Collider;
using engine::CompoundChild;
using engine::CompoundShape;
using engine::GameObject;
using engine::Ref;
using engine::RigidBody;
using engine::Scene;
using engine::SetField;
using engine::SphereShape;
using engine::Transform;
using namespace physical_level;

// +1 for the right side, -1 for the left.
glm::vec3 Side(const glm::vec3& right, float side) { return {right.x * side, right.y, right.z}; }

// Returns a reference so that a builder can go on configuring the component in the same
// expression.
template <class T>
T& Add(GameObject& object) {
  return *object.AddComponent<T>();
}

// `local` is in the parent's frame: the same kind of constant means a level position under the
// root and a torso position under the character.
GameObject& Child(Scene& scene, const std::string& name, Transform& parent, const glm::vec3& local) {
  GameObject& object = scene.CreateObject(name, &parent);
  object.GetTransform().SetLocalPosition(local);
  return object;
}

// Solid by default. Where an object also needs a trigger, the callers put the solid shape on a
// child, so that the object itself carries just one collider.
Collider& AddCollider(GameObject& object, engine::ColliderShape shape, bool trigger = false) {
  auto& collider = Add<Collider>(object);
  collider.SetShape(std::move(shape));
  collider.SetTrigger(trigger);
  return collider;
}

// A limb of the ragdoll: kinematic while the character stands.
RigidBody& AddLimbBody(GameObject& limb) {
  auto& body = Add<RigidBody>(limb);
  // Mass and damping don't matter while the limb is kinematic; they shape its fall once it turns
  // dynamic. The high angular value makes spin die out fast, while the low linear one hardly slows
  // the drop.
  body.SetMass(kLimbMass);
  body.SetKinematic(true);
  body.SetLinearDamping(0.05f);
  body.SetAngularDamping(0.85f);
  return body;
}

// Every joint hangs a limb directly on the character, whose own body acts as the torso, so the
// torso is not in the limb list. The list's order (head, right leg, left leg) is what
// PhysicalPartsOf passes on, so keep it when adding limbs.
void BuildRagdoll(Scene& scene, GameObject& character) {
  Transform& ct = character.GetTransform();
  auto& ragdoll = Add<engine::RagdollSwitcher>(character);
  GameObject& head = Child(scene, "head", ct, kHeadCentre);
  AddCollider(head, SphereShape{kHeadRadius});
  AddLimbBody(head);
  std::vector<Ref<GameObject>> limbs{Ref<GameObject>(head)};
  engine::RagdollJoint neck;
  neck.kind = engine::RagdollJoint::Kind::ConeTwist;
  neck.parent = Ref<GameObject>(character);
  neck.child = Ref<GameObject>(head);
  // Halfway across the gap between torso and head: the torso ends at 0.5, the head starts at 0.8 -
  // 0.2 = 0.6, and the pivot is at 0.55.
  neck.pivot = {0.0f, kTorsoHalf.y + 0.05f, 0.0f};
  neck.axis = {0.0f, 1.0f, 0.0f};
  std::vector<engine::RagdollJoint> joints{neck};
  // Right before left, which fixes the order of the legs in the limb list.
  for (float side : {1.0f, -1.0f}) {
    GameObject& leg = Child(scene, side > 0.0f ? "right leg" : "left leg", ct, Side(kLegCentre, side));
    AddCollider(leg, CapsuleShape{kLegRadius, kLegLength, 1, glm::vec3(0.0f)});
    AddLimbBody(leg);
    limbs.emplace_back(leg);
    engine::RagdollJoint hip;
    hip.kind = engine::RagdollJoint::Kind::Hinge;
    hip.parent = Ref<GameObject>(character);
    hip.child = Ref<GameObject>(leg);
    // Mirrors the neck at the bottom of the torso: x is 0.15 to the leg's side and y is -0.55,
    // just under the torso's lower face at -0.5.
    hip.pivot = {kLegCentre.x * side, -kTorsoHalf.y - 0.05f, 0.0f};
    hip.axis = {1.0f, 0.0f, 0.0f};
    joints.push_back(hip);
  }
  ragdoll.SetLimbs(std::move(limbs));
  ragdoll.SetJoints(std::move(joints));
}

// An arm: shoulder, elbow and hand as siblings under the arm's object, so that the solver turns
// each on its own and the bat on the hand keeps facing along the swing.
engine::IKChain& BuildArm(Scene& scene, Transform& character, Transform& target, float side) {
  // The arm's object sits at the character's origin without a turn, so the positions below can be
  // given in the torso's frame.
  GameObject& arm = Child(scene, side > 0.0f ? "right arm" : "left arm", character, glm::vec3(0.0f));
  const glm::vec3 shoulder = Side(kShoulder, side);
  const glm::vec3 hand = Side(kHandRest, side);
  // The elbow bent down between them, each bone its full length.
  const float half = 0.5f * glm::length(hand - shoulder);
  // Pythagoras on half the arm: shoulder to hand is about 0.922, so half is 0.461 and the drop is
  // sqrt(0.25 - 0.2125), about 0.194, which puts the elbow near y = 0.206. The hand must rest no
  // farther than two bone lengths (1.0) from the shoulder, or the root is taken of a negative
  // number and the elbow becomes NaN.
  const glm::vec3 elbow = 0.5f * (shoulder + hand) - glm::vec3(0.0f, std::sqrt(kBoneLength * kBoneLength - half * half), 0.0f);
  Transform& s = Child(scene, "shoulder", arm.GetTransform(), shoulder).GetTransform();
  Transform& e = Child(scene, "elbow", arm.GetTransform(), elbow).GetTransform();
  GameObject& h = Child(scene, "hand", arm.GetTransform(), hand);
  GameObject& bat = Child(scene, "bat", h.GetTransform(), glm::vec3(0.0f));
  // Kinematic, so the bat goes where the hand takes it and a ball's impact can't push it back.
  Add<RigidBody>(bat).SetKinematic(true);
  AddCollider(bat, BoxShape{kBatHalf});
  auto& chain = Add<engine::IKChain>(arm);
  // Root to tip. PhysicalPartsOf takes the last joint for the hand and looks for the bat under it.
  chain.SetJoints({Ref<Transform>(s), Ref<Transform>(e), Ref<Transform>(h.GetTransform())});
  chain.SetTarget(&target);
  return chain;
}

// Builds the torso first, then what hangs on it. The hand targets must exist before the arms that
// follow them, and the player's fields are set at the end, once hands, ropes and ragdoll are all
// there.
PlayerBehaviour& BuildCharacter(Scene& scene, Transform& root) {
  GameObject& character = Child(scene, "character", root, kTorsoCentre);
  Transform& ct = character.GetTransform();
  auto& player = Add<PlayerBehaviour>(character);
  // First collider on the object: the one the game's readers take for the character's trigger.
  AddCollider(character, CapsuleShape{kTriggerRadius, kTriggerHeight, 1, kTriggerCentre}, true);
  auto& body = Add<RigidBody>(character);
  body.SetMass(kTorsoMass);
  // Calms the swing on the ropes; a falling torso hardly feels it.
  body.SetLinearDamping(0.2f);
  body.SetAngularDamping(0.6f);
  // On a child, so that the trigger stays the only collider on the character object itself.
  AddCollider(Child(scene, "chest", ct, glm::vec3(0.0f)), BoxShape{kTorsoHalf});
  BuildRagdoll(scene, character);

  GameObject& hands = Child(scene, "hands", ct, glm::vec3(0.0f));
  auto& movement = Add<HandMovementBehaviour>(hands);
  // The targets start exactly where BuildArm puts the hands, so at rest the solver has nothing to
  // correct.
  Transform& rightTarget = Child(scene, "right hand target", hands.GetTransform(), Side(kHandRest, 1.0f)).GetTransform();
  Transform& leftTarget = Child(scene, "left hand target", hands.GetTransform(), Side(kHandRest, -1.0f)).GetTransform();
  engine::IKChain& rightArm = BuildArm(scene, ct, rightTarget, 1.0f);
  engine::IKChain& leftArm = BuildArm(scene, ct, leftTarget, -1.0f);
  SetField(movement, "_rightHand", Ref<engine::IKChain>(rightArm));
  SetField(movement, "_leftHand", Ref<engine::IKChain>(leftArm));
  SetField(movement, "_rightHandTarget", Ref<Transform>(rightTarget));
  SetField(movement, "_leftHandTarget", Ref<Transform>(leftTarget));

  // Each rope: pinned to its anchor at the first particle, holding a hook on the torso with its
  // last through the handle that the character lets go of when hit.
  engine::ParticleAttachment* handles[2] = {nullptr, nullptr};
  // In both arrays index 0 is the right side and 1 the left; the SetField calls after the loop
  // count on that.
  engine::Rope* ropes[2] = {nullptr, nullptr};
  for (int i = 0; i < 2; ++i) {
    const float side = i == 0 ? 1.0f : -1.0f;
    const std::string name = i == 0 ? "right" : "left";
    // The anchor belongs to the root and stays put when the character swings; the hook belongs to
    // the torso and moves with it.
    GameObject& anchor = Child(scene, name + " anchor", root, Side(kAnchor, side));
    GameObject& hook = Child(scene, name + " hook", ct, Side(kHook, side));
    GameObject& ropeObject = Child(scene, name + " rope", root, Side(kAnchor, side));
    auto& rope = Add<engine::Rope>(ropeObject);
    // About 2.03 + 5 = 7.03. Without the added 5, the shortening at the level's start would ask
    // for a negative length.
    rope.SetRestLength(StandingRopeLength() + kRopeShortening);
    Add<engine::RopeCursor>(ropeObject);
    auto& top = Add<engine::ParticleAttachment>(ropeObject);
    top.SetRope(&rope);
    top.SetTarget(&anchor.GetTransform());
    top.SetParticles({0});
    // The handle gets an object of its own, apart from the top attachment, so looking up the
    // attachment on the rope object isn't ambiguous.
    auto& handle = Add<engine::ParticleAttachment>(Child(scene, name + " rope handle", ropeObject.GetTransform(), glm::vec3(0.0f)));
    handle.SetRope(&rope);
    handle.SetTarget(&hook.GetTransform());
    // -1 stands for the last particle, so this holds whatever number of particles the rope has.
    handle.SetParticles({-1});
    handles[i] = &handle;
    ropes[i] = &rope;
  }

  SetField(player, "_handMovement", Ref<HandMovementBehaviour>(movement));
  SetField(player, "_rightRope", Ref<engine::Rope>(ropes[0]));
  // This name has a small r, unlike the handle's below; the string must keep that spelling.
  SetField(player, "_leftrope", Ref<engine::Rope>(ropes[1]));
  SetField(player, "_rightRopeHandle", Ref<engine::ParticleAttachment>(handles[0]));
  SetField(player, "_leftRopeHandle", Ref<engine::ParticleAttachment>(handles[1]));
  SetField(player, "_ragdollSwitcher", Ref<engine::RagdollSwitcher>(character.GetComponent<engine::RagdollSwitcher>()));
  return player;
}

// Five boxes, given by half extents, leave the top open so a ball can drop in; one solid box would
// keep it out. The origin is at the cup's base: the floor slab reaches from y = 0 to 0.08 and the
// walls up to 0.6.
CompoundShape CupWalls() {
  const float h = kCupHeight / 2.0f;
  // 0.35 - 0.04 = 0.31, so the outer faces lie at 0.35 and the inner ones at 0.27, just outside
  // the trigger's 0.26. Walls run the full width both ways and overlap in the corners, which
  // leaves no gap.
  const float in = kCupHalfWidth - kCupWall;  // wall centres
  CompoundShape walls;
  walls.children.push_back(CompoundChild{BoxShape{{kCupHalfWidth, kCupWall, kCupHalfWidth}}, {0.0f, kCupWall, 0.0f}});
  walls.children.push_back(CompoundChild{BoxShape{{kCupWall, h, kCupHalfWidth}}, {-in, h, 0.0f}});
  walls.children.push_back(CompoundChild{BoxShape{{kCupWall, h, kCupHalfWidth}}, {in, h, 0.0f}});
  walls.children.push_back(CompoundChild{BoxShape{{kCupHalfWidth, h, kCupWall}}, {0.0f, h, -in}});
  walls.children.push_back(CompoundChild{BoxShape{{kCupHalfWidth, h, kCupWall}}, {0.0f, h, in}});
  return walls;
}

// Cups are listed in order of rising x, from -3 to 3, so an index in `_cups` is also a place in
// the row.
CupController& BuildCupRow(Scene& scene, Transform& root) {
  GameObject& row = Child(scene, "cups", root, glm::vec3(0.0f));
  auto& controller = Add<CupController>(row);
  // A single material shared by the whole row.
  auto authored = engine::MakeMaterial("authored cup", glm::vec4(0.5f));
  std::vector<Ref<CupBehaviour>> cups;
  for (int i = 0; i < kCups; ++i) {
    GameObject& cupObject = Child(scene, "cup " + std::to_string(i), row.GetTransform(), CupPosition(i));
    auto& cup = Add<CupBehaviour>(cupObject);
    // The game enables the trigger of each cup that takes part.
    Collider& trigger = AddCollider(cupObject, BoxShape{kCupTriggerHalf, {0.0f, kCupTriggerY, 0.0f}}, true);
    trigger.SetEnabled(false);
    // On a child, which keeps the trigger the only collider on the cup object.
    AddCollider(Child(scene, "walls", cupObject.GetTransform(), glm::vec3(0.0f)), CupWalls());
    auto& renderer = Add<engine::Renderer>(cupObject);
    renderer.SetMaterials({authored});
    auto& glow = Add<engine::ParticleSystem>(Child(scene, "glow", cupObject.GetTransform(), glm::vec3(0.0f)));
    SetField(cup, "_trigger", Ref<Collider>(trigger));
    SetField(cup, "_renderer", Ref<engine::Renderer>(renderer));
    SetField(cup, "_glowParticle", Ref<engine::ParticleSystem>(glow));
    cups.emplace_back(cup);
  }
  SetField(controller, "_cups", cups);
  return controller;
}

std::vector<Ref<BallLauncherBehaviour>> BuildLaunchers(Scene& scene, Transform& root) {
  std::vector<Ref<BallLauncherBehaviour>> launchers;
  for (int i = 0; i < kLaunchers; ++i) {
    // The body of the launcher stands 0.3 behind its spawn point, seen from the character.
    GameObject& launcherObject = Child(scene, "launcher " + std::to_string(i), root, SpawnPosition(i) + glm::vec3(0.0f, 0.0f, 0.3f));
    launcherObject.GetTransform().SetRotation(engine::LookRotation({0.0f, 0.0f, -1.0f}));
    auto& launcher = Add<BallLauncherBehaviour>(launcherObject);
    GameObject& spawn = scene.CreateObject("spawn point", &launcherObject.GetTransform());
    // Position and rotation are set in world space, after the launcher was turned, so its half
    // turn doesn't reach the spawn point. The result matches the layout as long as the root is
    // built at the origin and unturned.
    spawn.GetTransform().SetPosition(SpawnPosition(i));
    spawn.GetTransform().SetRotation(engine::LookRotation(ShotDirection(i)));
    SetField(launcher, "_ballSpawnPoint", Ref<Transform>(spawn.GetTransform()));
    launchers.emplace_back(launcher);
  }
  return launchers;
}

}  // namespace

namespace physical_level {

// Worked out for the right side; the left is its mirror image and equally long. The offset is
// (0.35, 2.0, 0), which gives about 2.03.
float StandingRopeLength() { return glm::length(kAnchor - (kTorsoCentre + kHook)); }

// Even launchers take the right lane and odd ones the left. Launcher 0 gets (0.4, 2.2 + 0.4 + 0.5,
// 3.0) = (0.4, 3.1, 3.0).
glm::vec3 SpawnPosition(int launcher) {
  const float side = launcher % 2 == 0 ? 1.0f : -1.0f;
  return {kLaneX * side, kTorsoCentre.y + kHandRest.y + kLauncherAboveHands, kLauncherZ};
}

// The lower of the two arcs at kShotSpeed that pass the lane's point at hand height in the bats'
// plane.
glm::vec3 ShotDirection(int launcher) {
  const glm::vec3 from = SpawnPosition(launcher);
  const glm::vec3 through{from.x, kTorsoCentre.y + kHandRest.y, kTorsoCentre.z + kHandRest.z};
  const double d = static_cast<double>(from.z - through.z);
  const double dy = static_cast<double>(through.y - from.y);
  const double v2 = static_cast<double>(kShotSpeed) * kShotSpeed;
  const double g = kGravity;
  // The projectile equation solved for the tangent of the launch angle; the minus before the root
  // picks the lower arc. With d = 2, dy = -0.5 and v2 = 25 the root is about 22.03 and the tangent
  // about 0.151, so the shot leaves slightly upwards and still comes down 0.5. A point out of
  // reach at this speed makes the root's argument negative and the direction NaN.
  const double tangent = (v2 - std::sqrt(v2 * v2 - g * (g * d * d + 2.0 * dy * v2))) / (g * d);
  return glm::normalize(glm::vec3(0.0f, static_cast<float>(tangent), -1.0f));
}

}  // namespace physical_level

engine::Template<BallBehaviour> MakePhysicalBallTemplate(BallColor color, const std::string& name, float mass,
                                                         const glm::vec3& velocity) {
  // Made once outside the builder and captured, so each run of the builder uses the same material.
  // It is white for every colour; the ball's colour lives in its behaviour.
  auto material = engine::MakeMaterial(name, glm::vec4(1.0f));
  return engine::Template<BallBehaviour>(
      engine::MakeTemplate(name, [color, name, mass, velocity, material](Scene& scene) -> GameObject& {
        GameObject& root = scene.CreateObject(name);
        auto& ball = Add<BallBehaviour>(root);
        auto& body = Add<RigidBody>(root);
        body.SetMass(mass);
        body.SetBounciness(kBallBounce);
        // With the default zero the body is left as it was created.
        if (velocity != glm::vec3(0.0f)) body.SetVelocity(velocity);
        Collider& collider = AddCollider(root, SphereShape{kBallRadius});
        Add<engine::Renderer>(root).SetMaterials({material});
        ball.BallColor = color;
        SetField(ball, "_collider", Ref<Collider>(collider));
        SetField(ball, "_rigidbody", Ref<RigidBody>(body));
        return root;
      }));
}

engine::Template<BallBoardBehaviour> MakePhysicalBoardTemplate(int slots, const std::string& name) {
  return engine::Template<BallBoardBehaviour>(engine::MakeTemplate(name, [slots, name](Scene& scene) -> GameObject& {
    GameObject& root = scene.CreateObject(name);
    auto& board = Add<BallBoardBehaviour>(root);
    std::vector<Ref<Transform>> positions;
    // Centres the row on the board: 3 slots give -0.5, 0, 0.5 and 4 give -0.75, -0.25, 0.25, 0.75.
    // A single slot lands at 0.
    const float first = -0.5f * kBoardSpacing * static_cast<float>(slots - 1);
    for (int k = 0; k < slots; ++k)
      positions.emplace_back(
          Child(scene, "slot " + std::to_string(k), root.GetTransform(), {first + kBoardSpacing * static_cast<float>(k), 0.0f, 0.0f})
              .GetTransform());
    SetField(board, "_ballPositions", positions);
    return root;
  }));
}

LevelContent InstallPhysicalLevelContent(bool registerBalls) {
  // Passing false keeps the plain ball templates out of the pool; they are replaced just below,
  // and the physical ones are registered at the end.
  LevelContent content = InstallLevelContent(false);
  for (BallColor color : AllBallColors()) {
    content.balls[color] = MakePhysicalBallTemplate(color, "ball " + ToString(color));
    // The factory's table has to change along with `content.balls`, or the factory would go on
    // handing out the plain balls.
    content.ballFactory->BallColorPairs.Set(color, content.balls[color]);
  }
  const std::pair<BallCountType, const char*> boards[] = {{BallCountType::Single, "_x1BallBoard"},
                                                          {BallCountType::Triple, "_x3BallBoard"},
                                                          {BallCountType::Quadruple, "_x4BallBoard"},
                                                          {BallCountType::Quintuple, "_x5BallBoard"}};
  for (const auto& [type, field] : boards) {
    // The enum's numeric value serves as the slot count, so a new board type needs a value equal
    // to its number of slots.
    content.boards[type] = MakePhysicalBoardTemplate(static_cast<int>(type), "board x" + std::to_string(static_cast<int>(type)));
    SetField(*content.boardFactory, field, content.boards[type]);
  }
  if (registerBalls)
    for (const auto& [color, ballTemplate] : content.balls) engine::ObjectPool::Instance().Register(ballTemplate.Source(), 0);
  return content;
}

engine::Template<LevelBehaviour> MakePhysicalLevelTemplate(const std::string& name) {
  return engine::Template<LevelBehaviour>(engine::MakeTemplate(name, [name](Scene& scene) -> GameObject& {
    GameObject& root = scene.CreateObject(name);
    auto& level = Add<LevelBehaviour>(root);
    Transform& rt = root.GetTransform();
    // Half extents again: centred at -0.5 and 0.5 to each side, so the top face is at y = 0, where
    // the cups stand.
    AddCollider(Child(scene, "floor", rt, {0.0f, -0.5f, 0.0f}), BoxShape{{10.0f, 0.5f, 10.0f}});
    CupController& cups = BuildCupRow(scene, rt);
    std::vector<Ref<BallLauncherBehaviour>> launchers = BuildLaunchers(scene, rt);
    PlayerBehaviour& player = BuildCharacter(scene, rt);
    GameObject& boardParent = Child(scene, "board parent", rt, kBoardParent);
    SetField(level, "_player", Ref<PlayerBehaviour>(player));
    SetField(level, "_cupController", Ref<CupController>(cups));
    SetField(level, "_ballBoardParent", Ref<Transform>(boardParent.GetTransform()));
    SetField(level, "_ballLaunchers", launchers);
    return root;
  }));
}

void FillBallPools(LevelContent& content, int perColour) {
  // All balls are taken out before the first goes back. Disposing of each one at once would let
  // the next request get the same ball again, and the pool would end up with one per colour
  // instead of `perColour`.
  std::vector<BallBehaviour*> spares;
  for (BallColor color : AllBallColors())
    for (int k = 0; k < perColour; ++k) spares.push_back(content.ballFactory->GetBall(color));
  for (BallBehaviour* spare : spares)
    if (spare != nullptr) spare->Dispose();
}

PhysicalLevelParts PhysicalPartsOf(LevelBehaviour& level) {
  PhysicalLevelParts parts;
  // Fills just the base part of the struct; the physics members stay empty until set below.
  static_cast<LevelParts&>(parts) = PartsOf(level);
  PlayerBehaviour* player = parts.player.Get();
  if (player == nullptr) return parts;
  parts.torso = player->GetComponent<RigidBody>();
  // A missing limb still adds a null entry, so the indices keep matching head, right leg and left
  // leg.
  if (engine::RagdollSwitcher* ragdoll = parts.ragdoll.Get())
    for (const auto& limb : ragdoll->Limbs())
      parts.limbs.emplace_back(limb ? limb->GetComponent<RigidBody>() : nullptr);
  if (HandMovementBehaviour* hands = parts.hands.Get()) {
    parts.rightArm = engine::GetField<Ref<engine::IKChain>>(*hands, "_rightHand");
    parts.leftArm = engine::GetField<Ref<engine::IKChain>>(*hands, "_leftHand");
  }
  // Gives an empty reference when the arm, its joints, the hand or the bat is missing, so callers
  // should check before use.
  auto batOf = [](engine::IKChain* arm) -> Ref<Collider> {
    if (arm == nullptr || arm->Joints().empty() || !arm->Joints().back()) return {};
    Transform* bat = arm->Joints().back()->FindChild("bat");
    return bat != nullptr ? Ref<Collider>(bat->GetGameObject().GetComponent<Collider>()) : Ref<Collider>();
  };
  parts.rightBat = batOf(parts.rightArm.Get());
  parts.leftBat = batOf(parts.leftArm.Get());
  return parts;
}
