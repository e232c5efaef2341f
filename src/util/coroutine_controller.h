#pragma once
// Runs a callback once after a delay in game time, as a routine on a scheduler object. There is
// no handle: a deferred action cannot be cancelled, so a callback that may outlive what it
// touches holds a Ref and checks it. The game makes the object when it starts (Prepare), so
// that a call made in play, such as a level's report, takes nothing from the heap.
#include <functional>

#include "platform/core/routine.h"
#include "util/singleton.h"

class CoroutineController final : public Singleton<CoroutineController> {
 public:
  // Makes the scheduler object now, with frames for the deferred calls of a level kept ready.
  static void Prepare() { Instance(); }
  // On the shared scheduler; a delay of 0 or less still runs on a later frame.
  static void DoAfterGivenTime(float time, std::function<void()> callback);
  // On this object: dropped if this object is destroyed or deactivated first.
  void DoAfterGivenTimeLocal(float time, std::function<void()> callback);
  // After this frame's delta time, read now.
  static void DoAfterFrame(std::function<void()> callback);
  // After the fixed physics step.
  static void DoAfterFixedUpdate(std::function<void()> callback);

 protected:
  void OnCreate() override;

 private:
  static engine::Routine ExecuteAfterTime(float time, std::function<void()> callback);
};
