#pragma once
// The main camera, camera shakes through a virtual camera's noise, and the framing that keeps
// the level in play in view on any screen.
#include "platform/render/camera_framing.h"
#include "platform/render/rendering.h"
#include "platform/core/routine.h"
#include "util/singleton.h"

class LevelBehaviour;

class CameraController final : public Singleton<CameraController> {
 public:
  engine::Ref<engine::Camera> MainCamera;

  // Half a second of shake, falling from full strength to none.
  void CameraShake(engine::VirtualCamera& vCam);

  // Fits the live virtual camera to the level in play (its bounds, read when a level comes, and
  // the margins for the screen now); with no level it stands where it was authored. Runs every
  // frame; call it to frame at once (after a resize, say).
  void FrameLevel();
  // The framing on the live virtual camera, made on first use; none without a virtual camera.
  engine::CameraFraming* Framing() const;

  template <class Visit>
  void Reflect(Visit&& visit) {
    visit("MainCamera", MainCamera);
  }

 protected:
  void OnUpdate() override { FrameLevel(); }

 private:
  engine::Routine ShakeRoutine(engine::Ref<engine::CameraNoise> noise, float intensity, float time);

  engine::Ref<LevelBehaviour> _framedLevel;
  std::vector<glm::vec3> _levelPoints;
};
