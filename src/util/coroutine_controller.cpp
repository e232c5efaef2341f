#include "util/coroutine_controller.h"

#include <optional>

namespace {

// Deferred calls waiting at once in a level: its report, a panel's steps, a tutorial's hints.
constexpr std::size_t kFramesKept = 4;

}  // namespace

void CoroutineController::OnCreate() {
  // Routines made and dropped unstarted: their frames go to the routines' cache, where the calls
  // made in play find them.
  std::optional<engine::Routine> frames[kFramesKept];
  for (auto& frame : frames) frame.emplace(ExecuteAfterTime(0.0f, {}));
}

// Both parameters are taken by value: the coroutine outlives the call that started it, and a
// reference could dangle once it suspends.
engine::Routine CoroutineController::ExecuteAfterTime(float time, std::function<void()> callback) {
  co_await engine::WaitForSeconds{time};
  if (callback) callback();
}

void CoroutineController::DoAfterGivenTime(float time, std::function<void()> callback) {
  Instance().DoAfterGivenTimeLocal(time, std::move(callback));
}

void CoroutineController::DoAfterGivenTimeLocal(float time, std::function<void()> callback) {
  engine::Engine::Current().Routines().Start(GetGameObject(), ExecuteAfterTime(time, std::move(callback)));
}

void CoroutineController::DoAfterFrame(std::function<void()> callback) {
  DoAfterGivenTime(engine::Time::DeltaTime(), std::move(callback));
}

void CoroutineController::DoAfterFixedUpdate(std::function<void()> callback) {
  DoAfterGivenTime(engine::Time::FixedDeltaTime(), std::move(callback));
}
