/*
 * Shakes a virtual camera and keeps the level in view. A shake runs as a routine that lowers the
 * noise gain frame by frame. Framing runs apart from it: each update looks for a level that is set
 * up, gathers its bounds only when the level changes, and hands them to the live camera's framing
 * with margins worked out afresh.
 */
#include "level/camera_controller.h"

#include "level/level_behaviour.h"
#include "level/level_framing.h"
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
  // The gain falls in a straight line: from 5 over 0.5 seconds, it is 2.5 after 0.25. A time of
  // zero skips the loop and with it the division.
  while (remaining > 0.0f) {
    // Looked up again after each wait, since the noise may be gone by then.
    engine::CameraNoise* target = noise.Get();
    if (target == nullptr) co_return;
    target->SetAmplitudeGain(current);
    const float delta = engine::Time::DeltaTime();
    current -= intensity * delta / time;
    remaining -= delta;
    co_await engine::WaitForFrame{};
  }
  // The loop can end with the last gain it wrote still above zero.
  if (engine::CameraNoise* target = noise.Get()) target->SetAmplitudeGain(0.0f);
}

engine::CameraFraming* CameraController::Framing() const {
  engine::VirtualCamera* live = engine::VirtualCamera::Live(GetGameObject().Scene());
  if (live == nullptr) return nullptr;
  if (auto* framing = live->GetComponent<engine::CameraFraming>()) return framing;
  return live->GetGameObject().AddComponent<engine::CameraFraming>();
}

void CameraController::FrameLevel() {
  engine::Scene& scene = GetGameObject().Scene();
  LevelBehaviour* level = scene.FindObjectOfType<LevelBehaviour>();
  // A level counts once it is set up: its board and its shown cups are known then.
  if (level != nullptr && level->CurrentLevelData() == nullptr) level = nullptr;
  if (level != _framedLevel.Get()) {
    _framedLevel = level;
    _levelPoints = level != nullptr ? GatherLevelBounds(*level).All() : std::vector<glm::vec3>{};
  }
  engine::CameraFraming* framing = Framing();
  if (framing == nullptr) return;
  // A destroyed level can leave its points behind: with its reference null and no level found, the
  // comparison above sees no change, so level is tested too.
  if (_levelPoints.empty() || level == nullptr)
    framing->ClearTargets();
  else
    framing->SetTargets(_levelPoints, LevelMargins(scene, *level), LevelSlack(*level));
  framing->Refit();
}
