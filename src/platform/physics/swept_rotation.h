#pragma once
// A rotation swept from one orientation to another across a fixed step's substeps: glm::slerp's
// numbers exactly (so that a sweep replays bit for bit as before), with the arc cosine and the
// sine of the whole turn taken once instead of at every substep, and each sine of a part of it
// once: at a quarter and three quarters of the way the two parts are the same two angles.
#include <cmath>

#include <glm/glm.hpp>
#include <glm/gtc/constants.hpp>
#include <glm/gtc/quaternion.hpp>

namespace engine {

class SweptRotation {
 public:
  SweptRotation() = default;
  SweptRotation(const glm::quat& from, const glm::quat& to) : _from(from), _to(to) {
    float cosTheta = glm::dot(from, to);
    // The short way round, as slerp takes it.
    if (cosTheta < 0.0f) {
      _to = -to;
      cosTheta = -cosTheta;
    }
    // Nearly the same: slerp mixes them, its sine would be next to nothing.
    _linear = cosTheta > 1.0f - glm::epsilon<float>();
    if (!_linear) {
      _angle = std::acos(cosTheta);
      _sinAngle = std::sin(_angle);
    }
  }

  // glm::slerp(from, to, fraction).
  glm::quat At(float fraction) const {
    if (_linear)
      return {glm::mix(_from.w, _to.w, fraction), glm::mix(_from.x, _to.x, fraction), glm::mix(_from.y, _to.y, fraction),
              glm::mix(_from.z, _to.z, fraction)};
    return (Sin((1.0f - fraction) * _angle) * _from + Sin(fraction * _angle) * _to) / _sinAngle;
  }

 private:
  float Sin(float angle) const {
    for (int i = 0; i < _known; ++i)
      if (_angles[i] == angle) return _sines[i];
    const float sine = std::sin(angle);
    const int slot = _known < kKnown ? _known++ : 0;
    _angles[slot] = angle;
    _sines[slot] = sine;
    return sine;
  }

  static constexpr int kKnown = 4;
  mutable float _angles[kKnown] = {};
  mutable float _sines[kKnown] = {};
  mutable int _known = 0;
  glm::quat _from{1.0f, 0.0f, 0.0f, 0.0f};
  glm::quat _to{1.0f, 0.0f, 0.0f, 0.0f};
  bool _linear = true;
  float _angle = 0.0f;
  float _sinAngle = 0.0f;
};

}  // namespace engine
