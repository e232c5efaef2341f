#include "level/camera_controller.h"

#include "platform/engine/engine.h"
#include "platform/core/log.h"

namespace {

constexpr float kShakeIntensity = 5.0f;
constexpr float kShakeDuration = 0.5f;

}  // namespace

void CameraController::CameraShake(engine::VirtualCamera& vCam) {
  engine::CameraNoise* noise = vCam.GetNoise();
  if (noise == nullptr) noise = vCam.AddNoise();
  if (noise == nullptr) {
    engine::Log::Error("Cannot shake the virtual camera '" + vCam.GetGameObject().Name() + "': it is being destroyed.");
    return;
  }
  engine::Engine::Current().Routines().Start(GetGameObject(), ShakeRoutine(noise, kShakeIntensity, kShakeDuration));
}

engine::Routine CameraController::ShakeRoutine(engine::Ref<engine::CameraNoise> noise, float intensity, float time) {
  float remaining = time;
  float current = intensity;
  while (remaining > 0.0f) {
    engine::CameraNoise* target = noise.Get();
    if (target == nullptr) co_return;
    target->SetAmplitudeGain(current);
    const float delta = engine::Time::DeltaTime();
    current -= intensity * delta / time;
    remaining -= delta;
    co_await engine::WaitForFrame{};
  }
  if (engine::CameraNoise* target = noise.Get()) target->SetAmplitudeGain(0.0f);
}
