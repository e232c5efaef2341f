// Rigid bodies on real physics: velocity changes, kinematic switching, shapes, game moves.
#include <gtest/gtest.h>

#include "support/physics_fixture.h"

namespace {

using engine::Collider;
using engine::ForceMode;
using engine::GameObject;
using engine::RigidBody;

class PhysicsBodyTest : public PhysicsFixture {};

TEST_F(PhysicsBodyTest, VelocityChangeAddsExactlyToTheEarlierVelocityWhateverTheMassAndSleep) {
  const glm::vec3 direction = glm::normalize(glm::vec3(1.0f, 2.0f, -0.5f));
  for (bool asleep : {false, true}) {
    for (float mass : {0.1f, 1.0f, 50.0f}) {
      SCOPED_TRACE(testing::Message() << "mass " << mass << (asleep ? ", asleep" : ", awake"));
      GameObject& ball = Ball({0.0f, 0.0f, 0.0f}, 0.1f, mass);
      RigidBody& body = BodyOf(ball);
      body.SetUseGravity(false);
      body.SetAngularDamping(0.0f);
      body.SetVelocity(asleep ? glm::vec3(0.0f) : glm::vec3(0.5f, -2.0f, 0.25f));
      // Four seconds at rest let the ball fall asleep; three frames are too few for the moving one
      // to do so.
      Frames(asleep ? 60 * 4 : 3);
      ASSERT_EQ(bullet->IsSleeping(body), asleep);
      const glm::vec3 earlier = body.Velocity();
      body.AddForce(direction * 5.0f, ForceMode::VelocityChange);
      const glm::vec3 expected = earlier + direction * 5.0f;
      // Checked before a frame has run: the change shows in the velocity at once and does not wait
      // for the step.
      EXPECT_EQ(body.Velocity(), expected);
      const glm::vec3 before = PositionOf(ball);
      Frames(1);
      EXPECT_EQ(body.Velocity(), expected) << "the simulation took the change as it was";
      EXPECT_FALSE(bullet->IsSleeping(body));
      // One frame lasts 1/60 s, so the distance is the speed over 60. From rest, a change of 5
      // gives 5 / 60, about 0.083. The position proves that a sleeping ball really moved and did
      // not merely report a speed.
      EXPECT_NEAR(glm::length(PositionOf(ball) - before), glm::length(expected) / 60.0f, 1e-4f);
      // The next ball starts at the same point, so this one must be gone, with a frame for the
      // backend to notice, or the two would push each other apart.
      engine::Destroy(ball);
      Frames(1);
    }
  }
}

TEST_F(PhysicsBodyTest, ForceActsOverOneFixedStep) {
  GameObject& ball = Ball({0.0f, 0.0f, 0.0f}, 0.1f, 2.0f);
  RigidBody& body = BodyOf(ball);
  body.SetUseGravity(false);
  body.AddForce({12.0f, 0.0f, 0.0f}, ForceMode::Force);
  Frames(1);
  // Force over mass times the step: 12 / 2 / 60 = 0.1.
  EXPECT_NEAR(body.Velocity().x, 12.0f / 2.0f / 60.0f, 1e-5f);
  Frames(1);
  // Still 0.1. A force left in place for the second step would have made it 0.2.
  EXPECT_NEAR(body.Velocity().x, 12.0f / 2.0f / 60.0f, 1e-5f) << "a force is spent in its step";
}

TEST_F(PhysicsBodyTest, KinematicBodyFollowsItsTransformAndSwitchesBothWays) {
  // Far below the ball, so the fall further down is not cut short by a landing.
  Floor(-5.0f);
  GameObject& ball = Ball({0.0f, 2.0f, 0.0f});
  RigidBody& body = BodyOf(ball);
  body.SetKinematic(true);
  Frames(30);
  EXPECT_EQ(PositionOf(ball), glm::vec3(0.0f, 2.0f, 0.0f)) << "gravity does not move a kinematic body";

  body.SetKinematic(false);
  Frames(30);
  // With gravity near 9.8, half a second of free fall covers about 1.2 units, from 2 down to
  // roughly 0.8, and reaches almost 5 units per second. Both limits leave room for damping and
  // step errors.
  EXPECT_LT(PositionOf(ball).y, 1.0f) << "dynamic, it falls";
  EXPECT_LT(body.Velocity().y, -3.0f);

  body.SetKinematic(true);
  // Taken before another frame runs, so any drift from the speed it was falling with would show in
  // the exact comparison.
  const glm::vec3 stopped = PositionOf(ball);
  Frames(30);
  EXPECT_EQ(PositionOf(ball), stopped) << "kinematic again, physics no longer moves it";
  ball.GetTransform().SetPosition({1.0f, 3.0f, 0.0f});
  Frames(2);
  EXPECT_EQ(PositionOf(ball), glm::vec3(1.0f, 3.0f, 0.0f));
}

// A kinematic body that stands still costs what a static collider does: it sleeps. It still
// stops what runs into it, and it wakes and sweeps again as soon as it moves.
TEST_F(PhysicsBodyTest, AKinematicBodyStandingStillSleepsAndWakesWhenMoved) {
  GameObject& post = Make("post");
  post.GetTransform().SetPosition({0.0f, 0.5f, 0.0f});
  post.AddComponent<RigidBody>()->SetKinematic(true);
  // Box sizes are half extents. The near face is at x = -0.2, so a ball of radius 0.1 touches it
  // with its centre at -0.3.
  post.AddComponent<Collider>()->SetShape(engine::BoxShape{{0.2f, 0.5f, 0.2f}});
  Frames(3);
  EXPECT_TRUE(bullet->IsSleeping(BodyOf(post)));

  GameObject& ball = Ball({-1.0f, 0.5f, 0.0f});
  BodyOf(ball).SetUseGravity(false);
  BodyOf(ball).SetVelocity({3.0f, 0.0f, 0.0f});
  // Unhindered, 3 units per second for half a second would carry the ball from -1 to 0.5, right
  // through the post.
  Frames(30);
  EXPECT_LT(PositionOf(ball).x, -0.25f) << "stopped by the sleeping post";
  EXPECT_TRUE(bullet->IsSleeping(BodyOf(post))) << "a ball running into it does not wake it";

  // Moved by the game: it sweeps from where it stood, pushing the ball on its way.
  BodyOf(ball).SetVelocity(glm::vec3(0.0f));
  // A frame with the ball's speed cleared, so that the movement measured from here on comes from
  // the post alone.
  Frames(1);
  const float before = PositionOf(ball).x;
  for (int i = 1; i <= 10; ++i) {
    // Ten moves of 0.05 bring the post to -0.5 and its face to -0.7. The ball's centre then has to
    // be near -0.8, about 0.5 further than before; the check asks for 0.3.
    post.GetTransform().SetPosition({-0.05f * static_cast<float>(i), 0.5f, 0.0f});
    Frames(1);
  }
  // Checked directly after the last move, before the still frames that let it sleep again.
  EXPECT_FALSE(bullet->IsSleeping(BodyOf(post)));
  EXPECT_LT(PositionOf(ball).x, before - 0.3f) << "pushed along";
  Frames(5);
  EXPECT_TRUE(bullet->IsSleeping(BodyOf(post))) << "asleep again once still";
}

TEST_F(PhysicsBodyTest, KinematicBodyPushesADynamicOneAtItsOwnSpeed) {
  GameObject& paddle = Make("paddle");
  paddle.GetTransform().SetPosition({-1.0f, 0.0f, 0.0f});
  paddle.AddComponent<RigidBody>()->SetKinematic(true);
  paddle.AddComponent<Collider>()->SetShape(engine::BoxShape{{0.05f, 0.5f, 0.5f}});
  GameObject& ball = Ball({0.0f, 0.0f, 0.0f}, 0.1f);
  BodyOf(ball).SetUseGravity(false);
  for (int i = 1; i <= 60; ++i) {
    // Three units in 60 frames is 0.05 a frame, or 3 units per second, ending at x = 2. Steps this
    // small count as a sweep and not as a jump.
    paddle.GetTransform().SetPosition({-1.0f + 3.0f * static_cast<float>(i) / 60.0f, 0.0f, 0.0f});
    Frames(1);
  }
  // The test sets no velocity on the paddle: this value is derived from how far its transform
  // moved per step, and it is what the ball is pushed with.
  EXPECT_NEAR(BodyOf(paddle).Velocity().x, 3.0f, 1e-3f);
  EXPECT_GT(PositionOf(ball).x, 2.0f - 0.01f) << "the ball stays ahead of the paddle";
  EXPECT_GE(BodyOf(ball).Velocity().x, 2.9f);
}

// A kinematic body below a dynamic one (a standing limb, a bat in a hand) is carried by it and
// never pushes it, however deep it reaches in; the same body outside the rig does, and so does a
// limb let go as a dynamic body.
TEST_F(PhysicsBodyTest, AKinematicBodyNeverPushesTheBodyThatCarriesIt) {
  struct Case {
    const char* what;
    // Whether the limb is a child of the torso. Together with the kinematic flag it decides the
    // outcome, and each row after the first changes one of the two.
    bool below;
    bool kinematic;
    bool pushes;
  };
  const Case cases[] = {
      {"a kinematic limb of the body", true, true, false},
      {"a kinematic body beside it", false, true, true},
      {"a dynamic limb of the body", true, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    GameObject& torso = Make("torso");
    torso.AddComponent<RigidBody>()->SetUseGravity(false);
    torso.AddComponent<Collider>()->SetShape(engine::BoxShape{{0.3f, 0.3f, 0.3f}});
    GameObject& limb = Make("limb", c.below ? &torso.GetTransform() : nullptr);
    // A world position, so the overlap is the same with and without a parent. The torso reaches to
    // x = 0.3 and the limb starts at 0.2, which leaves them 0.1 deep in each other.
    limb.GetTransform().SetPosition({0.4f, 0.0f, 0.0f});
    auto* limbBody = limb.AddComponent<RigidBody>();
    limbBody->SetKinematic(c.kinematic);
    limbBody->SetUseGravity(false);
    limb.AddComponent<Collider>()->SetShape(engine::BoxShape{{0.2f, 0.2f, 0.2f}});
    Frames(30);
    // One comparison covers both outcomes: a shift above 0.02 has to occur exactly in the rows
    // that expect a push.
    EXPECT_EQ(std::abs(PositionOf(torso).x) > 0.02f, c.pushes) << "the torso is at " << PositionOf(torso).x;
    engine::Destroy(torso);
    engine::Destroy(limb);
    Frames(1);
  }
}

// A kinematic body put somewhere far (a ball placed in a slot) jumps there: it does not sweep
// through what lies between, while a move within reach does.
TEST_F(PhysicsBodyTest, KinematicJumpPushesNothingOnTheWay) {
  struct Case {
    const char* what;
    float move;
    bool pushes;
  };
  const Case cases[] = {{"a jump of 3 units", 3.0f, false}, {"a sweep of 1 unit", 1.0f, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    GameObject& paddle = Make("paddle");
    // Start and end lie evenly around the ball at the origin: a move of 3 goes from -1.5 to 1.5, a
    // move of 1 from -0.5 to 0.5. Both paths pass through the ball.
    paddle.GetTransform().SetPosition({-0.5f * c.move, 0.0f, 0.0f});
    paddle.AddComponent<RigidBody>()->SetKinematic(true);
    paddle.AddComponent<Collider>()->SetShape(engine::BoxShape{{0.05f, 0.5f, 0.5f}});
    GameObject& ball = Ball({0.0f, 0.0f, 0.0f}, 0.1f);
    BodyOf(ball).SetUseGravity(false);
    // The backend has to know the paddle at its starting place first, or there would be no earlier
    // pose to sweep from.
    Frames(2);
    paddle.GetTransform().SetPosition({0.5f * c.move, 0.0f, 0.0f});
    Frames(2);
    // A sweep of 1 unit in one frame amounts to 60 units per second, so a ball that was hit is far
    // above this limit and one that was jumped over stays near zero.
    EXPECT_EQ(glm::length(BodyOf(ball).Velocity()) > 1.0f, c.pushes);
    engine::Destroy(paddle);
    engine::Destroy(ball);
    Frames(1);
  }
}

// Each shape comes to rest on the floor at the height its size, centre and scale give.
TEST_F(PhysicsBodyTest, ShapesRestAtTheHeightTheirSizeCentreAndScaleGive) {
  using engine::BoxShape;
  using engine::CapsuleShape;
  using engine::CompoundShape;
  using engine::SphereShape;
  struct Case {
    const char* what;
    engine::ColliderShape shape;
    glm::vec3 scale;
    float restingY;  // of the object's origin
  };
  CompoundShape twoBoxes;
  twoBoxes.children.push_back({BoxShape{{0.2f, 0.1f, 0.2f}}, {-0.3f, 0.0f, 0.0f}});
  // Its own centre is raised by 0.05, so its underside is at -0.05 while the first box reaches
  // down to -0.1. The first one meets the floor, and the origin rests at 0.1.
  twoBoxes.children.push_back({BoxShape{{0.2f, 0.1f, 0.2f}, {0.0f, 0.05f, 0.0f}}, {0.3f, 0.0f, 0.0f}});
  // The floor's top is at y = 0, so the resting height is the distance from the origin down to the
  // lowest point. A sphere of 0.25 raised by 0.3 gives 0.25 - 0.3 = -0.05, and a box of 0.2
  // lowered by 0.1 gives 0.3. A capsule's second number is its whole height, caps included: 0.8
  // standing rests at 0.4, while lying it rests on its radius of 0.1. The last number picks the
  // axis, 0 for x and 1 for y.
  const Case cases[] = {
      {"sphere", SphereShape{0.25f}, glm::vec3(1.0f), 0.25f},
      {"sphere scaled 2", SphereShape{0.25f}, glm::vec3(2.0f), 0.5f},
      {"sphere with a raised centre", SphereShape{0.25f, {0.0f, 0.3f, 0.0f}}, glm::vec3(1.0f), -0.05f},
      {"box", BoxShape{{0.3f, 0.2f, 0.3f}}, glm::vec3(1.0f), 0.2f},
      {"box scaled 3 in height", BoxShape{{0.3f, 0.2f, 0.3f}}, {1.0f, 3.0f, 1.0f}, 0.6f},
      {"box with a lowered centre", BoxShape{{0.3f, 0.2f, 0.3f}, {0.0f, -0.1f, 0.0f}}, glm::vec3(1.0f), 0.3f},
      {"capsule standing", CapsuleShape{0.1f, 0.8f, 1}, glm::vec3(1.0f), 0.4f},
      {"capsule lying along x", CapsuleShape{0.1f, 0.8f, 0}, glm::vec3(1.0f), 0.1f},
      {"compound: the lower box holds it", twoBoxes, glm::vec3(1.0f), 0.1f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Collider& floor = Floor();
    GameObject& object = Make("thing");
    object.GetTransform().SetPosition({0.0f, 1.0f, 0.0f});
    object.GetTransform().SetLocalScale(c.scale);
    auto* body = object.AddComponent<RigidBody>();
    // Strong damping takes the wobble out of the landing, so two seconds are enough to settle.
    body->SetAngularDamping(0.9f);
    object.AddComponent<Collider>()->SetShape(c.shape);
    Frames(120);
    EXPECT_NEAR(PositionOf(object).y, c.restingY, 0.01f);
    engine::Destroy(object);
    engine::Destroy(floor.GetGameObject());
    Frames(1);
  }
}

TEST_F(PhysicsBodyTest, ColliderOnAChildMovesWithItsBody) {
  Floor();
  GameObject& root = Make("body");
  root.GetTransform().SetPosition({0.0f, 1.0f, 0.0f});
  root.AddComponent<RigidBody>();
  GameObject& foot = Make("foot", &root.GetTransform());
  foot.GetTransform().SetLocalPosition({0.0f, -0.5f, 0.0f});
  // The foot has no rigid body of its own, so its collider becomes part of the root's body.
  foot.AddComponent<Collider>()->SetShape(engine::BoxShape{{0.3f, 0.1f, 0.3f}});
  Frames(90);
  // The foot's centre is 0.5 below the root and its box reaches 0.1 further, so the root stops at
  // 0.6 and the foot at 0.1.
  EXPECT_NEAR(PositionOf(root).y, 0.6f, 0.01f) << "rests on its foot";
  EXPECT_NEAR(PositionOf(foot).y, 0.1f, 0.01f);
}

// The simulated shape of a body keeps up with every change of what it is built from, whichever
// transform on the way made it: the collider's own, one between it and the body, the body's
// parent's scale, a new parent.
TEST_F(PhysicsBodyTest, ShapesFollowChangesOfTheTransformsTheyAreBuiltFrom) {
  struct Parts {
    GameObject* holder;
    GameObject* body;
    GameObject* arm;
    GameObject* hand;
    GameObject* other;
  };
  // The hand starts at x = 1, on an arm at 1 with no offset of its own. The rows give 1 + 0.5 =
  // 1.5, then 2 + 0, then 1 scaled by 2, then the other parent's 2. Passing false to SetParent
  // keeps the local offset; keeping the world place would leave the hand at 1.
  const struct {
    const char* name;
    void (*change)(Parts&);
    float handX;  // where the hand's box is seen after the change
  } cases[] = {
      {"the collider's own position", [](Parts& s) { s.hand->GetTransform().SetLocalPosition({0.5f, 0.0f, 0.0f}); }, 1.5f},
      {"a transform between it and the body", [](Parts& s) { s.arm->GetTransform().SetLocalPosition({2.0f, 0.0f, 0.0f}); }, 2.0f},
      {"the body's parent's scale", [](Parts& s) { s.holder->GetTransform().SetLocalScale(glm::vec3(2.0f)); }, 2.0f},
      {"a new parent", [](Parts& s) { s.hand->GetTransform().SetParent(&s.other->GetTransform(), false); }, 2.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Parts s{};
    s.holder = &Make("holder");
    s.body = &Make("body", &s.holder->GetTransform());
    auto* body = s.body->AddComponent<RigidBody>();
    // Kinematic, so that the body does not fall and the rays can rely on its place.
    body->SetKinematic(true);
    s.arm = &Make("arm", &s.body->GetTransform());
    s.arm->GetTransform().SetLocalPosition({1.0f, 0.0f, 0.0f});
    s.other = &Make("other", &s.body->GetTransform());
    s.other->GetTransform().SetLocalPosition({2.0f, 0.0f, 0.0f});
    s.hand = &Make("hand", &s.arm->GetTransform());
    s.hand->AddComponent<Collider>()->SetShape(engine::BoxShape{{0.1f, 0.1f, 0.1f}});
    // The shape has to be built at the old place first; a change made earlier would test the first
    // build and not the update.
    Frames(3);
    c.change(s);
    Frames(2);
    // Rays down through where the box should be and where it was.
    const auto hit = world->Physics().Raycast({{c.handX, 5.0f, 0.0f}, {0.0f, -1.0f, 0.0f}}, 10.0f, false);
    ASSERT_TRUE(hit.has_value());
    EXPECT_EQ(&hit->collider->GetGameObject(), s.hand);
    // A stale shape would still be hit at x = 1. The moved box is clear of it in all rows: even
    // scaled to a half width of 0.2 it spans 1.8 to 2.2.
    EXPECT_FALSE(world->Physics().Raycast({{1.0f, 5.0f, 0.0f}, {0.0f, -1.0f, 0.0f}}, 10.0f, false).has_value());
    // The other four objects hang below the holder. A hand left behind at x = 2 could be the one
    // the next case's ray hits.
    s.holder->Scene().Destroy(*s.holder);
    Frames(1);
  }
}

TEST_F(PhysicsBodyTest, DynamicBodyMovedByTheGameGoesThereAndKeepsItsVelocity) {
  GameObject& ball = Ball({0.0f, 0.0f, 0.0f});
  RigidBody& body = BodyOf(ball);
  body.SetUseGravity(false);
  body.SetVelocity({1.0f, 0.0f, 0.0f});
  Frames(5);
  ball.GetTransform().SetPosition({10.0f, 5.0f, 0.0f});
  Frames(1);
  // Placed first, then stepped: the ball ends one step of its own motion past the new position, 10
  // + 1 / 60. Treating the move as motion would have shown up in the velocity below.
  EXPECT_NEAR(PositionOf(ball).x, 10.0f + 1.0f / 60.0f, 1e-4f);
  EXPECT_NEAR(PositionOf(ball).y, 5.0f, 1e-5f);
  EXPECT_NEAR(body.Velocity().x, 1.0f, 1e-5f);
}

TEST_F(PhysicsBodyTest, MaterialChangesReachTheSimulation) {
  Floor();
  GameObject& ball = Ball({0.0f, 1.0f, 0.0f});
  RigidBody& body = BodyOf(ball);
  Frames(60);
  EXPECT_NEAR(PositionOf(ball).y, 0.1f, 0.01f) << "no bounce by default";
  body.SetBounciness(1.0f);  // averaged with the floor's 0: bounces at half speed
  body.SetUseGravity(false);
  body.SetVelocity({0.0f, -4.0f, 0.0f});
  // From 0.5 the ball travels 0.4 to touch the floor at a height of 0.1, which takes 0.1 s at 4
  // units per second. With gravity off, the remaining frames leave the rebound speed as it was.
  ball.GetTransform().SetPosition({0.0f, 0.5f, 0.0f});
  Frames(30);
  EXPECT_NEAR(body.Velocity().y, 2.0f, 0.2f);
}

TEST_F(PhysicsBodyTest, RollingAndSpinningFrictionBringABallToRestAndToSleep) {
  struct Case {
    const char* name;
    float rolling;
    float spinning;
    bool rests;
  };
  const Case cases[] = {
      {"neither", 0.0f, 0.0f, false},
      {"rolling only: it stops rolling but spins on", 0.05f, 0.0f, false},
      {"both", 0.05f, 0.05f, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bullet->Reset();
    Floor();
    GameObject& ball = Ball({0.0f, 0.1f, 0.0f});
    RigidBody& body = BodyOf(ball);
    // No angular damping, so a ball that stops turning was stopped by the frictions under test.
    body.SetAngularDamping(0.0f);
    body.SetRollingFriction(c.rolling);
    body.SetSpinningFriction(c.spinning);
    body.SetVelocity({2.0f, 0.0f, 0.0f});
    // A turn about the vertical axis is the spin; the rolling comes from the sideways velocity
    // above. The two frictions act on separate motions, so both are started.
    body.SetAngularVelocity({0.0f, 6.0f, 0.0f});
    Frames(60 * 8);
    EXPECT_EQ(bullet->IsSleeping(body), c.rests);
    // Travel ends with rolling friction alone, but sleep needs both: in the middle row the ball
    // stays in place and its spin keeps it awake.
    EXPECT_EQ(glm::length(body.Velocity()) < 0.05f, c.rolling > 0.0f) << glm::length(body.Velocity());
    Destroy(ball);
    Frames(1);
  }
}

TEST_F(PhysicsBodyTest, ResetRebuildsTheWorldFromTheScene) {
  Floor();
  GameObject& ball = Ball({0.0f, 1.0f, 0.0f});
  Frames(5);
  const int objects = bullet->ObjectCount();
  bullet->Reset();
  // Zero straight after the reset; the frames that follow fill the world again from the components
  // still in the scene. The ball then lands, which shows that it is simulated and not just
  // counted.
  EXPECT_EQ(bullet->ObjectCount(), 0);
  Frames(60);
  EXPECT_EQ(bullet->ObjectCount(), objects);
  EXPECT_NEAR(PositionOf(ball).y, 0.1f, 0.01f);
}

}  // namespace
