#pragma once
// The rig's IK step. It moves only transforms and needs no simulation, so it is the engine's,
// not a backend's: every physics backend owns one and runs it once per fixed step, after it has
// handed ragdoll limbs over to physics and before it reads the scene's bodies, so that a
// kinematic hand sweeps through that step to where its chain put it.
#include <cstdint>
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
  // as it is. Bone lengths are those of the first pose a chain is solved in. A chain found on
  // its target is left as it is, and not looked at again until it, its target, a transform
  // between them and their lowest common ancestor or the scene's hierarchy changes: an arm at
  // rest costs a step nothing, however the body that carries it moves.
  void SolveChains();

 private:
  struct ChainData {
    std::vector<float> lengths;
    std::vector<glm::vec3> joints;
    // Set while the chain rests on its target: what it was found there with.
    bool resting = false;
    std::uint64_t restingChain = 0;      // the chain's own revision
    std::uint64_t restingStructure = 0;  // the scene's hierarchy
    std::uint64_t restingRelative = 0;   // the local placements between it and its target
  };
  RigRecords<IKChain, ChainData> _chains;
};

}  // namespace engine
