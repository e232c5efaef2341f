#pragma once
// The main camera, and camera shakes through a virtual camera's noise.
#include "platform/render/rendering.h"
#include "platform/core/routine.h"
#include "util/singleton.h"

class CameraController final : public Singleton<CameraController> {
 public:
  engine::Ref<engine::Camera> MainCamera;

  // Half a second of shake, falling from full strength to none.
  void CameraShake(engine::VirtualCamera& vCam);

  template <class Visit>
  void Reflect(Visit&& visit) {
    visit("MainCamera", MainCamera);
  }

 private:
  engine::Routine ShakeRoutine(engine::Ref<engine::CameraNoise> noise, float intensity, float time);
};
