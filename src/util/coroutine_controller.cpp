/*
 * The static calls all go through DoAfterGivenTime to the singleton, whose object carries the
 * routine that waits and then runs the callback.
 */
#include "util/coroutine_controller.h"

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
