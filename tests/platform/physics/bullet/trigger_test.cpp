// Trigger entries on real physics: one per object that begins to overlap, by penetration.
#include <gtest/gtest.h>

#include "support/physics_fixture.h"

namespace {

using engine::Collider;
using engine::GameObject;

class PhysicsTriggerTest : public PhysicsFixture {};

TEST_F(PhysicsTriggerTest, BallDroppedIntoACupEntersOnceAndStaysEnteredWhileItRestsAndSleeps) {
  Floor();
  Cup cup = MakeCup({0.0f, 0.0f, 0.0f});
  GameObject& ball = Ball({0.05f, 1.5f, 0.02f});
  Frames(60);
  EXPECT_EQ(cup.counter->entries, 1);
  // Stops the test here if nothing was recorded, since the next line reads the first element.
  ASSERT_FALSE(cup.counter->others.empty());
  EXPECT_EQ(cup.counter->others[0].Get(), ball.GetComponent<Collider>());
  // Six more seconds at 60 frames each, for the ball to settle and fall asleep. The count is
  // checked again afterwards because a sleeping ball must not be taken for one that left and came
  // back.
  Frames(60 * 6);
  EXPECT_TRUE(bullet->IsSleeping(BodyOf(ball))) << "the ball should have come to rest in the cup";
  EXPECT_LT(PositionOf(ball).y, 0.6f);
  EXPECT_EQ(cup.counter->entries, 1);
}

// A trigger riding on a body (a character's) sees what comes at it, never the bodies of its own
// rig below that body, kinematic or dynamic, however deep they reach into it.
TEST_F(PhysicsTriggerTest, TriggerOnABodyIgnoresTheBodiesBelowIt) {
  GameObject& character = Make("character");
  character.GetTransform().SetPosition({0.0f, 2.0f, 0.0f});
  auto* torso = character.AddComponent<engine::RigidBody>();
  // Without gravity the character stays at y = 2, where the ball is aimed later.
  torso->SetUseGravity(false);
  auto* trigger = character.AddComponent<Collider>();
  trigger->SetShape(engine::SphereShape{0.6f});
  trigger->SetTrigger(true);
  auto* counter = character.AddComponent<TriggerCounter>();
  // The chest has no body of its own, so its collider belongs to the torso's body, the same one
  // the trigger rides on.
  GameObject& chest = Make("chest", &character.GetTransform());
  chest.AddComponent<Collider>()->SetShape(engine::BoxShape{{0.1f, 0.1f, 0.1f}});
  GameObject& arm = Make("arm", &character.GetTransform());
  arm.GetTransform().SetLocalPosition({0.3f, 0.0f, 0.0f});
  arm.AddComponent<engine::RigidBody>()->SetKinematic(true);
  arm.AddComponent<Collider>()->SetShape(engine::BoxShape{{0.2f, 0.05f, 0.05f}});
  // The hand hangs from the arm, two bodies below the trigger's, so looking only at the direct
  // parent's body would not be enough. Its centre is about 0.42 from the trigger's, so with radius
  // 0.1 it lies wholly within the 0.6 sphere.
  GameObject& hand = Make("hand", &arm.GetTransform());
  hand.GetTransform().SetLocalPosition({0.0f, 0.0f, 0.3f});
  hand.AddComponent<engine::RigidBody>()->SetKinematic(true);
  hand.AddComponent<Collider>()->SetShape(engine::SphereShape{0.1f});
  Frames(30);
  EXPECT_EQ(counter->entries, 0) << "its own limbs inside it";
  GameObject& ball = Ball({0.0f, 2.0f, 2.0f});
  BodyOf(ball).SetUseGravity(false);
  BodyOf(ball).SetVelocity({0.0f, 0.0f, -3.0f});
  // At 3 units a second the ball covers 1.5 in 30 frames, from z = 2 to 0.5. With its radius of
  // 0.1 it touches the 0.6 sphere at z = 0.7, a few frames before the end.
  Frames(30);
  ASSERT_EQ(counter->entries, 1) << "a ball from outside";
  EXPECT_EQ(counter->others[0].Get(), ball.GetComponent<Collider>());
}

// A ball held deep inside a trigger stays entered while the trigger around it is remade (its size
// changed) and while it moves about inside; once out and back in, it enters again.
TEST_F(PhysicsTriggerTest, BallDeepInsideStaysEnteredWhileTheTriggerIsRemade) {
  Collider& trigger = Box({0.0f, 0.0f, 0.0f}, glm::vec3(1.0f), glm::quat(1.0f, 0.0f, 0.0f, 0.0f), true);
  auto* counter = trigger.GetGameObject().AddComponent<TriggerCounter>();
  GameObject& ball = Ball({0.0f, 0.0f, 0.0f}, 0.1f);
  BodyOf(ball).SetUseGravity(false);
  Frames(10);
  // The ball was created inside and never crossed a face; beginning to exist there counts as an
  // entry too.
  ASSERT_EQ(counter->entries, 1);
  trigger.SetShape(engine::BoxShape{glm::vec3(1.2f)});
  Frames(10);
  EXPECT_EQ(counter->entries, 1) << "after the trigger was remade";
  // Until its centre is past the face, the ball still reaching in.
  BodyOf(ball).SetVelocity({1.25f, 0.0f, 0.0f});
  // One second at 1.25 brings the centre to about x = 1.25: past the face at 1.2, but the ball's
  // surface still reaches back to 1.15. It would be clear of the trigger only from 1.3, the upper
  // bound checked below.
  Frames(60);
  EXPECT_GT(PositionOf(ball).x, 1.2f);
  EXPECT_LT(PositionOf(ball).x, 1.3f);
  EXPECT_EQ(counter->entries, 1) << "moving inside and out through its face";
  BodyOf(ball).SetVelocity({3.0f, 0.0f, 0.0f});
  // Half a second at 3 takes the ball to about x = 2.75, well clear, so the trigger sees it gone
  // before it turns back.
  Frames(30);
  EXPECT_GT(PositionOf(ball).x, 2.5f);
  BodyOf(ball).SetVelocity({-3.0f, 0.0f, 0.0f});
  // 40 frames at -3 cover 2 units, back to about x = 0.75, inside the face again.
  Frames(40);
  EXPECT_LT(PositionOf(ball).x, 1.0f);
  EXPECT_EQ(counter->entries, 2) << "out and in again";
}

TEST_F(PhysicsTriggerTest, BallThatLeavesAndComesBackEntersAgain) {
  Floor();
  Cup cup = MakeCup({0.0f, 0.0f, 0.0f});
  GameObject& ball = Ball({0.0f, 1.0f, 0.0f});
  Frames(90);
  ASSERT_EQ(cup.counter->entries, 1);
  // Lifted out beside the cup, then dropped in again from above.
  ball.GetTransform().SetPosition({2.0f, 0.2f, 0.0f});
  // These frames let the trigger notice that the ball has left. Leaving adds no entry, so the
  // count is still 1.
  Frames(30);
  EXPECT_EQ(cup.counter->entries, 1);
  ball.GetTransform().SetPosition({0.0f, 1.0f, 0.0f});
  // Moving the transform is not relied on to stop the ball: clearing its velocity makes the second
  // drop start from rest.
  BodyOf(ball).SetVelocity(glm::vec3(0.0f));
  Frames(90);
  EXPECT_EQ(cup.counter->entries, 2);
}

// A box turned 45 degrees: its bounding box reaches far beyond its faces at the corners.
TEST_F(PhysicsTriggerTest, OnlyRealPenetrationCountsNotTheBoundingBox) {
  struct Case {
    const char* what;
    float gapToFace;  // from the ball's surface to the box's face; negative overlaps
    int expected;
  };
  const Case cases[] = {
      {"passes 0.03 outside the face, inside the bounding box", 0.03f, 0},
      {"passes 0.01 outside the face", 0.01f, 0},
      {"grazes 0.03 into the face", -0.03f, 1},
  };
  const float radius = 0.1f;
  // The direction in which one face of the turned box looks; the vector after it runs along that
  // face, so the ball keeps the same gap all the way.
  const glm::vec3 normal = glm::normalize(glm::vec3(1.0f, 0.0f, 1.0f));
  const glm::vec3 along = glm::normalize(glm::vec3(1.0f, 0.0f, -1.0f));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Collider& trigger = Box({0.0f, 0.0f, 0.0f}, glm::vec3(0.5f),
                            glm::angleAxis(glm::radians(45.0f), glm::vec3(0.0f, 1.0f, 0.0f)), true);
    auto* counter = trigger.GetGameObject().AddComponent<TriggerCounter>();
    // For a gap of 0.03 the path runs 0.5 + 0.1 + 0.03 = 0.63 from the box's centre, starting 2
    // units before the middle. There x is 0.63 * 0.707, about 0.45, while the bounding box reaches
    // to 0.5 * 1.414, about 0.707.
    const glm::vec3 start = normal * (0.5f + radius + c.gapToFace) - along * 2.0f;
    GameObject& ball = Ball(start, radius);
    ASSERT_LT(std::abs(start.x + along.x * 2.0f), 0.707f);  // the path's middle is inside the bounding box
    BodyOf(ball).SetUseGravity(false);
    BodyOf(ball).SetVelocity(along * 5.0f);
    Frames(60);
    // Proves that a count of 0 comes from a ball that really flew by: 5 units of travel from -2
    // end near 3.
    EXPECT_GT(glm::dot(PositionOf(ball), along), 2.0f) << "the ball went past";
    EXPECT_EQ(counter->entries, c.expected);
    engine::Destroy(trigger.GetGameObject());
    engine::Destroy(ball);
    // Lets both objects go before the next case puts new ones in the same place.
    Frames(1);
  }
}

TEST_F(PhysicsTriggerTest, CompoundTriggerGivesOneEntryPerObject) {
  GameObject& gate = Make("gate");
  // Boxes of half width 0.3 at x = -0.6, 0 and 0.6 join edge to edge from -0.9 to 0.9. Counting
  // each child separately would give 6 entries for the two balls instead of 2.
  engine::CompoundShape shape;
  for (int i = 0; i < 3; ++i)
    shape.children.push_back({engine::BoxShape{{0.3f, 0.5f, 0.5f}}, {-0.6f + 0.6f * static_cast<float>(i), 0.0f, 0.0f}});
  auto* trigger = gate.AddComponent<Collider>();
  trigger->SetShape(shape);
  trigger->SetTrigger(true);
  auto* counter = gate.AddComponent<TriggerCounter>();
  // Two balls sweep through all three boxes, one behind the other.
  for (float z : {-0.2f, 0.2f}) {
    GameObject& ball = Ball({-2.0f, 0.0f, z});
    BodyOf(ball).SetUseGravity(false);
    BodyOf(ball).SetVelocity({4.0f, 0.0f, 0.0f});
  }
  // In 1.5 seconds at 4 units a second the balls go from x = -2 to about 4, out through the far
  // side.
  Frames(90);
  EXPECT_EQ(counter->entries, 2);
}

TEST_F(PhysicsTriggerTest, BodyOfSeveralCollidersGivesOneEntry) {
  Collider& trigger = Box({0.0f, 0.0f, 0.0f}, {1.0f, 0.3f, 1.0f}, glm::quat(1.0f, 0.0f, 0.0f, 0.0f), true);
  auto* counter = trigger.GetGameObject().AddComponent<TriggerCounter>();
  GameObject& dumbbell = Make("dumbbell");
  dumbbell.GetTransform().SetPosition({0.0f, 1.5f, 0.0f});
  dumbbell.AddComponent<engine::RigidBody>();
  std::vector<Collider*> parts;
  // Three spheres on one body, side by side at the same height, so they reach the trigger
  // together.
  for (float x : {-0.3f, 0.0f, 0.3f}) {
    GameObject& part = Make("weight", &dumbbell.GetTransform());
    part.GetTransform().SetLocalPosition({x, 0.0f, 0.0f});
    parts.push_back(part.AddComponent<Collider>());
    parts.back()->SetShape(engine::SphereShape{0.1f});
  }
  Frames(60);
  ASSERT_LT(PositionOf(dumbbell).y, -1.0f) << "it fell through";
  EXPECT_EQ(counter->entries, 1);
  ASSERT_EQ(counter->others.size(), 1u);
  // Which of the three colliders is reported is left open; it only has to be one of the body's.
  EXPECT_NE(std::find(parts.begin(), parts.end(), counter->others[0].Get()), parts.end());
}

TEST_F(PhysicsTriggerTest, DisabledColliderNeitherCollidesNorTriggers) {
  struct Case {
    const char* what;
    bool ballCollider, triggerCollider;
    bool landsOnShelf;
    int entries;
  };
  const Case cases[] = {
      {"all enabled", true, true, true, 1},
      {"ball collider disabled", false, true, false, 0},
      {"trigger disabled", true, false, true, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The shelf's top is at y = 0, so a ball of radius 0.1 rests at 0.1. The trigger spans y from
    // 0.1 to 0.7, so the ball both falls through it and comes to rest overlapping it.
    Collider& shelf = Box({0.0f, -0.05f, 0.0f}, {1.0f, 0.05f, 1.0f});
    Collider& trigger = Box({0.0f, 0.4f, 0.0f}, {0.5f, 0.3f, 0.5f}, glm::quat(1.0f, 0.0f, 0.0f, 0.0f), true);
    auto* counter = trigger.GetGameObject().AddComponent<TriggerCounter>();
    trigger.SetEnabled(c.triggerCollider);
    GameObject& ball = Ball({0.0f, 1.2f, 0.0f});
    // Set before the first frame, so a disabled collider never takes part in a step.
    ball.GetComponent<Collider>()->SetEnabled(c.ballCollider);
    Frames(60);
    EXPECT_EQ(counter->entries, c.entries);
    if (c.landsOnShelf)
      EXPECT_NEAR(PositionOf(ball).y, 0.1f, 0.01f);
    else
      EXPECT_EQ(PositionOf(ball).y, 1.2f) << "a body without colliders is out of the simulation";
    for (GameObject* o : {&shelf.GetGameObject(), &trigger.GetGameObject(), &ball}) engine::Destroy(*o);
    Frames(1);
  }
}

TEST_F(PhysicsTriggerTest, InactiveObjectLeavesTheSimulationAndComesBackAtRest) {
  Floor();
  GameObject& ball = Ball({0.0f, 2.0f, 0.0f});
  Frames(10);
  ASSERT_LT(BodyOf(ball).Velocity().y, -1.0f);
  ball.SetActive(false);
  Frames(10);
  EXPECT_FALSE(bullet->IsSimulated(BodyOf(ball)));
  EXPECT_EQ(BodyOf(ball).Velocity(), glm::vec3(0.0f));
  // Taken while the ball is inactive, to show below that it falls on from there.
  const float y = PositionOf(ball).y;
  ball.SetActive(true);
  Frames(1);
  EXPECT_TRUE(bullet->IsSimulated(BodyOf(ball)));
  // One step of gravity from rest stays above -0.2; had the old speed been kept, it would be below
  // -1.
  EXPECT_GT(BodyOf(ball).Velocity().y, -0.2f) << "it starts again from rest";
  EXPECT_LT(PositionOf(ball).y, y);
}

// Kinematic bodies are seen by triggers: a ball moved in by the game enters, once.
TEST_F(PhysicsTriggerTest, KinematicBodyMovedIntoATriggerEntersOnce) {
  Collider& trigger = Box({0.0f, 0.0f, 0.0f}, glm::vec3(0.5f), glm::quat(1.0f, 0.0f, 0.0f, 0.0f), true);
  auto* counter = trigger.GetGameObject().AddComponent<TriggerCounter>();
  GameObject& ball = Ball({-2.0f, 0.0f, 0.0f});
  BodyOf(ball).SetKinematic(true);
  for (int i = 0; i < 60; ++i) {
    // Moves 0.04 a frame and ends at -2 + 0.04 * 59 = 0.36, still inside. The ball's surface
    // reaches the face at -0.5 when its centre is at -0.6, about frame 35, so the remaining frames
    // check that staying inside adds no entries.
    ball.GetTransform().SetPosition({-2.0f + 0.04f * static_cast<float>(i), 0.0f, 0.0f});
    Frames(1);
  }
  EXPECT_EQ(counter->entries, 1);
}

}  // namespace
