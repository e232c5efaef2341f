#include "platform/rig/ik_solver.h"

#include "platform/core/game_object.h"
#include "platform/physics/physics.h"
#include "platform/rig/fabrik.h"

namespace engine {
namespace {

bool PhysicsOwns(const Transform& joint) {
  const auto* body = joint.GetGameObject().GetComponent<RigidBody>();
  return body != nullptr && !body->IsKinematic();
}

}  // namespace

void IKSolver::SolveChains() {
  _chains.BeginPass();
  for (IKChain* chain : RigRegistry::Chains()) {
    ChainData& state = _chains.Touch(*chain).data;
    if (!chain->IsActiveAndEnabled()) continue;
    Transform* target = chain->Target();
    const auto& joints = chain->Joints();
    if (target == nullptr || joints.size() < 2) continue;
    bool usable = true;
    for (const auto& joint : joints) usable = usable && joint.Get() != nullptr && !PhysicsOwns(*joint.Get());
    if (!usable) continue;
    state.joints.resize(joints.size());
    for (std::size_t i = 0; i < joints.size(); ++i) state.joints[i] = joints[i]->Position();
    if (state.lengths.size() + 1 != joints.size()) {
      // Bone lengths are the first pose's: measured again each step, rounding would creep.
      state.lengths.resize(joints.size() - 1);
      for (std::size_t i = 0; i + 1 < joints.size(); ++i) state.lengths[i] = glm::length(state.joints[i + 1] - state.joints[i]);
    }
    SolveFabrik(state.joints, state.lengths, target->Position(), chain->Tolerance(), chain->MaxIterations());
    // Each joint turns to point its bone along the solved one, then sits on its solved place.
    for (std::size_t i = 0; i < joints.size(); ++i) {
      Transform& t = *joints[i].Get();
      t.SetPosition(state.joints[i]);
      if (i + 1 < joints.size()) {
        const glm::vec3 now = joints[i + 1]->Position() - state.joints[i];
        const glm::vec3 wanted = state.joints[i + 1] - state.joints[i];
        if (glm::length(now) > 1e-6f && glm::length(wanted) > 1e-6f) {
          const glm::quat turn = RotationBetween(glm::normalize(now), glm::normalize(wanted));
          t.SetRotation(glm::normalize(turn * t.Rotation()));
        }
      }
    }
  }
  _chains.Sweep();
}

}  // namespace engine
