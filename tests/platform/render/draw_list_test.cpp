// What a picture holds: every enabled renderer on an active object with its mesh, ropes and IK
// chains as round bars, and the particles of playing systems for their duration.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/render/draw_list.h"
#include "platform/render/rendering.h"
#include "platform/rig/rig.h"
#include "platform/ui/ui_widgets.h"
#include "support/engine_fixture.h"

namespace {

using engine::DrawList;
using engine::Primitive;

class DrawListTest : public EngineFixture {
 protected:
  // Collecting yields no items without an active camera, so each test starts with one, at z -10
  // and looking along +z.
  DrawListTest() {
    engine::GameObject& eye = Make("Main Camera");
    eye.GetTransform().SetPosition({0, 0, -10});
    camera = eye.AddComponent<engine::Camera>();
  }

  // Gives the object a renderer and a colour but no shape. It adds nothing to the picture until
  // the test gives it a collider, a mesh, a rope or a chain.
  engine::Renderer& Drawn(const char* name, const glm::vec3& position, const glm::vec4& color) {
    engine::GameObject& object = Make(name);
    object.GetTransform().SetPosition(position);
    auto* renderer = object.AddComponent<engine::Renderer>();
    renderer->SetMaterial(engine::MakeMaterial(name, color));
    return *renderer;
  }

  // Refills the one member list and returns a reference to it, so the next call changes what an
  // earlier result shows. Tests that compare two moments copy the result first.
  const DrawList& Collect() {
    engine::CollectDrawList(scene(), settings, Now(), list);
    return list;
  }

  // Where the unit mesh's centre lands, and how far its unit x reaches.
  static glm::vec3 Centre(const engine::DrawItem& item) { return glm::vec3(item.model * glm::vec4(0, 0, 0, 1)); }
  // The lengths of the matrix's first three columns are the scales along the mesh's own axes,
  // whatever its rotation. As the meshes are one unit in size, they are also the full sizes of the
  // drawn item.
  static glm::vec3 Extent(const engine::DrawItem& item) {
    return {glm::length(glm::vec3(item.model[0])), glm::length(glm::vec3(item.model[1])),
            glm::length(glm::vec3(item.model[2]))};
  }

  engine::Camera* camera = nullptr;
  engine::SceneSettings settings;
  DrawList list;
};

void ExpectNear(const glm::vec3& a, const glm::vec3& b, const char* what) {
  EXPECT_NEAR(glm::length(a - b), 0.0f, 1e-4f) << what << ": (" << a.x << ", " << a.y << ", " << a.z << ")";
}

TEST_F(DrawListTest, ARendererFollowsItsCollidersShape) {
  const glm::vec4 red(0.9f, 0.1f, 0.1f, 1.0f);
  engine::Renderer& ball = Drawn("ball", {1, 2, 3}, red);
  // The shape's own centre is added to the object's position, (1, 2, 3) + (0, 1, 0), and the
  // radius of 0.25 becomes a size of 0.5.
  ball.GetGameObject().AddComponent<engine::Collider>()->SetShape(engine::SphereShape{0.25f, {0, 1, 0}});
  const DrawList& drawn = Collect();
  ASSERT_TRUE(drawn.hasCamera);
  ASSERT_EQ(drawn.items.size(), 1u);
  EXPECT_EQ(drawn.items[0].mesh.primitive, Primitive::Sphere);
  EXPECT_EQ(drawn.items[0].color, red);
  ExpectNear(Centre(drawn.items[0]), {1, 3, 3}, "centre");
  ExpectNear(Extent(drawn.items[0]), glm::vec3(0.5f), "diameter");
}

TEST_F(DrawListTest, ACompoundIsDrawnPartByPartAndACapsuleAsABarWithRoundEnds) {
  engine::Renderer& walls = Drawn("walls", {0, 0, 0}, glm::vec4(1.0f));
  // Doubles both the sizes and the offsets of the parts, so a part that ignored its object's scale
  // would fail on either.
  walls.GetTransform().SetLocalScale(glm::vec3(2.0f));
  engine::CompoundShape compound;
  // Half extents: the full height is 0.2, doubled to 0.4, and the centre at 0.1 moves to 0.2.
  compound.children.push_back({engine::BoxShape{{0.5f, 0.1f, 0.5f}}, {0, 0.1f, 0}});
  // The length of 1 includes the round ends, which leaves 1 - 2 * 0.1 = 0.8 for the bar between
  // them.
  compound.children.push_back({engine::CapsuleShape{0.1f, 1.0f, 0}, {0, 1, 0}});
  walls.GetGameObject().AddComponent<engine::Collider>()->SetShape(compound);
  const DrawList& drawn = Collect();
  // One item for the box and three for the capsule, in the order of the children; the indices
  // below depend on that order.
  ASSERT_EQ(drawn.items.size(), 4u);
  EXPECT_EQ(drawn.items[0].mesh.primitive, Primitive::Box);
  ExpectNear(Centre(drawn.items[0]), {0, 0.2f, 0}, "box, scaled with its object");
  ExpectNear(Extent(drawn.items[0]), {2, 0.4f, 2}, "box size");
  // The capsule lies along x: a bar of 0.8 between two balls of 0.2 at x = +-0.4 (times 2).
  EXPECT_EQ(drawn.items[1].mesh.primitive, Primitive::Cylinder);
  ExpectNear(Centre(drawn.items[1]), {0, 2, 0}, "bar");
  // The cylinder's length runs along its own y, so the second column holds it: 0.8 doubled. The
  // next check finds the whole of that length in x; its sign is ignored because a bar is the same
  // both ways round.
  EXPECT_NEAR(glm::length(glm::vec3(drawn.items[1].model[1])), 1.6f, 1e-4f);
  EXPECT_NEAR(std::abs(drawn.items[1].model[1].x), 1.6f, 1e-4f) << "the bar's length runs along x";
  ExpectNear(Centre(drawn.items[2]), {0.8f, 2, 0}, "one end");
  ExpectNear(Centre(drawn.items[3]), {-0.8f, 2, 0}, "the other end");
}

TEST_F(DrawListTest, AMeshChoiceReplacesTheColliderAndACupHasItsWallAsThickAsItsFloor) {
  engine::Renderer& cup = Drawn("cup", {0, 0, 0}, glm::vec4(1.0f));
  // There so that the single item below proves that the mesh takes the collider's place and is not
  // drawn in addition to it.
  cup.GetGameObject().AddComponent<engine::Collider>()->SetShape(engine::BoxShape{});
  engine::MeshShape mesh;
  mesh.kind = engine::MeshKind::Cup;
  // Full sizes, unlike the half extents of a box shape, so they come back unchanged as the item's
  // extent.
  mesh.size = {2.0f, 0.5f, 2.0f};
  mesh.center = {0, 0.25f, 0};
  mesh.wall = 0.05f;
  cup.SetMesh(mesh);
  const DrawList& drawn = Collect();
  ASSERT_EQ(drawn.items.size(), 1u);
  EXPECT_EQ(drawn.items[0].mesh.primitive, Primitive::Cup);
  EXPECT_FLOAT_EQ(drawn.items[0].mesh.wall, 0.05f);
  // 0.05 of a diameter of 2 is 0.1, which is 0.2 of the height.
  EXPECT_FLOAT_EQ(drawn.items[0].mesh.floor, 0.2f);
  ExpectNear(Extent(drawn.items[0]), {2, 0.5f, 2}, "size");
}

TEST_F(DrawListTest, OnlyEnabledRenderersOnActiveObjectsAreDrawn) {
  const glm::vec4 white(1.0f);
  engine::Renderer& shown = Drawn("shown", {0, 0, 0}, white);
  engine::Renderer& off = Drawn("off", {0, 0, 0}, white);
  engine::Renderer& hidden = Drawn("hidden", {0, 0, 0}, white);
  engine::Renderer& bare = Drawn("bare", {0, 0, 0}, white);  // no collider and no mesh: nothing
  for (engine::Renderer* r : {&shown, &off, &hidden})
    r->GetGameObject().AddComponent<engine::Collider>()->SetShape(engine::BoxShape{});
  // Two separate switches are tested: this one stops the renderer alone, the next one its whole
  // object.
  off.SetEnabled(false);
  hidden.GetGameObject().SetActive(false);
  (void)bare;
  EXPECT_EQ(Collect().items.size(), 1u);
  // Without a material, the fallback colour.
  shown.SetMaterials({});
  EXPECT_EQ(Collect().items[0].color, settings.fallbackColor);
}

TEST_F(DrawListTest, WithoutACameraOnlyTheBackgroundIsDrawn) {
  // A default collider is enough for the ball to be drawn if there were a camera, so an empty list
  // is due to the camera alone.
  Drawn("ball", {0, 0, 0}, glm::vec4(1.0f)).GetGameObject().AddComponent<engine::Collider>();
  camera->GetGameObject().SetActive(false);
  const DrawList& drawn = Collect();
  EXPECT_FALSE(drawn.hasCamera);
  EXPECT_TRUE(drawn.items.empty());
}

TEST_F(DrawListTest, RopesAndChainsWithARendererAreRoundBarsThroughTheirPoints) {
  engine::Renderer& rope = Drawn("rope", {0, 0, 0}, glm::vec4(0.6f, 0.5f, 0.3f, 1.0f));
  engine::Rope* r = rope.GetGameObject().AddComponent<engine::Rope>();
  r->SetParticles({{0, 3, 0}, {0, 2, 0}, {0, 1, 0}});
  // A copy held by name, because the counting function below refers to it and is used again after
  // it has been filled anew.
  DrawList drawn = Collect();
  // Two segments: a bar each, a ball at every particle.
  const auto count = [&](Primitive p) {
    return std::count_if(drawn.items.begin(), drawn.items.end(), [&](const engine::DrawItem& i) { return i.mesh.primitive == p; });
  };
  EXPECT_EQ(count(Primitive::Cylinder), 2);
  EXPECT_EQ(count(Primitive::Sphere), 3);
  // Bars and balls share one diameter, so the joints between segments leave no step.
  for (const engine::DrawItem& item : drawn.items) EXPECT_NEAR(Extent(item).x, 2 * settings.ropeRadius, 1e-5f);
  // No ball lies at y 2.5, so the third item has to be the bar between the particles at 3 and 2.
  ExpectNear(Centre(drawn.items[2]), {0, 2.5f, 0}, "the first bar, between its particles");

  // Taken out of the picture first, or its bars and balls would be counted with the arm's.
  rope.GetGameObject().SetActive(false);
  engine::Renderer& arm = Drawn("arm", {0, 0, 0}, glm::vec4(1.0f));
  std::vector<engine::Ref<engine::Transform>> joints;
  // A bent chain: the two bars run along different axes. The joints have no renderers, so they add
  // no items themselves.
  for (const glm::vec3& p : {glm::vec3(0, 0, 0), glm::vec3(1, 0, 0), glm::vec3(1, 1, 0)}) {
    engine::GameObject& joint = Make("joint");
    joint.GetTransform().SetPosition(p);
    joints.emplace_back(&joint.GetTransform());
  }
  // A chain has its own thickness setting, the limb radius, where a rope uses the rope radius.
  arm.GetGameObject().AddComponent<engine::IKChain>()->SetJoints(joints);
  drawn = Collect();
  EXPECT_EQ(count(Primitive::Cylinder), 2);
  EXPECT_EQ(count(Primitive::Sphere), 3);
  for (const engine::DrawItem& item : drawn.items) EXPECT_NEAR(Extent(item).x, 2 * settings.limbRadius, 1e-5f);
}

TEST_F(DrawListTest, ParticlesShowWhilePlayingInTheirRenderersColourAndMoveSmoothly) {
  engine::Renderer& cup = Drawn("cup", {0, 0, 0}, glm::vec4(0.1f, 0.3f, 1.0f, 1.0f));
  // The particles' object has no renderer, so their blue has to come from the cup, its parent.
  engine::GameObject& glow = Make("glow", &cup.GetTransform());
  auto* particles = glow.AddComponent<engine::ParticleSystem>();
  particles->SetDuration(0.5f);
  EXPECT_TRUE(Collect().billboards.empty());
  particles->Play();
  Frames(1);
  // After one frame some particles have not appeared yet; eight frames later the full number is
  // there.
  EXPECT_LT(Collect().billboards.size(), static_cast<std::size_t>(settings.particlesPerSystem)) << "they start apart";
  Frames(8);
  // Copied, because the next collection overwrites the member list that it is compared with.
  DrawList first = Collect();
  ASSERT_EQ(first.billboards.size(), static_cast<std::size_t>(settings.particlesPerSystem));
  for (const engine::Billboard& b : first.billboards) {
    // Tinted towards white from the cup's blue.
    EXPECT_GT(b.color.b, b.color.r);
    EXPECT_GT(b.color.a, 0.0f);
    EXPECT_GE(b.position.y, 0.0f) << "they rise from the cup";
  }
  Frames(1);
  const DrawList next = Collect();
  // Has to hold before the loop, which pairs the particles of the two frames by index.
  ASSERT_EQ(next.billboards.size(), first.billboards.size());
  for (std::size_t i = 0; i < first.billboards.size(); ++i)
    EXPECT_LT(glm::length(next.billboards[i].position - first.billboards[i].position), 0.1f) << "one frame apart";
  Frames(30);
  EXPECT_TRUE(Collect().billboards.empty()) << "past its duration";
}

TEST_F(DrawListTest, ConfettiOnTheUiFallsInFrontOfTheCamera) {
  engine::GameObject& canvas = Make("Canvas");
  canvas.AddComponent<engine::Canvas>();
  // Under a canvas and without any renderer: the confetti still needs a place in the scene, and
  // gets one in front of the camera.
  engine::GameObject& confetti = Make("Confetti", &canvas.GetTransform());
  auto* particles = confetti.AddComponent<engine::ParticleSystem>();
  particles->SetDuration(2.0f);
  particles->Play();
  Frames(40);
  const DrawList& drawn = Collect();
  ASSERT_FALSE(drawn.billboards.empty());
  int inView = 0;
  for (const engine::Billboard& b : drawn.billboards) {
    const auto screen = camera->WorldToScreenPoint(b.position);
    // Each piece must be in front of the camera, but some may fall outside the screen's edges; it
    // is enough that one is inside.
    ASSERT_TRUE(screen.has_value());
    if (screen->x >= 0 && screen->x <= 1080 && screen->y >= 0 && screen->y <= 1920) ++inView;
  }
  EXPECT_GT(inView, 0);
}

}  // namespace
