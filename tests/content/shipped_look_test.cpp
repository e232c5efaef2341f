// What a player must see in the shipped content is drawn and in view: every level's cups (fitted
// to their walls), character, ropes, launchers and click targets have a renderer that draws
// something, the catalogues' balls and boards too, the level camera shows them all on a portrait
// screen, and a fallen character comes to rest on the stage instead of falling out of the picture.
#include <algorithm>
#include <fstream>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "content/content_loader.h"
#include "support/shipped_game.h"
#include "level/ball_behaviour.h"
#include "level/ball_board_behaviour.h"
#include "level/ball_launcher_behaviour.h"
#include "level/click_object.h"
#include "level/cup_behaviour.h"
#include "level/level_behaviour.h"
#include "level/player_behaviour.h"
#include "platform/physics/bullet/bullet_physics.h"
#include "platform/render/rendering.h"
#include "platform/rig/rig.h"
#include "support/engine_fixture.h"

namespace {

// Checks the shipped levels and catalogue entries in three ways that share one loaded copy of the
// content. The parameterised test builds a level from its template in a scene with the shipped
// cameras and checks it as built, stepping no frames. The catalogue test instantiates single balls
// and boards and compares slot positions with the panel mesh. The last test runs a whole engine
// with physics until the ragdoll switches on, then measures where the body parts lie. The content
// is loaded on the first call and kept for the process, so tests must treat it as read-only.
const content::ContentLoadResult& Shipped() {
  static const content::ContentLoadResult loaded = content::LoadContent(ShippedContent());
  return loaded;
}

// Climbs the parent chain and puts each name in front, so a "Walls" under a root "Cup" reads
// "Cup/Walls". Repeated child names stay distinguishable in failure messages.
std::string Named(const engine::GameObject& object) {
  std::string path = object.Name();
  for (const engine::Transform* t = object.GetTransform().Parent(); t != nullptr; t = t->Parent())
    path = t->GetGameObject().Name() + "/" + path;
  return path;
}

// A renderer without a mesh of its own draws its collider, its rope or its IK chain; with none of
// them it draws nothing at all.
void ExpectDrawsSomething(const engine::Renderer* renderer, const engine::GameObject& owner) {
  // A fatal assertion in a helper returns from the helper alone; the calling test carries on with
  // its next object. Here it also guards the dereferences below.
  ASSERT_NE(renderer, nullptr) << Named(owner) << " has no renderer";
  EXPECT_TRUE(renderer->Enabled()) << Named(owner);
  EXPECT_NE(renderer->GetMaterial(), nullptr) << Named(owner) << " has no material";
  // Any explicit mesh kind counts as drawing something; the components are examined just for Auto.
  if (renderer->Mesh().kind != engine::MeshKind::Auto) return;
  // The followed component is looked up on the renderer's own object, while owner serves the
  // messages.
  const engine::GameObject& object = renderer->GetGameObject();
  EXPECT_TRUE(object.GetComponent<engine::Collider>() != nullptr || object.GetComponent<engine::Rope>() != nullptr ||
              object.GetComponent<engine::IKChain>() != nullptr)
      << Named(owner) << "'s renderer has no mesh and nothing to follow";
}

// The cup's renderer on its root, a cup as wide as the walls' floor, as high as its side walls,
// standing on the floor, with walls as thick as the colliders'.
void ExpectFittedToItsWalls(const CupBehaviour& cup) {
  const auto renderers = cup.GetGameObject().GetComponents<engine::Renderer>();
  // Exactly one, because index 0 is measured below and a second renderer on the root would go
  // unmeasured.
  ASSERT_EQ(renderers.size(), 1u) << Named(cup.GetGameObject());
  const engine::MeshShape& mesh = renderers[0]->Mesh();
  ASSERT_EQ(mesh.kind, engine::MeshKind::Cup) << Named(cup.GetGameObject());
  EXPECT_EQ(renderers[0]->GetMaterial()->name, "Empty Cup");
  const engine::Transform* walls = cup.GetTransform().FindChild("Walls");
  ASSERT_NE(walls, nullptr);
  // The order of the compound's children matters: 0 is the floor box and 1 a side wall. std::get
  // throws if a shape has another type, which fails the test.
  const auto& shape = std::get<engine::CompoundShape>(walls->GetComponent<engine::Collider>()->Shape());
  ASSERT_GE(shape.children.size(), 2u);
  const auto& base = std::get<engine::BoxShape>(shape.children[0].shape);
  const auto& side = std::get<engine::BoxShape>(shape.children[1].shape);
  // Top edge of the side wall: a centre at y 0.5 with half height 0.5 gives a rim at 1.0. Using
  // that as the cup's height presumes the floor's underside is at y 0.
  const float rim = shape.children[1].position.y + side.halfExtents.y;
  const std::string name = Named(cup.GetGameObject());
  EXPECT_NEAR(mesh.size.x, 2.0f * base.halfExtents.x, 1e-3f) << name;
  EXPECT_NEAR(mesh.size.z, 2.0f * base.halfExtents.z, 1e-3f) << name;
  EXPECT_NEAR(mesh.size.y, rim, 1e-3f) << name;
  // Bottom of the mesh against the underside of the floor box: centre 0.5 and height 1.0 put the
  // mesh's bottom at 0.0.
  EXPECT_NEAR(mesh.center.y - mesh.size.y * 0.5f, shape.children[0].position.y - base.halfExtents.y, 1e-3f) << name;
  // The mesh stores its wall as a fraction of its width, so it is scaled up first: 0.05 of a width
  // of 2.0 is 0.1, which matches a side box with half extent 0.05. The side box must therefore be
  // thin along x.
  EXPECT_NEAR(mesh.wall * mesh.size.x, 2.0f * side.halfExtents.x, 0.01f) << name;
}

// The parameter is a level's template name; each level gets a new fixture and so its own scene.
class ShippedLookTest : public EngineFixture, public ::testing::WithParamInterface<std::string> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Shipped().Ok()) << Shipped().problems.front();
    // The cameras of scene.json on the 9:16 screen of game.json.
    ASSERT_TRUE(content::InstallContent(Shipped(), scene()));
    // Cross-multiplied to avoid a division: 1080 * 16 and 1920 * 9 are both 17280. Whole-number
    // sizes compare exactly in float.
    ASSERT_EQ(world->Settings().screenWidth * 16.0f, world->Settings().screenHeight * 9.0f);
  }

  // Tests a single point, not an object's extent, so callers pass further points where size
  // matters. The screen's edges count as inside.
  void ExpectInView(const glm::vec3& point, const std::string& what) const {
    const engine::Camera* camera = engine::Camera::Main();
    ASSERT_NE(camera, nullptr);
    const auto screen = camera->WorldToScreenPoint(point);
    ASSERT_TRUE(screen.has_value()) << what << " is behind the camera";
    const float width = world->Settings().screenWidth;
    const float height = world->Settings().screenHeight;
    EXPECT_TRUE(screen->x >= 0.0f && screen->x <= width && screen->y >= 0.0f && screen->y <= height)
        << what << " is off the screen at " << screen->x << ", " << screen->y;
  }
};

TEST_P(ShippedLookTest, WhatAPlayerMustSeeIsDrawnAndInView) {
  const engine::TemplatePtr level = content::FindTemplate(*Shipped().content, GetParam());
  ASSERT_NE(level, nullptr);
  engine::GameObject& root = scene().Instantiate(*level);

  for (const engine::Renderer* renderer : root.GetComponentsInChildren<engine::Renderer>(true))
    ExpectDrawsSomething(renderer, renderer->GetGameObject());

  const auto cups = root.GetComponentsInChildren<CupBehaviour>(true);
  ASSERT_FALSE(cups.empty());
  for (const CupBehaviour* cup : cups) {
    ExpectFittedToItsWalls(*cup);
    const glm::vec3 at = cup->GetTransform().Position();
    ExpectInView(at, Named(cup->GetGameObject()));
    ExpectInView(at + glm::vec3(0, cup->GetComponent<engine::Renderer>()->Mesh().size.y, 0), Named(cup->GetGameObject()));
  }

  const PlayerBehaviour* character = root.GetComponentInChildren<PlayerBehaviour>(true);
  ASSERT_NE(character, nullptr);
  for (const engine::Collider* part : character->GetGameObject().GetComponentsInChildren<engine::Collider>(true)) {
    if (part->IsTrigger()) continue;
    ExpectDrawsSomething(part->GetComponent<engine::Renderer>(), part->GetGameObject());
    ExpectInView(part->GetTransform().Position(), Named(part->GetGameObject()));
  }
  const auto arms = character->GetGameObject().GetComponentsInChildren<engine::IKChain>(true);
  EXPECT_EQ(arms.size(), 2u);
  for (const engine::IKChain* arm : arms) ExpectDrawsSomething(arm->GetComponent<engine::Renderer>(), arm->GetGameObject());

  for (const engine::Rope* rope : root.GetComponentsInChildren<engine::Rope>(true)) {
    ExpectDrawsSomething(rope->GetComponent<engine::Renderer>(), rope->GetGameObject());
    ExpectInView(rope->GetTransform().Position(), Named(rope->GetGameObject()));
  }
  const auto launchers = root.GetComponentsInChildren<BallLauncherBehaviour>(true);
  ASSERT_FALSE(launchers.empty());
  for (const BallLauncherBehaviour* launcher : launchers) {
    ExpectDrawsSomething(launcher->GetComponent<engine::Renderer>(), launcher->GetGameObject());
    const engine::Transform* spawn = launcher->GetTransform().FindChild("SpawnPoint");
    ASSERT_NE(spawn, nullptr);
    ExpectInView(spawn->Position(), Named(launcher->GetGameObject()) + "'s spawn point");
  }
  for (const ClickObject* target : root.GetComponentsInChildren<ClickObject>(true)) {
    ExpectDrawsSomething(target->GetComponent<engine::Renderer>(), target->GetGameObject());
    ExpectInView(target->GetTransform().Position(), Named(target->GetGameObject()));
  }
  // A board hangs under the board parent, its balls over the cups: a one-ball board over its cup,
  // the wider ones from the middle, over the outer cups at their ends.
  const engine::Transform* boardParent = root.GetTransform().FindChild("BoardParent");
  ASSERT_NE(boardParent, nullptr);
  ExpectInView(boardParent->Position(), "the board");
  if (std::abs(boardParent->LocalPosition().x) < 1e-3f)
    for (const float x : {-4.85f, 4.85f})
      ExpectInView(boardParent->TransformPoint(glm::vec3(x, 0.0f, 0.0f)), "the board's end at " + std::to_string(x));
}

INSTANTIATE_TEST_SUITE_P(EveryShippedLevel, ShippedLookTest, ::testing::ValuesIn(ShippedPlayedLevels()),
                         [](const ::testing::TestParamInfo<std::string>& paramInfo) {
                           std::string name = paramInfo.param;
                           // GoogleTest rejects spaces in parameter names, so a name like "Level
                           // 1" becomes "Level_1". Two levels differing just in space and
                           // underscore would clash.
                           for (char& c : name)
                             if (c == ' ') c = '_';
                           return name;
                         });

// Separate from the level fixture because it takes no parameter: the catalogue is checked once,
// not once per level.
class ShippedCatalogueLookTest : public EngineFixture {};

TEST_F(ShippedCatalogueLookTest, BallsAndBoardsAreDrawn) {
  ASSERT_TRUE(Shipped().Ok());
  // The names are written out, so a ball added to the content is not covered until it is added
  // here.
  for (const char* name : {"Ball Blue", "Ball Green", "Ball Orange", "Ball Red", "Ball Yellow"}) {
    const engine::TemplatePtr ball = content::FindTemplate(*Shipped().content, name);
    ASSERT_NE(ball, nullptr) << name;
    engine::GameObject& made = scene().Instantiate(*ball);
    ExpectDrawsSomething(made.GetComponent<engine::Renderer>(), made);
  }
  for (const char* name : {"Board x1", "Board x3", "Board x4", "Board x5"}) {
    const engine::TemplatePtr board = content::FindTemplate(*Shipped().content, name);
    ASSERT_NE(board, nullptr) << name;
    engine::GameObject& made = scene().Instantiate(*board);
    const engine::Renderer* panel = made.GetComponent<engine::Renderer>();
    ExpectDrawsSomething(panel, made);
    // Behind every slot, and a little beyond the outer ones.
    for (const engine::Transform* slot : made.GetTransform().Children()) {
      // Measured from the mesh's centre. With a panel 2.0 wide, a slot at x 0.9 passes and one at
      // 1.0 fails, because the comparison is strict. Every direct child of the board is treated as
      // a slot.
      const glm::vec3 at = slot->LocalPosition() - panel->Mesh().center;
      EXPECT_LT(std::abs(at.x), panel->Mesh().size.x * 0.5f) << name << " " << slot->GetGameObject().Name();
      EXPECT_LT(std::abs(at.y), panel->Mesh().size.y * 0.5f) << name << " " << slot->GetGameObject().Name();
    }
  }
}

// Nobody taps: the first ball knocks the character off its ropes; before the level is played
// again it lies on the stage, in the picture.
TEST(ShippedFallTest, AFallenCharacterComesToRestOnTheStageInView) {
  ASSERT_TRUE(Shipped().Ok());
  engine::EngineSettings settings;
  // A fixed seed keeps the sequence of balls, and so the hit, repeatable from run to run.
  settings.randomSeed = 2;
  settings.logToStderr = false;
  engine::Engine game(settings);
  game.Physics().SetBackend(std::make_unique<engine::BulletPhysicsBackend>());
  // Saved progress at level 6 must be in place before the content is installed, so that the game
  // opens on a regular level.
  game.SetPreferences(StoreAtRegularLevel(6));
  ASSERT_TRUE(content::InstallContent(Shipped(), game.Scene(), {}));
  engine::RagdollSwitcher* ragdoll = nullptr;
  int frames = 0;
  // At most 1800 frames, 30 seconds of game time, and it stops at the first frame that leaves the
  // character a ragdoll.
  for (; frames < 60 * 30 && (ragdoll == nullptr || !ragdoll->IsRagdoll()); ++frames) {
    game.RunFrame(1.0f / 60.0f);
    // Searched for again after each frame, because the switcher may not exist yet and an earlier
    // pointer may be stale by then.
    ragdoll = game.Scene().FindObjectOfType<engine::RagdollSwitcher>();
  }
  ASSERT_TRUE(ragdoll != nullptr && ragdoll->IsRagdoll()) << "the character was never hit";
  // Held through a Ref because the level may be replaced during the next 240 frames, 4 seconds;
  // Get() then gives null, where a raw pointer would dangle.
  const engine::Ref<engine::RagdollSwitcher> fallen(ragdoll);
  for (int i = 0; i < 240; ++i) game.RunFrame(1.0f / 60.0f);
  ASSERT_NE(fallen.Get(), nullptr) << "the level was played again before the character came to rest";
  const engine::GameObject& character = fallen->GetGameObject();

  const engine::Transform* stage = nullptr;
  for (engine::GameObject* root : game.Scene().RootObjects())
    if (root->Name() == "Stage") stage = &root->GetTransform();
  ASSERT_NE(stage, nullptr);
  const auto& floor = std::get<engine::BoxShape>(stage->GetComponent<engine::Collider>()->Shape());
  // World height of the floor's upper face, for a stage without scale or rotation: position 0,
  // centre -0.25 and half height 0.25 give 0.
  const float top = stage->Position().y + floor.center.y + floor.halfExtents.y;
  const engine::Camera* camera = engine::Camera::Main();
  // Starts at the largest float so the first part replaces it. Should no solid part be found, it
  // stays there and the touch check below fails.
  float lowest = std::numeric_limits<float>::max();
  for (const engine::Collider* part : character.GetComponentsInChildren<engine::Collider>()) {
    if (part->IsTrigger()) continue;
    const glm::vec3 at = part->GetTransform().Position();
    lowest = std::min(lowest, at.y);
    // Compares the part's centre, so a slight overlap with the floor is tolerated.
    EXPECT_GT(at.y, top) << Named(part->GetGameObject()) << " fell through the stage";
    const auto screen = camera->WorldToScreenPoint(at);
    ASSERT_TRUE(screen.has_value());
    EXPECT_TRUE(screen->x > 0 && screen->x < game.Settings().screenWidth && screen->y > 0 &&
                screen->y < game.Settings().screenHeight)
        << Named(part->GetGameObject());
  }
  // A leg's centre is half its length above the stage when the character lands on its feet.
  EXPECT_LT(lowest, top + 0.6f) << "the character does not touch the stage";
  // Speed of the body on the character's root; under 1 unit per second still allows a little
  // settling.
  EXPECT_LT(glm::length(character.GetComponent<engine::RigidBody>()->Velocity()), 1.0f) << "the character is still falling";
}

}  // namespace
