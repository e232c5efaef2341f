#pragma once
// Fits a camera of fixed view direction and field of view to a set of world points: where it
// stands so that all of them are in view, inside margins, as close as it can be.
#include <optional>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "platform/core/component.h"

namespace engine {

// Room kept free at each side of the picture, as fractions of its width (left, right) and its
// height (bottom, top).
struct FramingMargins {
  float left = 0.0f;
  float right = 0.0f;
  float bottom = 0.0f;
  float top = 0.0f;
  bool operator==(const FramingMargins&) const = default;
};

struct FramingLens {
  glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};  // looks along its +z, as Camera does
  float fieldOfView = 60.0f;                    // vertical, degrees
  float aspect = 1.0f;                          // width over height
  float nearClip = 0.0f;                        // every point at least this far in front
};

// The camera position. One side of the picture binds (the width on a tall screen, the height on
// a wide one); along the other the points have room to spare, and `slack` puts them in it: 0
// against the left or bottom margin, 1 against the right or top one. None when there are no
// points or the margins leave no picture.
std::optional<glm::vec3> FitCamera(const std::vector<glm::vec3>& points, const FramingLens& lens,
                                   const FramingMargins& margins, glm::vec2 slack = glm::vec2(0.5f));

// The eight corners of a box given by its centre, half extents and placement.
void AppendBoxCorners(const glm::mat4& model, std::vector<glm::vec3>& out);

// Keeps its object (a virtual camera, or a camera) placed by FitCamera on the points it is
// given, with the object's own rotation and the main camera's field of view and aspect; fits
// again when any of them changes (a resize, a phone turned). Without points the object goes back
// to where it stood when the framing was added.
class CameraFraming final : public Component {
 public:
  // Copies the points only when they differ from the ones it holds: cheap to call every frame.
  void SetTargets(const std::vector<glm::vec3>& points, const FramingMargins& margins, glm::vec2 slack);
  void ClearTargets();
  const std::vector<glm::vec3>& Targets() const { return _points; }
  const FramingMargins& Margins() const { return _margins; }
  // Fits now if anything changed since the last fit; true when the object moved.
  bool Refit();
  glm::vec3 HomePosition() const { return _home; }

 protected:
  void OnCreate() override;
  void OnUpdate() override { Refit(); }

 private:
  std::vector<glm::vec3> _points;
  FramingMargins _margins;
  glm::vec2 _slack{0.5f};
  glm::vec3 _home{0.0f};
  bool _dirty = true;
  FramingLens _fitted;
  bool _hasFitted = false;
};

}  // namespace engine
