// The ragdoll: kinematic limbs while standing, handed to physics with their velocities.
#include <gtest/gtest.h>

#include "platform/rig/rig.h"
#include "support/physics_fixture.h"

namespace {

using engine::GameObject;
using engine::RagdollJoint;
using engine::RigidBody;

// Builds a jointed figure and remembers each joint's pivot as seen from the child, so that a test
// can measure later how far physics has pulled the two sides apart.
class PhysicsRagdollTest : public PhysicsFixture {
 protected:
  struct Limb {
    const char* name;
    // A parent has to come earlier in the table, because BuildRig looks it up among the parts
    // already made.
    int parent;  // index into the limbs, -1 for the root
    glm::vec3 position;
    engine::ColliderShape shape;
    RagdollJoint::Kind joint;
    glm::vec3 pivot, axis;  // in the parent limb's space
  };

  // A torso with a head, two arms and two legs, limbs nested under the torso.
  void BuildRig() {
    using engine::CapsuleShape;
    using engine::SphereShape;
    using Kind = RagdollJoint::Kind;
    // The torso has no parent, so its joint kind, pivot and axis are not used. Positions are
    // relative to the parent: with the character at a height of 2, the legs start at 1.35.
    const Limb limbs[] = {
        {"torso", -1, {0.0f, 0.0f, 0.0f}, CapsuleShape{0.15f, 0.6f, 1}, Kind::Hinge, {}, {}},
        {"head", 0, {0.0f, 0.45f, 0.0f}, SphereShape{0.12f}, Kind::ConeTwist, {0.0f, 0.32f, 0.0f}, {0.0f, 1.0f, 0.0f}},
        {"left arm", 0, {-0.45f, 0.2f, 0.0f}, CapsuleShape{0.06f, 0.5f, 0}, Kind::ConeTwist, {-0.2f, 0.2f, 0.0f}, {-1.0f, 0.0f, 0.0f}},
        {"right arm", 0, {0.45f, 0.2f, 0.0f}, CapsuleShape{0.06f, 0.5f, 0}, Kind::ConeTwist, {0.2f, 0.2f, 0.0f}, {1.0f, 0.0f, 0.0f}},
        {"left leg", 0, {-0.1f, -0.65f, 0.0f}, CapsuleShape{0.08f, 0.6f, 1}, Kind::Hinge, {-0.1f, -0.32f, 0.0f}, {1.0f, 0.0f, 0.0f}},
        {"right leg", 0, {0.1f, -0.65f, 0.0f}, CapsuleShape{0.08f, 0.6f, 1}, Kind::Hinge, {0.1f, -0.32f, 0.0f}, {1.0f, 0.0f, 0.0f}},
    };
    root = &Make("character");
    root->GetTransform().SetPosition({0.0f, 2.0f, 0.0f});
    switcher = root->AddComponent<engine::RagdollSwitcher>();
    std::vector<engine::Ref<GameObject>> refs;
    std::vector<RagdollJoint> joints;
    for (const Limb& limb : limbs) {
      // The torso hangs below the character object, so moving that object carries the whole figure
      // along.
      engine::Transform* parent = limb.parent < 0 ? &root->GetTransform() : &parts[static_cast<std::size_t>(limb.parent)]->GetTransform();
      GameObject& part = Make(limb.name, parent);
      part.GetTransform().SetLocalPosition(limb.position);
      auto* body = part.AddComponent<RigidBody>();
      body->SetLinearDamping(0.05f);
      body->SetAngularDamping(0.85f);
      part.AddComponent<engine::Collider>()->SetShape(limb.shape);
      parts.push_back(&part);
      refs.emplace_back(part);
      // Six limbs give five joints. Joint and child pivot are added together, which keeps both
      // lists in the same order; WorstJointGap depends on that.
      if (limb.parent >= 0) {
        RagdollJoint joint;
        joint.kind = limb.joint;
        joint.parent = engine::Ref<GameObject>(parts[static_cast<std::size_t>(limb.parent)]);
        joint.child = engine::Ref<GameObject>(part);
        joint.pivot = limb.pivot;
        joint.axis = limb.axis;
        joints.push_back(joint);
        // Where the pivot sits in the child's frame, in this first pose.
        childPivots.push_back(part.GetTransform().InverseTransformPoint(parent->TransformPoint(limb.pivot)));
      }
    }
    switcher->SetLimbs(refs);
    switcher->SetJoints(joints);
  }

  // Computes each pivot in world space twice, once through the parent and once through the child.
  // The two points coincide while a joint holds, so the largest distance is the worst stretch;
  // without joints the result is 0.
  float WorstJointGap() const {
    float worst = 0.0f;
    for (std::size_t i = 0; i < switcher->Joints().size(); ++i) {
      const RagdollJoint& joint = switcher->Joints()[i];
      const glm::vec3 a = joint.parent->GetTransform().TransformPoint(joint.pivot);
      const glm::vec3 b = joint.child->GetTransform().TransformPoint(childPivots[i]);
      worst = std::max(worst, glm::length(a - b));
    }
    return worst;
  }

  GameObject* root = nullptr;
  engine::RagdollSwitcher* switcher = nullptr;
  std::vector<GameObject*> parts;
  std::vector<glm::vec3> childPivots;
};

TEST_F(PhysicsRagdollTest, StandingLimbsFollowTheirTransforms) {
  Floor();
  BuildRig();
  Frames(1);
  // Nobody made these bodies kinematic by hand: the switcher did, within the first frame.
  for (GameObject* part : parts) EXPECT_TRUE(BodyOf(*part).IsKinematic()) << part->Name();
  const glm::vec3 head = PositionOf(*parts[1]);
  for (int i = 1; i <= 30; ++i) {
    root->GetTransform().SetPosition({0.02f * static_cast<float>(i), 2.0f, 0.0f});
    // 0.02 a frame at 60 frames per second is 1.2 per second, for the sideways move of the root as
    // well as for this turn in radians. Those are the velocities expected below.
    parts[2]->GetTransform().SetLocalRotation(glm::angleAxis(0.02f * static_cast<float>(i), glm::vec3(0.0f, 0.0f, 1.0f)));
    Frames(1);
  }
  // Thirty moves of 0.02 add up to 0.6 sideways; a drop in height would count in the same length.
  EXPECT_LT(glm::length(PositionOf(*parts[1]) - head - glm::vec3(0.6f, 0.0f, 0.0f)), 1e-5f) << "gravity does not pull a standing rig";
  EXPECT_NEAR(BodyOf(*parts[0]).Velocity().x, 1.2f, 1e-3f);
  EXPECT_NEAR(BodyOf(*parts[2]).AngularVelocity().z, 1.2f, 0.03f);
}

TEST_F(PhysicsRagdollTest, SwitchedItFallsWithItsVelocitiesAndTheJointsHold) {
  Floor();
  BuildRig();
  // Walking sideways at 1.2 u/s when it is hit.
  for (int i = 1; i <= 20; ++i) {
    root->GetTransform().SetPosition({0.02f * static_cast<float>(i), 2.0f, 0.0f});
    Frames(1);
  }
  // Switched right after the last move, while the limbs still carry the velocity of that movement.
  switcher->SetRagdoll(true);
  Frames(1);
  for (GameObject* part : parts) {
    SCOPED_TRACE(part->Name());
    EXPECT_FALSE(BodyOf(*part).IsKinematic());
    EXPECT_NEAR(BodyOf(*part).Velocity().x, 1.2f, 0.15f) << "it keeps the speed it moved with";
  }
  float worst = 0.0f;
  for (int frame = 0; frame < 180; ++frame) {
    Frames(1);
    // Taken in every one of the 180 frames, so a joint that opens briefly on impact counts even if
    // it closes again.
    worst = std::max(worst, WorstJointGap());
  }
  EXPECT_LT(worst, 0.05f);
  EXPECT_LT(PositionOf(*parts[0]).y, 0.5f) << "it collapsed onto the floor";
  EXPECT_GT(PositionOf(*parts[0]).y, 0.0f);
  // The figure was at 20 * 0.02 = 0.4 when it was switched, so at least 0.2 of this was covered
  // while falling.
  EXPECT_GT(PositionOf(*parts[0]).x, 0.6f) << "and carried on sideways as it fell";
  for (GameObject* part : parts) EXPECT_GT(PositionOf(*part).y, 0.0f) << part->Name() << " stays above the floor";
}

TEST_F(PhysicsRagdollTest, SwitchedBackItStandsStillWhereItLies) {
  Floor();
  BuildRig();
  Frames(1);
  switcher->SetRagdoll(true);
  Frames(120);
  switcher->SetRagdoll(false);
  // The switch gets one frame to take effect before the positions are recorded. After that the
  // match is exact, so even a slight sinking or leftover speed would fail.
  Frames(1);
  std::vector<glm::vec3> lying;
  for (GameObject* part : parts) lying.push_back(PositionOf(*part));
  Frames(30);
  for (std::size_t i = 0; i < parts.size(); ++i) {
    EXPECT_TRUE(BodyOf(*parts[i]).IsKinematic());
    EXPECT_EQ(PositionOf(*parts[i]), lying[i]) << parts[i]->Name();
  }
}

}  // namespace
