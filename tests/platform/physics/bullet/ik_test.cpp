// IK chains stepped with physics: the joints follow the solved pose, and a collider on the end
// (a hand) moves with it and hits what it meets.
#include <gtest/gtest.h>

#include "platform/rig/rig.h"
#include "support/physics_fixture.h"

namespace {

using engine::GameObject;
using engine::Transform;

class PhysicsIkTest : public PhysicsFixture {
 protected:
  // An arm of two 0.4 bones from a shoulder at (0, 1, 0), joints nested, a kinematic paddle on
  // the hand.
  void BuildArm() {
    GameObject& shoulder = Make("shoulder");
    shoulder.GetTransform().SetPosition({0.0f, 1.0f, 0.0f});
    GameObject& elbow = Make("elbow", &shoulder.GetTransform());
    elbow.GetTransform().SetLocalPosition({0.4f, 0.0f, 0.0f});
    hand = &Make("hand", &elbow.GetTransform());
    hand->GetTransform().SetLocalPosition({0.4f, 0.0f, 0.0f});
    hand->AddComponent<engine::RigidBody>()->SetKinematic(true);
    hand->AddComponent<engine::Collider>()->SetShape(engine::BoxShape{{0.05f, 0.2f, 0.2f}});
    target = &Make("target");
    target->GetTransform().SetPosition({0.8f, 1.0f, 0.0f});
    chain = shoulder.AddComponent<engine::IKChain>();
    chain->SetJoints({&shoulder.GetTransform(), &elbow.GetTransform(), &hand->GetTransform()});
    chain->SetTarget(&target->GetTransform());
    chain->SetTolerance(1e-3f);
    chain->SetMaxIterations(16);
  }

  std::vector<glm::vec3> JointPositions() const {
    std::vector<glm::vec3> out;
    for (const auto& joint : chain->Joints()) out.push_back(joint->Position());
    return out;
  }

  GameObject* hand = nullptr;
  GameObject* target = nullptr;
  engine::IKChain* chain = nullptr;
};

TEST_F(PhysicsIkTest, JointsFollowTheChainReachingForItsTarget) {
  BuildArm();
  const glm::vec3 targets[] = {{0.5f, 1.4f, 0.0f}, {0.3f, 0.7f, 0.3f}, {-0.2f, 1.5f, -0.4f}};
  for (const glm::vec3& t : targets) {
    target->GetTransform().SetPosition(t);
    Frames(1);
    const auto joints = JointPositions();
    EXPECT_EQ(joints[0], glm::vec3(0.0f, 1.0f, 0.0f));
    EXPECT_NEAR(glm::length(joints[1] - joints[0]), 0.4f, 1e-4f);
    EXPECT_NEAR(glm::length(joints[2] - joints[1]), 0.4f, 1e-4f);
    EXPECT_LT(glm::length(joints[2] - t), 2e-3f);
    // The elbow turned to point its bone at the hand.
    const Transform& elbow = *chain->Joints()[1];
    EXPECT_NEAR(glm::dot(elbow.Right(), glm::normalize(joints[2] - joints[1])), 1.0f, 1e-3f);
  }
  target->GetTransform().SetPosition({3.0f, 1.0f, 0.0f});
  Frames(1);
  EXPECT_LT(glm::length(JointPositions()[2] - glm::vec3(0.8f, 1.0f, 0.0f)), 1e-4f) << "out of reach: straight towards it";
}

TEST_F(PhysicsIkTest, HandMovedByItsTargetBatsABall) {
  BuildArm();
  target->GetTransform().SetPosition({0.4f, 1.0f, -0.6f});
  Frames(10);
  GameObject& ball = Ball({0.6f, 1.0f, 0.0f}, 0.1f);
  BodyOf(ball).SetUseGravity(false);
  Frames(2);
  ASSERT_EQ(BodyOf(ball).Velocity(), glm::vec3(0.0f));
  // The target swings across in a fifth of a second; the hand follows and meets the ball.
  for (int i = 1; i <= 12; ++i) {
    const float t = static_cast<float>(i) / 12.0f;
    target->GetTransform().SetPosition({0.4f, 1.0f, -0.6f + 1.2f * t});
    Frames(1);
  }
  EXPECT_GT(BodyOf(ball).Velocity().z, 1.0f) << "knocked on in the hand's direction";
  EXPECT_GT(PositionOf(ball).z, 0.1f);
}

TEST_F(PhysicsIkTest, ChainWhoseJointsPhysicsMovesIsLeftAlone) {
  BuildArm();
  Frames(1);
  hand->GetComponent<engine::RigidBody>()->SetKinematic(false);
  target->GetTransform().SetPosition({0.0f, 1.5f, 0.0f});
  const glm::vec3 elbow = JointPositions()[1];
  Frames(1);
  EXPECT_EQ(JointPositions()[1], elbow);
}

}  // namespace
