#include "platform/render/camera_framing.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/core/game_object.h"
#include "platform/core/scene.h"
#include "platform/render/rendering.h"

namespace engine {

std::optional<glm::vec3> FitCamera(const std::vector<glm::vec3>& points, const FramingLens& lens,
                                   const FramingMargins& margins, glm::vec2 slack) {
  if (points.empty() || !(lens.aspect > 0.0f) || !(lens.fieldOfView > 0.0f) || !(lens.fieldOfView < 180.0f))
    return std::nullopt;
  const float tanY = std::tan(glm::radians(lens.fieldOfView) * 0.5f);
  const float tanX = tanY * lens.aspect;
  // How far off the view axis a point may be, per unit of depth, at each side.
  const float kLeft = (1.0f - 2.0f * margins.left) * tanX;
  const float kRight = (1.0f - 2.0f * margins.right) * tanX;
  const float kBottom = (1.0f - 2.0f * margins.bottom) * tanY;
  const float kTop = (1.0f - 2.0f * margins.top) * tanY;
  if (kLeft + kRight <= 0.0f || kBottom + kTop <= 0.0f) return std::nullopt;

  const glm::vec3 right = lens.rotation * glm::vec3(1, 0, 0);
  const glm::vec3 up = lens.rotation * glm::vec3(0, 1, 0);
  const glm::vec3 forward = lens.rotation * glm::vec3(0, 0, 1);

  // In the camera's axes a point is (a, b, d) and the camera (x, y, z). The point is in view when
  //   a - kRight (d - z) <= x <= a + kLeft (d - z), and the same for b and y,
  // so each side bounds z, and the closest camera takes the smallest bound.
  constexpr float kInf = std::numeric_limits<float>::infinity();
  float xLow = -kInf, xHigh = kInf, yLow = -kInf, yHigh = kInf, nearest = kInf;
  for (const glm::vec3& p : points) {
    const float a = glm::dot(p, right), b = glm::dot(p, up), d = glm::dot(p, forward);
    xLow = std::max(xLow, a - kRight * d);
    xHigh = std::min(xHigh, a + kLeft * d);
    yLow = std::max(yLow, b - kTop * d);
    yHigh = std::min(yHigh, b + kBottom * d);
    nearest = std::min(nearest, d);
  }
  const float z = std::min({(xHigh - xLow) / (kLeft + kRight), (yHigh - yLow) / (kBottom + kTop),
                            nearest - std::max(lens.nearClip, 0.0f)});
  // At that z each side leaves a range for the camera: a single point on the side that binds.
  const float xMin = xLow + kRight * z, xMax = xHigh - kLeft * z;
  const float yMin = yLow + kTop * z, yMax = yHigh - kBottom * z;
  // The camera furthest right puts the points at the left, the highest puts them at the bottom.
  const glm::vec2 s = glm::clamp(slack, glm::vec2(0.0f), glm::vec2(1.0f));
  const float x = xMax + s.x * (xMin - xMax);
  const float y = yMax + s.y * (yMin - yMax);
  const glm::vec3 position = right * x + up * y + forward * z;
  if (!std::isfinite(position.x) || !std::isfinite(position.y) || !std::isfinite(position.z)) return std::nullopt;
  return position;
}

void AppendBoxCorners(const glm::mat4& model, std::vector<glm::vec3>& out) {
  for (int i = 0; i < 8; ++i) {
    const glm::vec4 corner((i & 1) ? 0.5f : -0.5f, (i & 2) ? 0.5f : -0.5f, (i & 4) ? 0.5f : -0.5f, 1.0f);
    out.push_back(glm::vec3(model * corner));
  }
}

void CameraFraming::OnCreate() { _home = GetTransform().Position(); }

void CameraFraming::SetTargets(const std::vector<glm::vec3>& points, const FramingMargins& margins, glm::vec2 slack) {
  if (points == _points && margins == _margins && slack == _slack) return;
  _points = points;
  _margins = margins;
  _slack = slack;
  _dirty = true;
}

void CameraFraming::ClearTargets() {
  if (_points.empty()) return;
  _points.clear();
  _dirty = true;
}

bool CameraFraming::Refit() {
  const Camera* camera = Camera::Main();
  FramingLens lens;
  lens.rotation = GetTransform().Rotation();
  lens.fieldOfView = camera != nullptr ? camera->FieldOfView() : 60.0f;
  lens.aspect = camera != nullptr ? camera->Aspect() : 1.0f;
  lens.nearClip = camera != nullptr ? camera->NearClip() : 0.0f;
  const bool lensChanged = !_hasFitted || lens.rotation != _fitted.rotation || lens.fieldOfView != _fitted.fieldOfView ||
                           lens.aspect != _fitted.aspect || lens.nearClip != _fitted.nearClip;
  if (!_dirty && !lensChanged) return false;
  _dirty = false;
  _fitted = lens;
  _hasFitted = true;
  const glm::vec3 before = GetTransform().Position();
  glm::vec3 target = _home;
  if (!_points.empty())
    if (const std::optional<glm::vec3> fitted = FitCamera(_points, lens, _margins, _slack)) target = *fitted;
  if (target == before) return false;
  GetTransform().SetPosition(target);
  return true;
}

}  // namespace engine
