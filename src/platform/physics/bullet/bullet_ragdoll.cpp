// The ragdoll: limbs that stand kinematic and fall as dynamic bodies held together by hinge and
// cone-twist constraints, whose frames are taken from the pose the rig is first seen in.
#include <algorithm>

#include "platform/core/game_object.h"
#include "platform/physics/bullet/bullet_world.h"
#include "platform/rig/fabrik.h"

namespace engine::bullet {
namespace {

// Expresses a joint's world pose in the limb's own space. For an unrotated limb at (0, 2, 0) and a
// pivot at (0, 1.5, 0), the frame's origin is (0, -0.5, 0).
btTransform JointFrame(const Transform& limb, const glm::vec3& worldPivot, const glm::quat& worldBasis) {
  return Pose(limb.Position(), limb.Rotation()).inverse() * Pose(worldPivot, worldBasis);
}

}  // namespace

// The world holds a bare pointer to the constraint, so it is taken out there before being freed.
// The captured frames stay, which lets ConnectRagdolls build the joint again with the same rest
// pose.
void World::RemoveJoint(JointState& joint) {
  if (joint.constraint) dynamics->removeConstraint(joint.constraint.get());
  joint.constraint.reset();
  joint.parent = joint.child = nullptr;
}

// Gives null unless the limb's body is in the simulation now. Kinematic limbs are returned too, so
// the caller has to check for them.
Actor* World::LimbActorOf(GameObject* limb) {
  if (limb == nullptr) return nullptr;
  auto* body = limb->GetComponent<RigidBody>();
  if (body == nullptr) return nullptr;
  auto it = byKey.find(KeyOf(body->Id()));
  return it != byKey.end() && it->second->kind == Kind::Body && it->second->inWorld ? it->second : nullptr;
}

void World::PrepareRagdolls() {
  ragdolls.BeginPass();
  for (RagdollSwitcher* switcher : RigRegistry::Ragdolls()) {
    RagdollData& state = ragdolls.Touch(*switcher).data;
    const bool ragdoll = switcher->IsRagdoll() && switcher->IsActiveAndEnabled();
    // A limb's kinematic flag must be the opposite of IsRagdoll, so equal values mean it has to
    // change: a kinematic limb of a falling ragdoll (true == true) is set to false.
    for (const auto& limb : switcher->Limbs())
      if (GameObject* object = limb.Get())
        if (auto* body = object->GetComponent<RigidBody>(); body != nullptr && body->IsKinematic() == switcher->IsRagdoll())
          body->SetKinematic(!switcher->IsRagdoll());
    const auto& joints = switcher->Joints();
    state.joints.resize(joints.size());
    for (std::size_t i = 0; i < joints.size(); ++i) {
      JointState& joint = state.joints[i];
      GameObject* parent = joints[i].parent.Get();
      GameObject* child = joints[i].child.Get();
      // Captured once only, and tried again each pass until both limbs exist.
      if (!joint.captured && parent != nullptr && child != nullptr) {
        // The rest relation of the two limbs is the pose the rig is first seen in.
        const Transform& p = parent->GetTransform();
        const glm::vec3 worldPivot = p.TransformPoint(joints[i].pivot);
        // Bullet's hinge turns about its frame's Z and the cone-twist twists about X, so that axis
        // is rotated onto the joint's own. A hinge axis of (0, 2, 0) becomes (0, 1, 0) and Z is
        // turned onto Y; a near-zero axis keeps the reference.
        const glm::vec3 reference = joints[i].kind == RagdollJoint::Kind::Hinge ? glm::vec3(0, 0, 1) : glm::vec3(1, 0, 0);
        const glm::vec3 axis = glm::length(joints[i].axis) > 1e-6f ? glm::normalize(joints[i].axis) : reference;
        const glm::quat worldBasis = p.Rotation() * RotationBetween(reference, axis);
        // Both frames come from one world pose, so they coincide in the captured pose and the
        // constraint starts without error there.
        joint.frameParent = JointFrame(p, worldPivot, worldBasis);
        joint.frameChild = JointFrame(child->GetTransform(), worldPivot, worldBasis);
        joint.captured = true;
      }
      if (!ragdoll && joint.constraint) RemoveJoint(joint);
    }
  }
  // Constraints of switchers not touched in this pass must leave the world before their records
  // go.
  ragdolls.Sweep([this](auto& gone) {
    for (auto& joint : gone.data.joints) RemoveJoint(joint);
  });
}

// Needs the frames captured by PrepareRagdolls, and limbs whose actors are already dynamic. Joints
// that still link the same two actors are left alone.
void World::ConnectRagdolls() {
  for (auto& record : ragdolls) {
    RagdollSwitcher* switcher = record.component.Get();
    if (switcher == nullptr || !switcher->IsRagdoll() || !switcher->IsActiveAndEnabled()) continue;
    std::vector<JointState>& states = record.data.joints;
    const auto& joints = switcher->Joints();
    for (std::size_t i = 0; i < joints.size() && i < states.size(); ++i) {
      JointState& joint = states[i];
      Actor* parent = LimbActorOf(joints[i].parent.Get());
      Actor* child = LimbActorOf(joints[i].child.Get());
      const bool usable = joint.captured && parent != nullptr && child != nullptr && !parent->kinematic && !child->kinematic;
      // A limb may have come back as another actor, and the constraint refers to the old one's
      // body, so it is dropped and rebuilt below.
      if (joint.constraint && (!usable || joint.parent != parent || joint.child != child)) RemoveJoint(joint);
      if (!usable || joint.constraint) continue;
      btRigidBody& a = *parent->Rigid();
      btRigidBody& b = *child->Rigid();
      if (joints[i].kind == RagdollJoint::Kind::Hinge) {
        auto hinge = std::make_unique<btHingeConstraint>(a, b, joint.frameParent, joint.frameChild);
        hinge->setLimit(joints[i].lowLimit, joints[i].highLimit);
        joint.constraint = std::move(hinge);
      } else {
        auto cone = std::make_unique<btConeTwistConstraint>(a, b, joint.frameParent, joint.frameChild);
        // The same span for both swing axes makes the cone round.
        cone->setLimit(joints[i].swingSpan, joints[i].swingSpan, joints[i].twistSpan);
        joint.constraint = std::move(cone);
      }
      joint.parent = parent;
      joint.child = child;
      // The true turns off collisions between the two linked limbs, which would otherwise push
      // each other apart where they overlap at the joint.
      dynamics->addConstraint(joint.constraint.get(), true);
    }
  }
}

}  // namespace engine::bullet
