// The rig's IK step on a backend that simulates nothing: the arms reach without Bullet, and
// chains that cannot or must not be solved are left as they are.
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "platform/core/game_object.h"
#include "platform/physics/physics.h"
#include "platform/rig/ik_solver.h"
#include "platform/rig/rig.h"
#include "support/engine_fixture.h"

namespace {

using engine::GameObject;

// All a backend owes the rig's IK: one solve per fixed step.
class RigOnlyBackend final : public engine::PhysicsBackend {
 public:
  void Step(engine::PhysicsWorld&, float, std::vector<engine::TriggerEntry>&) override { ik.SolveChains(); }
  std::optional<engine::RaycastHit> Raycast(const engine::PhysicsWorld&, const engine::Ray&, float, bool) override {
    return std::nullopt;
  }
  void Reset() override { ik = engine::IKSolver(); }

  engine::IKSolver ik;
};

class IKSolverTest : public EngineFixture {
 protected:
  IKSolverTest() { world->Physics().SetBackend(std::make_unique<RigOnlyBackend>()); }

  struct Arm {
    GameObject* shoulder = nullptr;
    GameObject* elbow = nullptr;
    GameObject* hand = nullptr;
    GameObject* target = nullptr;
    engine::IKChain* chain = nullptr;

    std::vector<glm::vec3> Joints() const {
      return {shoulder->GetTransform().Position(), elbow->GetTransform().Position(), hand->GetTransform().Position()};
    }
  };

  // Two bones of `bone` along +x (or -x for a left arm) from the shoulder, joints nested.
  Arm MakeArm(const glm::vec3& shoulderAt, float side = 1.0f, float bone = 0.4f) {
    Arm arm;
    arm.shoulder = &Make("shoulder");
    arm.shoulder->GetTransform().SetPosition(shoulderAt);
    arm.elbow = &Make("elbow", &arm.shoulder->GetTransform());
    arm.elbow->GetTransform().SetLocalPosition({side * bone, 0.0f, 0.0f});
    arm.hand = &Make("hand", &arm.elbow->GetTransform());
    arm.hand->GetTransform().SetLocalPosition({side * bone, 0.0f, 0.0f});
    arm.target = &Make("target");
    arm.target->GetTransform().SetPosition(shoulderAt + glm::vec3(side * 2.0f * bone, 0.0f, 0.0f));
    arm.chain = arm.shoulder->AddComponent<engine::IKChain>();
    arm.chain->SetJoints({&arm.shoulder->GetTransform(), &arm.elbow->GetTransform(), &arm.hand->GetTransform()});
    arm.chain->SetTarget(&arm.target->GetTransform());
    return arm;
  }
};

TEST_F(IKSolverTest, ArmsReachTheirTargetsKeepingBoneLengths) {
  const glm::vec3 rightShoulder(0.3f, 1.0f, 0.0f), leftShoulder(-0.3f, 1.0f, 0.0f);
  Arm right = MakeArm(rightShoulder, 1.0f);
  Arm left = MakeArm(leftShoulder, -1.0f);
  // Each frame's targets: both in reach, then across the body, then one high behind.
  const struct {
    glm::vec3 right, left;
  } frames[] = {
      {{0.6f, 1.4f, 0.3f}, {-0.6f, 1.4f, 0.3f}},
      {{-0.2f, 1.1f, 0.5f}, {0.2f, 0.9f, 0.5f}},
      {{0.4f, 1.6f, -0.4f}, {-0.5f, 0.6f, 0.2f}},
  };
  for (const auto& f : frames) {
    right.target->GetTransform().SetPosition(f.right);
    left.target->GetTransform().SetPosition(f.left);
    Frames(1);
    for (const Arm* arm : {&right, &left}) {
      const auto joints = arm->Joints();
      const glm::vec3 wanted = arm->target->GetTransform().Position();
      EXPECT_EQ(joints[0], arm == &right ? rightShoulder : leftShoulder) << "the root stays put";
      EXPECT_NEAR(glm::length(joints[1] - joints[0]), 0.4f, 1e-4f);
      EXPECT_NEAR(glm::length(joints[2] - joints[1]), 0.4f, 1e-4f);
      EXPECT_LT(glm::length(joints[2] - wanted), 2e-3f) << "the hand is on its target";
      // The elbow turned its bone (along its local x) onto the hand.
      const glm::vec3 bone = glm::normalize(joints[2] - joints[1]);
      const float side = arm == &right ? 1.0f : -1.0f;
      EXPECT_NEAR(glm::dot(side * arm->elbow->GetTransform().Right(), bone), 1.0f, 1e-3f);
    }
  }
  right.target->GetTransform().SetPosition({3.3f, 1.0f, 0.0f});
  Frames(1);
  EXPECT_LT(glm::length(right.Joints()[2] - glm::vec3(1.1f, 1.0f, 0.0f)), 1e-4f) << "out of reach: straight towards it";
}

TEST_F(IKSolverTest, ChainsThatCannotBeSolvedAreLeftAsTheyAre) {
  const struct {
    const char* name;
    void (*spoil)(Arm&);
  } cases[] = {
      {"inactive", [](Arm& arm) { arm.shoulder->SetActive(false); }},
      {"without a target", [](Arm& arm) { arm.chain->SetTarget(nullptr); }},
      {"of one joint", [](Arm& arm) { arm.chain->SetJoints({&arm.shoulder->GetTransform()}); }},
      {"with a joint gone", [](Arm& arm) { engine::Destroy(*arm.hand); }},
      {"with a joint that physics moves", [](Arm& arm) { arm.hand->AddComponent<engine::RigidBody>(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Arm arm = MakeArm({0.0f, 1.0f, 0.0f});
    c.spoil(arm);
    Frames(1);  // a destroyed hand goes at the end of this frame
    const glm::vec3 shoulder = arm.shoulder->GetTransform().Position();
    const glm::vec3 elbow = arm.elbow->GetTransform().Position();
    const glm::quat elbowRotation = arm.elbow->GetTransform().Rotation();
    arm.target->GetTransform().SetPosition({0.1f, 1.5f, 0.3f});
    Frames(1);
    EXPECT_EQ(arm.shoulder->GetTransform().Position(), shoulder);
    EXPECT_EQ(arm.elbow->GetTransform().Position(), elbow);
    EXPECT_EQ(arm.elbow->GetTransform().Rotation(), elbowRotation);
    engine::Destroy(*arm.shoulder);
    engine::Destroy(*arm.target);
    Frames(1);
  }
}

// An arm on its target is left as it is while the body carrying it moves; moving the target or a
// joint against it wakes it again.
TEST_F(IKSolverTest, AnArmOnItsTargetRestsUntilSomethingBetweenThemMoves) {
  const struct {
    const char* name;
    void (*move)(Arm&, GameObject& body);
    bool solvedAgain;
  } cases[] = {
      {"the body turns and moves",
       [](Arm&, GameObject& body) {
         body.GetTransform().SetPosition({0.7f, 1.3f, -0.2f});
         body.GetTransform().SetRotation(glm::angleAxis(0.9f, glm::normalize(glm::vec3(0.3f, 1.0f, 0.2f))));
       },
       false},
      {"the target moves on the body",
       [](Arm& arm, GameObject&) { arm.target->GetTransform().SetLocalPosition({0.45f, 0.35f, 0.25f}); }, true},
      {"a joint is bent by hand", [](Arm& arm, GameObject&) { arm.elbow->GetTransform().SetLocalPosition({0.3f, 0.25f, 0.0f}); },
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GameObject& body = Make("body");
    body.GetTransform().SetPosition({0.2f, 0.9f, 0.1f});
    body.GetTransform().SetRotation(glm::angleAxis(0.4f, glm::vec3(0.0f, 0.0f, 1.0f)));
    Arm arm = MakeArm({0.3f, 1.0f, 0.0f});
    arm.shoulder->GetTransform().SetParent(&body.GetTransform());
    arm.target->GetTransform().SetParent(&body.GetTransform());
    arm.target->GetTransform().SetLocalPosition({0.5f, 0.3f, 0.2f});
    Frames(3);
    const auto localsOf = [&] {
      std::vector<glm::vec3> positions;
      std::vector<glm::quat> rotations;
      for (GameObject* joint : {arm.shoulder, arm.elbow, arm.hand}) {
        positions.push_back(joint->GetTransform().LocalPosition());
        rotations.push_back(joint->GetTransform().LocalRotation());
      }
      return std::make_pair(positions, rotations);
    };
    ASSERT_LT(glm::length(arm.Joints()[2] - arm.target->GetTransform().Position()), 2e-3f) << "on its target to begin with";
    c.move(arm, body);
    const auto moved = localsOf();
    Frames(2);
    // Left alone, not a bit of its joints is written again.
    EXPECT_EQ(localsOf() != moved, c.solvedAgain);
    EXPECT_LT(glm::length(arm.Joints()[2] - arm.target->GetTransform().Position()), 2e-3f) << "on its target after";
    engine::Destroy(body);
    Frames(1);
  }
}

TEST_F(IKSolverTest, BoneLengthsAreThoseOfTheChainsFirstPose) {
  Arm arm = MakeArm({0.0f, 1.0f, 0.0f});
  Frames(1);
  // Pulled apart by hand: the chain keeps its own bones rather than measuring the new pose.
  arm.hand->GetTransform().SetLocalPosition({0.7f, 0.0f, 0.0f});
  arm.target->GetTransform().SetPosition({0.0f, 4.0f, 0.0f});
  Frames(1);
  EXPECT_NEAR(glm::length(arm.Joints()[2] - arm.Joints()[0]), 0.8f, 1e-4f);

  // A new chain is measured afresh, though it may live where the destroyed one did.
  engine::Destroy(*arm.shoulder);
  engine::Destroy(*arm.target);
  Frames(1);
  Arm shorter = MakeArm({0.0f, 1.0f, 0.0f}, 1.0f, 0.25f);
  shorter.target->GetTransform().SetPosition({0.0f, 4.0f, 0.0f});
  Frames(1);
  const auto joints = shorter.Joints();
  EXPECT_NEAR(glm::length(joints[2] - joints[0]), 0.5f, 1e-4f);
  EXPECT_LT(glm::length(joints[2] - glm::vec3(0.0f, 1.5f, 0.0f)), 1e-4f);
}

}  // namespace
