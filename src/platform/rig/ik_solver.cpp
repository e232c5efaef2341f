#include "platform/rig/ik_solver.h"

#include "platform/core/game_object.h"
#include "platform/core/scene.h"
#include "platform/physics/physics.h"
#include "platform/rig/fabrik.h"

namespace engine {
namespace {

bool PhysicsOwns(const Transform& joint) {
  const auto* body = joint.GetGameObject().GetComponent<RigidBody>();
  return body != nullptr && !body->IsKinematic();
}

// What the chain's placement against its target is made of: the local placements from each joint
// and the target up to the lowest transform above them all (the whole way up when there is none).
// Within one hierarchy revisions only grow, so while the sum stays, so do they all.
std::uint64_t RelativeRevision(const std::vector<Ref<Transform>>& joints, const Transform& target) {
  const Transform* common = &target;
  for (; common != nullptr; common = common->Parent()) {
    bool above = true;
    for (const auto& joint : joints) above = above && joint.Get()->IsChildOf(*common);
    if (above) break;
  }
  std::uint64_t sum = target.LocalRevisionsUpTo(common);
  for (const auto& joint : joints) sum += joint.Get()->LocalRevisionsUpTo(common);
  return sum;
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
    if (!usable) {
      state.resting = false;
      continue;
    }
    // The sum below is taken along the paths of this hierarchy; another one is solved afresh.
    const std::uint64_t structure = chain->GetGameObject().Scene().StructureRevision();
    const std::uint64_t relative = RelativeRevision(joints, *target);
    if (state.resting && state.restingChain == chain->Revision() && state.restingStructure == structure &&
        state.restingRelative == relative)
      continue;
    state.resting = false;
    state.joints.resize(joints.size());
    for (std::size_t i = 0; i < joints.size(); ++i) state.joints[i] = joints[i]->Position();
    if (state.lengths.size() + 1 != joints.size()) {
      // Bone lengths are the first pose's: measured again each step, rounding would creep.
      state.lengths.resize(joints.size() - 1);
      for (std::size_t i = 0; i + 1 < joints.size(); ++i) state.lengths[i] = glm::length(state.joints[i + 1] - state.joints[i]);
    }
    const FabrikResult solved = SolveFabrik(state.joints, state.lengths, target->Position(), chain->Tolerance(), chain->MaxIterations());
    // Already on its target: the chain stays as it is. Written back through its parents, its
    // joints would only gather rounding, step after step, and cost what a resting arm should not.
    if (solved.reachable && solved.iterations == 0) {
      state.resting = true;
      state.restingChain = chain->Revision();
      state.restingStructure = structure;
      state.restingRelative = relative;
      continue;
    }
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
