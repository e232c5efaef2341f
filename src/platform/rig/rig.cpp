/*
 * Keeps one list of live components for each rig type and applies the setters that do more than
 * store a value. A component joins its list in OnCreate and leaves it in OnDestroy, and
 * RigRegistry hands those same lists out by reference, so a caller sees later changes.
 */
#include "platform/rig/rig.h"

#include <algorithm>

#include "platform/core/game_object.h"
#include "platform/physics/physics.h"

namespace engine {
namespace {

template <class T>
std::vector<T*>& Registry() {
  // A function-local static is built on first use, so registering works whatever order other
  // statics are initialised in.
  static std::vector<T*> entries;
  return entries;
}

template <class T>
void Register(T* component) {
  Registry<T>().push_back(component);
}

template <class T>
void Unregister(T* component) {
  // Keeps the order of the remaining entries but shifts them, so a loop over this list must not
  // destroy components of its type.
  std::erase(Registry<T>(), component);
}

}  // namespace

const std::vector<Rope*>& RigRegistry::Ropes() { return Registry<Rope>(); }
const std::vector<ParticleAttachment*>& RigRegistry::Attachments() { return Registry<ParticleAttachment>(); }
const std::vector<IKChain*>& RigRegistry::Chains() { return Registry<IKChain>(); }
const std::vector<RagdollSwitcher*>& RigRegistry::Ragdolls() { return Registry<RagdollSwitcher>(); }

void Rope::SetRestLength(float length) { _restLength = length < 0.0f ? 0.0f : length; }
void Rope::OnCreate() { Register(this); }
void Rope::OnDestroy() { Unregister(this); }

void RopeCursor::ChangeLength(float length) {
  if (Rope* rope = GetComponent<Rope>()) rope->SetRestLength(length);
}

RigidBody* ParticleAttachment::PulledBody() const {
  Transform* target = Target();
  if (target == nullptr) return nullptr;
  RigidBody* body = target->GetGameObject().GetComponentInParent<RigidBody>();
  // The search ends at the first body found: a kinematic one gives null even if a dynamic body
  // sits higher up.
  return body != nullptr && !body->IsKinematic() ? body : nullptr;
}
void ParticleAttachment::OnCreate() { Register(this); }
void ParticleAttachment::OnDestroy() { Unregister(this); }

void IKChain::OnCreate() { Register(this); }
void IKChain::OnDestroy() { Unregister(this); }

void RagdollSwitcher::SetRagdoll(bool ragdoll) {
  // Counted every time: a second hit switches again, and tests see it.
  _ragdoll = ragdoll;
  ++_switchCount;
  for (const auto& limb : _limbs)
    if (GameObject* object = limb.Get())
      if (auto* body = object->GetComponent<RigidBody>()) body->SetKinematic(!ragdoll);
}
void RagdollSwitcher::OnCreate() { Register(this); }
void RagdollSwitcher::OnDestroy() { Unregister(this); }

}  // namespace engine
