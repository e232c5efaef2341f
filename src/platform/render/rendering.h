#pragma once
// What the game sets on things that are drawn: materials on renderers, particle effects, and
// cameras. Drawing itself comes with the window; here each is state that tests can observe.
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "platform/core/component.h"

namespace engine {

struct Material {
  std::string name;
  glm::vec4 color{1.0f};
};
using MaterialPtr = std::shared_ptr<const Material>;

inline MaterialPtr MakeMaterial(std::string name, const glm::vec4& color) {
  return std::make_shared<const Material>(Material{std::move(name), color});
}

// A mesh's material slots; the first slot is the one that shows an object's colour.
class Renderer final : public Component {
 public:
  const std::vector<MaterialPtr>& Materials() const { return _materials; }
  void SetMaterials(std::vector<MaterialPtr> materials) { _materials = std::move(materials); }
  // The first slot (made when there is none).
  MaterialPtr GetMaterial() const { return _materials.empty() ? nullptr : _materials.front(); }
  void SetMaterial(MaterialPtr material);
  void SetMaterial(std::size_t slot, MaterialPtr material);

 private:
  std::vector<MaterialPtr> _materials;
};

// A particle effect. Play starts it (again, from the top, when it is running).
class ParticleSystem final : public Component {
 public:
  void Play();
  void Stop() { _playing = false; }
  bool IsPlaying() const;
  int PlayCount() const { return _playCount; }
  float Duration() const { return _duration; }
  void SetDuration(float seconds) { _duration = seconds; }

 private:
  float _duration = 1.0f;
  bool _playing = false;
  double _startedAt = 0.0;
  int _playCount = 0;
};

class Camera final : public Component {
 public:
  float FieldOfView() const { return _fieldOfView; }
  void SetFieldOfView(float degrees) { _fieldOfView = degrees; }

 private:
  float _fieldOfView = 60.0f;
};

// Shakes a virtual camera's placement by its amplitude gain. The shake is smooth noise over game
// time, drawn from the engine's random seed, so a replay with the same seed shakes the same; at
// gain 0 there is no offset at all.
class CameraNoise final : public Component {
 public:
  float AmplitudeGain() const { return _amplitudeGain; }
  void SetAmplitudeGain(float gain) { _amplitudeGain = gain; }
  float FrequencyGain() const { return _frequencyGain; }
  void SetFrequencyGain(float gain) { _frequencyGain = gain; }

  // The noise profile: offsets at gain 1, and how often the noise changes at frequency gain 1.
  float PositionAmplitude() const { return _positionAmplitude; }
  float RotationAmplitude() const { return _rotationAmplitude; }  // radians
  float Frequency() const { return _frequency; }                  // hertz
  void SetProfile(float positionAmplitude, float rotationAmplitude, float frequency);

  // The offsets at game time `time`, with the current gains.
  glm::vec3 PositionOffset(double time) const;
  glm::quat RotationOffset(double time) const;

 private:
  float _amplitudeGain = 0.0f;
  float _frequencyGain = 1.0f;
  float _positionAmplitude = 0.05f;
  float _rotationAmplitude = 0.01f;
  float _frequency = 8.0f;
};

// A camera placement that the main camera follows.
class VirtualCamera final : public Component {
 public:
  CameraNoise* GetNoise() const { return GetComponent<CameraNoise>(); }
  // Null when the object is being destroyed.
  CameraNoise* AddNoise();
  int Priority() const { return _priority; }
  void SetPriority(int priority) { _priority = priority; }
  // The placement with its noise's shake now; the plain placement without noise.
  glm::vec3 ShakenPosition() const;
  glm::quat ShakenRotation() const;

 private:
  int _priority = 10;
};

}  // namespace engine
