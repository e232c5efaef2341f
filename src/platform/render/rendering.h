#pragma once
// What the game sets on things that are drawn: materials and meshes on renderers, particle
// effects, and cameras. Each is state that tests can observe; a renderer backend draws it.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "platform/core/component.h"
#include "platform/physics/physics.h"

namespace engine {

class Scene;

struct Material {
  std::string name;
  glm::vec4 color{1.0f};
};
using MaterialPtr = std::shared_ptr<const Material>;

inline MaterialPtr MakeMaterial(std::string name, const glm::vec4& color) {
  return std::make_shared<const Material>(Material{std::move(name), color});
}

// The shape a renderer draws. Auto follows the collider on the renderer's own object (each part
// of a compound as its own primitive). The others are primitives made in code, fitted to `size`
// (the full extents along local x, y, z) around `center`: a sphere takes size.x as its diameter;
// a capsule, a cylinder and a cup stand along `axis` with size.x as their diameter.
enum class MeshKind { Auto, Box, Sphere, Capsule, Cylinder, Cup };

struct MeshShape {
  MeshKind kind = MeshKind::Auto;
  glm::vec3 size{1.0f};
  glm::vec3 center{0.0f};
  int axis = 1;  // 0 x, 1 y, 2 z
  // A cup's wall and floor thickness, as a fraction of its diameter.
  float wall = 0.06f;
};

// A mesh and its material slots; the first slot is the one that shows an object's colour.
class Renderer final : public Component {
 public:
  const MeshShape& Mesh() const { return _mesh; }
  void SetMesh(const MeshShape& mesh) { _mesh = mesh; }
  bool Enabled() const { return _enabled; }
  void SetEnabled(bool enabled) { _enabled = enabled; }

  const std::vector<MaterialPtr>& Materials() const { return _materials; }
  void SetMaterials(std::vector<MaterialPtr> materials) { _materials = std::move(materials); }
  // The first slot (made when there is none).
  MaterialPtr GetMaterial() const { return _materials.empty() ? nullptr : _materials.front(); }
  void SetMaterial(MaterialPtr material);
  void SetMaterial(std::size_t slot, MaterialPtr material);

 private:
  std::vector<MaterialPtr> _materials;
  MeshShape _mesh;
  bool _enabled = true;
};

// A particle effect. Play starts it (again, from the top, when it is running).
class ParticleSystem final : public Component {
 public:
  void Play();
  void Stop() { _playing = false; }
  bool IsPlaying() const;
  int PlayCount() const { return _playCount; }
  // Game time of the last Play.
  double StartedAt() const { return _startedAt; }
  float Duration() const { return _duration; }
  void SetDuration(float seconds) { _duration = seconds; }

  // How a burst looks. Unset (0) takes the scene's particle count and size; a colour with alpha 0
  // takes the colour of the renderer the system sits under.
  int Count() const { return _count; }
  void SetCount(int count) { _count = count > 0 ? count : 0; }
  float Size() const { return _size; }
  void SetSize(float size) { _size = size > 0.0f ? size : 0.0f; }
  // How fast the particles fly out, 1 the scene's own.
  float Speed() const { return _speed; }
  void SetSpeed(float speed) { _speed = speed > 0.0f ? speed : 0.0f; }
  const glm::vec4& Color() const { return _color; }
  void SetColor(const glm::vec4& color) { _color = color; }

 private:
  float _duration = 1.0f;
  int _count = 0;
  float _size = 0.0f;
  float _speed = 1.0f;
  glm::vec4 _color{0.0f};
  bool _playing = false;
  double _startedAt = 0.0;
  int _playCount = 0;
};

struct Billboard;

// A short trail fading behind a moving object: the places it passed in the last `Lifetime` seconds,
// drawn as dots that shrink and fade toward the tail. It starts afresh when its object is
// switched on, handed out again by the pool, or jumps (a placement, not a flight).
class TrailRenderer final : public Component {
 public:
  static constexpr std::size_t kCapacity = 24;
  static constexpr int kMaxDots = 48;
  // A move longer than this between two frames is a jump.
  static constexpr float kJumpDistance = 2.0f;

  float Lifetime() const { return _time; }
  void SetLifetime(float seconds) { _time = seconds > 0.0f ? seconds : 0.0f; }
  // The dots' size at the head, in world units.
  float Width() const { return _width; }
  void SetWidth(float width) { _width = width > 0.0f ? width : 0.0f; }
  // Alpha 0 takes the colour of the renderer on its object (or above it).
  const glm::vec4& Color() const { return _color; }
  void SetColor(const glm::vec4& color) { _color = color; }

  void Clear() { _count = 0; }
  // The places kept, newest first, with the game time each was passed.
  std::size_t PointCount() const { return _count; }

  // The trail's dots now, from the object's place back: `tint` is the colour its Color leaves open.
  void AppendBillboards(double now, const glm::vec4& tint, std::vector<Billboard>& out) const;

 protected:
  void OnCreate() override { Clear(); }
  void OnEnable() override { Clear(); }
  void OnUpdate() override;
  void OnPoolReuse(const PoolRemap& remap) override;

 private:
  struct Point {
    glm::vec3 position{0.0f};
    double time = 0.0;
  };
  const Point& At(std::size_t age) const { return _points[(_head + kCapacity - age) % kCapacity]; }

  float _time = 0.25f;
  float _width = 0.2f;
  glm::vec4 _color{0.0f};
  std::array<Point, kCapacity> _points{};
  std::size_t _head = 0;
  std::size_t _count = 0;
};

// The camera the scene is seen through. It looks along its forward (+z) with its right (+x) on
// the right of the screen and its up (+y) at the top, as the content is authored.
//
// Screen points are in pixels with the origin at the bottom left, on a screen of
// Screen::Width() by Screen::Height().
class Camera final : public Component {
 public:
  // Vertical, in degrees.
  float FieldOfView() const { return _fieldOfView; }
  void SetFieldOfView(float degrees) { _fieldOfView = degrees; }
  // Width over height of the picture; unset (0) follows the screen.
  float Aspect() const;
  void SetAspect(float aspect) { _aspect = aspect > 0.0f ? aspect : 0.0f; }
  float NearClip() const { return _near; }
  float FarClip() const { return _far; }
  // The far plane stays beyond the near one.
  void SetClipPlanes(float nearClip, float farClip);

  // Where it looks from: the active virtual camera of the highest priority (the first of equals),
  // with its noise's shake; its own transform when no virtual camera is active.
  glm::vec3 ViewPosition() const;
  glm::quat ViewRotation() const;

  // World to view space (x right, y up, looking down -z) and view to clip space (depth -1 to 1).
  glm::mat4 ViewMatrix() const;
  glm::mat4 ProjectionMatrix() const;

  // The ray from the near plane through a screen point, direction of unit length.
  Ray ScreenPointToRay(const glm::vec2& screenPoint) const;
  // x and y in screen pixels, z the distance in front of the camera; none behind it.
  std::optional<glm::vec3> WorldToScreenPoint(const glm::vec3& world) const;

  // The camera that draws the scene: the first active one in creation order.
  static Camera* Main();

 private:
  float _fieldOfView = 60.0f;
  float _aspect = 0.0f;
  float _near = 0.1f;
  float _far = 100.0f;
};

// Casts screen presses from the main camera; the engine installs it.
class MainCameraRaycaster final : public PointerRaycaster {
 public:
  std::optional<Ray> ScreenPointToRay(const glm::vec2& screenPosition) const override;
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
  void SetPriority(int priority);
  // The placement with its noise's shake now; the plain placement without noise.
  glm::vec3 ShakenPosition() const;
  glm::quat ShakenRotation() const;

  // The one the main camera follows: the highest priority (the first of equals); none when no
  // virtual camera is active.
  static VirtualCamera* Live(const Scene& scene);
  // How many times Live has looked through a scene for it, on this thread.
  static std::uint64_t Searches();

 private:
  int _priority = 10;
};

}  // namespace engine
