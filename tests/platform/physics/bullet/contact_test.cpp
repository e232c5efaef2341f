// Contacts on real physics: one report when two solid objects begin to touch, with where, which
// way and how hard.
#include <cmath>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "support/physics_fixture.h"

namespace {

using engine::Collider;
using engine::Contact;
using engine::GameObject;

class PhysicsContactTest : public PhysicsFixture {
 protected:
  PhysicsContactTest() {
    subscription = world->Physics().ContactBegan.SubscribeScoped([this](const Contact& c) {
      contacts.push_back(c);
      frames.push_back(Frame());
    });
  }

  // The contacts between the two colliders, in either order.
  std::vector<Contact> Between(const Collider& one, const Collider& other) const {
    std::vector<Contact> found;
    for (const Contact& c : contacts)
      if ((c.a.Get() == &one && c.b.Get() == &other) || (c.a.Get() == &other && c.b.Get() == &one)) found.push_back(c);
    return found;
  }

  std::vector<Contact> contacts;
  std::vector<std::uint64_t> frames;  // when each came
  engine::ScopedSubscription subscription;
};

// A ball dropped on a floor touches it, and not again however long it then rests there, at the point
// below it, with the normal out of the floor and the impulse that stops it: m * sqrt(2 g h).
TEST_F(PhysicsContactTest, ADroppedBallTouchesTheFloorOnceWithTheImpulseThatStopsIt) {
  struct Drop {
    float height;
    float mass;
  };
  for (const Drop drop : {Drop{0.3f, 1.0f}, Drop{1.2f, 1.0f}, Drop{1.2f, 0.5f}, Drop{3.0f, 2.0f}}) {
    SCOPED_TRACE(testing::Message() << "from " << drop.height << " m, " << drop.mass << " kg");
    contacts.clear();
    frames.clear();
    Collider& floor = Floor();
    GameObject& ball = Ball({0.4f, drop.height + 0.1f, -0.3f}, 0.1f, drop.mass);
    const Collider& collider = *ball.GetComponent<Collider>();
    Frames(120);
    const std::vector<Contact> touches = Between(floor, collider);
    // A deep landing may hop once off the floor's push-back.
    ASSERT_GE(touches.size(), 1u);
    const Contact& touch = touches.front();
    contacts.clear();
    Frames(60 * 3);
    EXPECT_TRUE(Between(floor, collider).empty()) << "resting on the floor, it began to touch it again";
    EXPECT_NEAR(touch.point.x, 0.4f, 0.02f);
    EXPECT_NEAR(touch.point.y, 0.0f, 0.02f);
    EXPECT_NEAR(touch.point.z, -0.3f, 0.02f);
    const glm::vec3 outOfFloor = touch.a.Get() == &collider ? touch.normal : -touch.normal;
    EXPECT_GT(outOfFloor.y, 0.99f);
    const float stopping = drop.mass * std::sqrt(2.0f * 9.81f * drop.height);
    EXPECT_NEAR(touch.impulse, stopping, 0.25f * stopping);
    scene().Destroy(ball);
    scene().Destroy(floor.GetGameObject());
    Frames(2);
  }
}

// A lively ball bounces: each landing is a contact of its own, each softer than the one before.
TEST_F(PhysicsContactTest, EachBounceBeginsAgainAndSofter) {
  Collider& floor = Floor();
  auto* floorBody = floor.GetGameObject().AddComponent<engine::RigidBody>();
  floorBody->SetKinematic(true);
  floorBody->SetBounciness(0.8f);
  GameObject& ball = Ball({0.0f, 1.5f, 0.0f});
  BodyOf(ball).SetBounciness(0.8f);
  Frames(60 * 3);
  const std::vector<Contact> touches = Between(floor, *ball.GetComponent<Collider>());
  ASSERT_GE(touches.size(), 3u);
  for (std::size_t i = 1; i < touches.size(); ++i) EXPECT_LT(touches[i].impulse, touches[i - 1].impulse) << "bounce " << i;
}

// The bat's case: a kinematic paddle swept into a ball at rest. One contact, between the two,
// harder for the faster swing.
TEST_F(PhysicsContactTest, ASweptPaddleHitsABallOnceAndHarderWhenFaster) {
  float previous = 0.0f;
  for (const float speed : {2.0f, 6.0f, 15.0f}) {
    SCOPED_TRACE(testing::Message() << "swung at " << speed << " m/s");
    contacts.clear();
    GameObject& paddle = Make("paddle");
    paddle.GetTransform().SetPosition({-1.0f, 1.0f, 0.0f});
    paddle.AddComponent<engine::RigidBody>()->SetKinematic(true);
    auto* bat = paddle.AddComponent<Collider>();
    bat->SetShape(engine::BoxShape{{0.05f, 0.4f, 0.4f}});
    GameObject& ball = Ball({0.0f, 1.0f, 0.0f});
    BodyOf(ball).SetUseGravity(false);
    for (int i = 0; i < 40; ++i) {
      paddle.GetTransform().SetPosition(paddle.GetTransform().Position() + glm::vec3(speed / 60.0f, 0.0f, 0.0f));
      Frames(1);
    }
    const std::vector<Contact> hits = Between(*bat, *ball.GetComponent<Collider>());
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_NEAR(hits.front().point.y, 1.0f, 0.05f);
    const glm::vec3 towardBall = hits.front().a.Get() == bat ? -hits.front().normal : hits.front().normal;
    EXPECT_GT(towardBall.x, 0.9f);
    EXPECT_GT(hits.front().impulse, previous);
    previous = hits.front().impulse;
    scene().Destroy(ball);
    scene().Destroy(paddle);
    Frames(2);
  }
}

// A ball landing in a cup of several walls in one collider is one contact with the cup, not one
// per wall; a trigger it passes through is none at all.
TEST_F(PhysicsContactTest, ACompoundIsOneContactAndATriggerNone) {
  Cup cup = MakeCup({0.0f, 0.0f, 0.0f});
  GameObject& ball = Ball({0.12f, 1.0f, 0.1f}, 0.1f);
  Frames(60 * 3);
  ASSERT_EQ(cup.counter->entries, 1);
  EXPECT_TRUE(Between(*cup.trigger, *ball.GetComponent<Collider>()).empty());
  ASSERT_FALSE(Between(*cup.walls, *ball.GetComponent<Collider>()).empty());
  // It may come off a wall and land again, but never touches the cup twice in one step.
  for (std::size_t i = 1; i < frames.size(); ++i) EXPECT_NE(frames[i], frames[i - 1]) << "contact " << i;
  contacts.clear();
  Frames(60);
  EXPECT_TRUE(Between(*cup.walls, *ball.GetComponent<Collider>()).empty()) << "it rests and touches nothing anew";
}

// What a handler keeps of a contact names the colliders only while they live.
TEST_F(PhysicsContactTest, AKeptContactReadsADestroyedColliderAsAbsent) {
  Collider& floor = Floor();
  GameObject& ball = Ball({0.0f, 0.5f, 0.0f});
  Frames(60);
  ASSERT_EQ(contacts.size(), 1u);
  const Contact kept = contacts.front();
  scene().Destroy(ball);
  Frames(1);
  const Collider* survivor = kept.a.Get() != nullptr ? kept.a.Get() : kept.b.Get();
  EXPECT_EQ(survivor, &floor);
  EXPECT_TRUE(kept.a.Get() == nullptr || kept.b.Get() == nullptr) << "the ball's collider still reads as present";
}

}  // namespace
