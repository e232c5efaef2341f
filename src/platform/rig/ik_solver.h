#pragma once
// The rig's IK step. It moves only transforms and needs no simulation, so it is the engine's,
// not a backend's: every physics backend owns one and runs it once per fixed step, after it has
// handed ragdoll limbs over to physics and before it reads the scene's bodies, so that a
// kinematic hand sweeps through that step to where its chain put it.
#include <vector>

#include <glm/glm.hpp>

#include "platform/rig/rig.h"
#include "platform/rig/rig_records.h"

namespace engine {

class IKSolver {
 public:
  // Solves every active IK chain (FABRIK) towards its target, in creation order, and turns
  // each joint to point its bone along the solved one. A chain without a target, with fewer
  // than two joints, or with a joint that is gone or moved by physics (a dynamic body) is left
  // as it is. Bone lengths are those of the first pose a chain is solved in.
  void SolveChains();

 private:
  struct ChainData {
    std::vector<float> lengths;
    std::vector<glm::vec3> joints;
  };
  RigRecords<IKChain, ChainData> _chains;
};

}  // namespace engine
