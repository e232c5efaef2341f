#include "platform/rig.h"

#include "platform/game_object.h"

namespace engine {

void Rope::SetRestLength(float length) { _restLength = length < 0.0f ? 0.0f : length; }

void RopeCursor::ChangeLength(float length) {
  if (Rope* rope = GetComponent<Rope>()) rope->SetRestLength(length);
}

void RagdollSwitcher::SetRagdoll(bool ragdoll) {
  // Counted every time: a second hit switches again, and tests see it.
  _ragdoll = ragdoll;
  ++_switchCount;
}

}  // namespace engine
