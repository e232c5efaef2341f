/*
 * Checks the parts of physics that need no shapes to meet: velocity changes, the delivery of
 * trigger entries, and which body a collider belongs to. Entries are queued by hand, and running a
 * frame hands them to the trigger's object, where a Catcher counts them. The state of both
 * colliders must allow the entry, and both must still exist when it is delivered. The hierarchy
 * tests ask a collider for its body right after a change, since the answer may not wait for a
 * frame.
 */
#include <gmock/gmock.h>

#include "platform/physics/physics.h"
#include "support/engine_fixture.h"

namespace {

class Catcher final : public engine::Component {
 public:
  int entries = 0;
  int presses = 0;
  // A Ref rather than a plain pointer, because Get() gives null once the collider has been
  // destroyed.
  engine::Ref<engine::Collider> last;

 protected:
  void OnTriggerEnter(engine::Collider& other) override {
    ++entries;
    last = engine::Ref<engine::Collider>(other);
  }
  void OnPointerDown() override { ++presses; }
};

class PhysicsTest : public EngineFixture {};

TEST_F(PhysicsTest, VelocityChangeIgnoresMassAndAddsToTheVelocity) {
  for (float mass : {0.1f, 1.0f, 50.0f}) {
    auto* body = Make("ball").AddComponent<engine::RigidBody>();
    body->SetMass(mass);
    body->SetVelocity({0.0f, -2.0f, 0.0f});
    body->AddForce({0.0f, 0.0f, 5.0f}, engine::ForceMode::VelocityChange);
    // No frame has run, so the change applies at once. The same result for masses from 0.1 to 50
    // shows that nothing was divided by the mass.
    EXPECT_EQ(body->Velocity(), glm::vec3(0.0f, -2.0f, 5.0f)) << "mass " << mass;
  }
}

TEST_F(PhysicsTest, TriggerEntriesReachOnlySimulatedTriggers) {
  engine::GameObject& cup = Make("cup");
  auto* catcher = cup.AddComponent<Catcher>();
  auto* trigger = cup.AddComponent<engine::Collider>();
  trigger->SetTrigger(true);
  auto* ball = Make("ball").AddComponent<engine::Collider>();

  struct Case {
    const char* what;
    bool triggerEnabled, cupActive, ballEnabled;
    int expected;
  };
  const Case cases[] = {
      {"both simulated", true, true, true, 1},
      {"trigger disabled", false, true, true, 0},
      {"cup inactive", true, false, true, 0},
      {"ball collider disabled", true, true, false, 0},
  };
  for (const auto& c : cases) {
    // One catcher serves all the cases, so its count starts afresh in each.
    catcher->entries = 0;
    trigger->SetEnabled(c.triggerEnabled);
    cup.SetActive(c.cupActive);
    ball->SetEnabled(c.ballEnabled);
    world->Physics().QueueTriggerEntry(*trigger, *ball);
    Frames(1);
    EXPECT_EQ(catcher->entries, c.expected) << c.what;
  }
  cup.SetActive(true);
  trigger->SetEnabled(true);
  ball->SetEnabled(true);
  // Delivers directly, without the queue or a frame, so the result can be read on the next line.
  // All three switches were turned back on first, as the last case left the ball's collider
  // disabled.
  engine::PhysicsWorld::DeliverTriggerEnter(*trigger, *ball);
  EXPECT_EQ(catcher->last.Get(), ball);
}

TEST_F(PhysicsTest, QueuedEntryWhoseObjectIsDestroyedBeforeDeliveryIsDropped) {
  engine::GameObject& cup = Make("cup");
  auto* catcher = cup.AddComponent<Catcher>();
  auto* trigger = cup.AddComponent<engine::Collider>();
  engine::GameObject& ball = Make("ball");
  world->Physics().QueueTriggerEntry(*trigger, *ball.AddComponent<engine::Collider>());
  engine::Destroy(ball);
  world->SetTimeScale(0.0f);  // no fixed step: the ball goes before the entry is delivered
  Frames(1);
  world->SetTimeScale(1.0f);
  // With time running again, a fixed step could deliver the entry if it were still queued.
  Frames(1);
  EXPECT_EQ(catcher->entries, 0);
  // Only the cup's collider is left; the ball's went from the world's list along with its object.
  EXPECT_EQ(world->Physics().Colliders().size(), 1u);
}

TEST_F(PhysicsTest, AttachedBodyIsTheNearestAncestors) {
  engine::GameObject& root = Make("ball");
  auto* body = root.AddComponent<engine::RigidBody>();
  auto* collider = Make("shell", &root.GetTransform()).AddComponent<engine::Collider>();
  EXPECT_EQ(collider->AttachedRigidBody(), body);
  collider->SetShape(engine::CompoundShape{{{engine::BoxShape{}}, {engine::SphereShape{0.1f}}}});
  EXPECT_TRUE(std::holds_alternative<engine::CompoundShape>(collider->Shape()));
}

// The answer is kept between changes of the hierarchy; each kind of change shows at once.
TEST_F(PhysicsTest, AttachedBodyFollowsEveryChangeOfTheHierarchy) {
  engine::GameObject& outer = Make("outer");
  engine::GameObject& middle = Make("middle", &outer.GetTransform());
  engine::GameObject& leaf = Make("leaf", &middle.GetTransform());
  auto* collider = leaf.AddComponent<engine::Collider>();
  // Asking before there is any body matters: the kept answer is now "none", and adding a body
  // above must replace that as well.
  EXPECT_EQ(collider->AttachedRigidBody(), nullptr);
  auto* outerBody = outer.AddComponent<engine::RigidBody>();
  EXPECT_EQ(collider->AttachedRigidBody(), outerBody) << "a body added above";
  auto* middleBody = middle.AddComponent<engine::RigidBody>();
  EXPECT_EQ(collider->AttachedRigidBody(), middleBody) << "a nearer body added";
  // The leaf now skips the middle object, so the nearer body no longer counts and the outer one
  // takes over.
  leaf.GetTransform().SetParent(&outer.GetTransform());
  EXPECT_EQ(collider->AttachedRigidBody(), outerBody) << "moved to another parent";
  leaf.GetTransform().SetParent(nullptr);
  EXPECT_EQ(collider->AttachedRigidBody(), nullptr) << "made a root";
  leaf.GetTransform().SetParent(&middle.GetTransform());
  EXPECT_EQ(collider->AttachedRigidBody(), middleBody);
  const engine::Ref<engine::Collider> kept(collider);
  // Takes the leaf and its collider along, so from here on the collider may be reached only
  // through the Ref.
  engine::Destroy(middle);
  Frames(1);
  ASSERT_EQ(kept.Get(), nullptr) << "went with its parent";
  engine::GameObject& other = Make("other", &outer.GetTransform());
  // A fresh collider under the same root must find the outer body, not the one destroyed with the
  // middle object.
  auto* survivor = other.AddComponent<engine::Collider>();
  EXPECT_EQ(survivor->AttachedRigidBody(), outerBody);
}

}  // namespace
