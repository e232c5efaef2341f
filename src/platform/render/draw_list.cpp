/*
 * Turns a scene at one moment into a flat list of coloured unit meshes and camera-facing dots.
 * CollectDrawList finds the camera first, then sends enabled renderers through AddRenderer, where
 * an Emitter breaks a rope, chain, mesh or collider into primitives. Unit meshes are one across
 * and centred on their origin, so a model matrix scales by full sizes first, then turns, then
 * moves. Particles keep no state between pictures: AddParticles works them out anew from the time
 * and a seed. The Append functions go through the same AddRenderer, so with equal settings they
 * give the same items.
 */
#include "platform/render/draw_list.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <variant>

#include <glm/gtc/matrix_transform.hpp>

#include "platform/core/game_object.h"
#include "platform/core/scene.h"
#include "platform/physics/physics.h"
#include "platform/render/camera_framing.h"
#include "platform/render/rendering.h"
#include "platform/rig/rig.h"
#include "platform/ui/ui_widgets.h"

namespace engine {
namespace {

glm::mat4 Scale(const glm::vec3& s) { return glm::scale(glm::mat4(1.0f), s); }
glm::mat4 Translate(const glm::vec3& t) { return glm::translate(glm::mat4(1.0f), t); }

// Turns the unit meshes' y axis onto local axis 0 (x), 1 (y) or 2 (z).
glm::mat4 AxisTurn(int axis) {
  if (axis == 0) return glm::rotate(glm::mat4(1.0f), -glm::half_pi<float>(), glm::vec3(0, 0, 1));
  if (axis == 2) return glm::rotate(glm::mat4(1.0f), glm::half_pi<float>(), glm::vec3(1, 0, 0));
  return glm::mat4(1.0f);
}

glm::vec3 AxisVector(int axis) {
  glm::vec3 v(0.0f);
  v[std::clamp(axis, 0, 2)] = 1.0f;
  return v;
}

// Writes straight into the caller's vector, so it must not outlive it. One colour goes on
// everything it adds.
class Emitter {
 public:
  Emitter(std::vector<DrawItem>& items, const glm::vec4& color) : _items(items), _color(color) {}

  // Wall and floor are part of the mesh key, not of the model; shapes other than cups leave them
  // at 0.
  void Add(Primitive primitive, const glm::mat4& model, float wall = 0.0f, float floor = 0.0f) {
    _items.push_back(DrawItem{MeshKey{primitive, wall, floor}, model, _color});
  }

  void Capsule(const glm::mat4& base, const glm::vec3& center, float radius, float height, int axis) {
    // The height includes both round ends: radius 0.5 and height 2 give a cylinder of 1 and balls
    // centred 0.5 either side, reaching 1 each way. At a height of 2 radii or less the cylinder is
    // left out and both balls sit on the centre.
    const float body = std::max(height - 2.0f * radius, 0.0f);
    const glm::vec3 along = AxisVector(axis) * (body * 0.5f);
    if (body > 0.0f)
      Add(Primitive::Cylinder, base * Translate(center) * AxisTurn(axis) * Scale({2 * radius, body, 2 * radius}));
    Add(Primitive::Sphere, base * Translate(center + along) * Scale(glm::vec3(2 * radius)));
    Add(Primitive::Sphere, base * Translate(center - along) * Scale(glm::vec3(2 * radius)));
  }

  // A round bar from a to b in world space, with a rounded end at b (and at a when asked).
  void Limb(const glm::vec3& a, const glm::vec3& b, float radius, bool roundStart) {
    const glm::vec3 d = b - a;
    const float length = glm::length(d);
    if (roundStart) Add(Primitive::Sphere, Translate(a) * Scale(glm::vec3(2 * radius)));
    Add(Primitive::Sphere, Translate(b) * Scale(glm::vec3(2 * radius)));
    // The balls are already added, so two points that coincide still draw a dot; going on would
    // divide by a length of zero.
    if (length < 1e-5f) return;
    const glm::vec3 y = d / length;
    // Any frame with y along the bar: the cylinder is round.
    const glm::vec3 helper = std::abs(y.y) < 0.9f ? glm::vec3(0, 1, 0) : glm::vec3(1, 0, 0);
    // The helper switches to x once the bar is within about 26 degrees of vertical; a helper
    // parallel to the bar would make the cross product zero and the normalize NaN.
    const glm::vec3 x = glm::normalize(glm::cross(helper, y));
    const glm::vec3 z = glm::cross(x, y);
    const glm::mat4 frame(glm::vec4(x, 0), glm::vec4(y, 0), glm::vec4(z, 0), glm::vec4((a + b) * 0.5f, 1));
    Add(Primitive::Cylinder, frame * Scale({2 * radius, length, 2 * radius}));
  }

  void Shape(const glm::mat4& base, const SphereShape& s) {
    Add(Primitive::Sphere, base * Translate(s.center) * Scale(glm::vec3(2 * s.radius)));
  }
  void Shape(const glm::mat4& base, const BoxShape& s) {
    Add(Primitive::Box, base * Translate(s.center) * Scale(2.0f * s.halfExtents));
  }
  void Shape(const glm::mat4& base, const CapsuleShape& s) { Capsule(base, s.center, s.radius, s.height, s.axis); }
  // Each child's placement is applied before its shape's own centre, so that centre is read in the
  // child's turned frame.
  void Shape(const glm::mat4& base, const CompoundShape& s) {
    for (const CompoundChild& child : s.children) {
      const glm::mat4 placed = base * Translate(child.position) * glm::mat4_cast(child.rotation);
      std::visit([&](const auto& part) { Shape(placed, part); }, child.shape);
    }
  }

  void Mesh(const glm::mat4& base, const MeshShape& m) {
    const int axis = std::clamp(m.axis, 0, 2);
    const float height = m.size[axis];
    // Round kinds take their diameter from one cross axis only: with size (2, 1, 3) along y the
    // height is 1, the diameter 2, and the 3 goes unused.
    const float diameter = m.size[axis == 0 ? 1 : 0];
    const glm::mat4 upright = base * Translate(m.center) * AxisTurn(axis);
    switch (m.kind) {
      // Emits nothing: AddRenderer handles Auto itself, by drawing the collider's shape.
      case MeshKind::Auto: break;
      case MeshKind::Box: Add(Primitive::Box, base * Translate(m.center) * Scale(m.size)); break;
      case MeshKind::Sphere: Add(Primitive::Sphere, base * Translate(m.center) * Scale(glm::vec3(m.size.x))); break;
      case MeshKind::Capsule: Capsule(base, m.center, diameter * 0.5f, height, axis); break;
      case MeshKind::Cylinder: Add(Primitive::Cylinder, upright * Scale({diameter, height, diameter})); break;
      // The wall is a fraction of the diameter, the floor one of the height. With wall 0.1,
      // diameter 2 and height 4 the floor is 0.05, and both come out 0.2 thick.
      case MeshKind::Cup: {
        // The floor as thick as the wall, whatever the cup's proportions.
        const float floor = height > 0.0f ? m.wall * diameter / height : m.wall;
        Add(Primitive::Cup, upright * Scale({diameter, height, diameter}), Quantize(m.wall), Quantize(floor));
        break;
      }
    }
  }

 private:
  // Cup meshes are made per thickness: near-equal ones share a mesh.
  static float Quantize(float v) { return std::round(v * 1000.0f) / 1000.0f; }

  std::vector<DrawItem>& _items;
  glm::vec4 _color;
};

glm::vec4 ColorOf(const Renderer& renderer, const SceneSettings& settings) {
  const MaterialPtr material = renderer.GetMaterial();
  return material != nullptr ? material->color : settings.fallbackColor;
}

// The first match wins: rope, then IK chain, then an explicit mesh, then the collider. A rope or
// chain is drawn from world positions and hides any mesh set on the same renderer.
void AddRenderer(const Renderer& renderer, const SceneSettings& settings, std::vector<DrawItem>& items) {
  const GameObject& object = renderer.GetGameObject();
  Emitter emit(items, ColorOf(renderer, settings));
  if (const Rope* rope = object.GetComponent<Rope>()) {
    const std::vector<glm::vec3>& particles = rope->Particles();
    for (std::size_t i = 1; i < particles.size(); ++i)
      emit.Limb(particles[i - 1], particles[i], settings.ropeRadius, i == 1);
    return;
  }
  if (const IKChain* chain = object.GetComponent<IKChain>()) {
    const auto& joints = chain->Joints();
    for (std::size_t i = 1; i < joints.size(); ++i) {
      const Transform* a = joints[i - 1].Get();
      const Transform* b = joints[i].Get();
      // A missing joint drops the links that touch it; the rest of the chain is still drawn.
      if (a != nullptr && b != nullptr) emit.Limb(a->Position(), b->Position(), settings.limbRadius, i == 1);
    }
    return;
  }
  const glm::mat4& base = object.GetTransform().LocalToWorld();
  if (renderer.Mesh().kind != MeshKind::Auto) {
    emit.Mesh(base, renderer.Mesh());
    return;
  }
  if (const Collider* collider = object.GetComponent<Collider>())
    std::visit([&](const auto& shape) { emit.Shape(base, shape); }, collider->Shape());
}

// The SplitMix64 step: neighbouring seeds, such as those of particles i and i + 1, come out
// unrelated. Unsigned overflow wraps and is part of the mixing.
std::uint64_t Mix(std::uint64_t x) {
  x += 0x9e3779b97f4a7c15ull;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
  return x ^ (x >> 31);
}

// Four numbers in [0, 1) for a particle: the same every frame, so its path is smooth.
glm::vec4 Draws(std::uint64_t seed) {
  // Each hash gives two numbers, from its top 24 bits and the 24 below them. A float holds 24 bits
  // exactly, so the largest result stays just under 1 instead of rounding up to it.
  const std::uint64_t a = Mix(seed);
  const std::uint64_t b = Mix(a);
  const auto unit = [](std::uint64_t v) { return static_cast<float>(v >> 40) / static_cast<float>(1u << 24); };
  return {unit(a), unit(a << 24), unit(b), unit(b << 24)};
}

const glm::vec4 kConfetti[] = {{0.1f, 0.3f, 1.0f, 1.0f}, {0.1f, 0.8f, 0.2f, 1.0f}, {1.0f, 0.5f, 0.0f, 1.0f},
                               {0.6f, 0.2f, 0.8f, 1.0f}, {0.9f, 0.1f, 0.1f, 1.0f}, {1.0f, 0.9f, 0.1f, 1.0f}};

void AddParticles(const ParticleSystem& system, std::uint64_t ordinal, const Camera* camera,
                  const SceneSettings& settings, double time, std::vector<Billboard>& out) {
  // The lower bound keeps the age division below from dividing by zero.
  const float life = std::max(system.Duration(), 1e-3f);
  const float elapsed = static_cast<float>(time - system.StartedAt());
  if (elapsed < 0.0f || elapsed >= life) return;
  // The ordinal sets systems apart within a picture, and the play count gives a replay a new
  // pattern.
  const std::uint64_t seed = Mix(ordinal * std::uint64_t{0x100000001b3} + static_cast<std::uint64_t>(system.PlayCount()));
  const GameObject& object = system.GetGameObject();
  // On the UI (the confetti of a result), the burst rains down in front of the camera.
  const bool onScreen = object.GetComponentInParent<Canvas>() != nullptr;
  if (onScreen && camera == nullptr) return;
  const Renderer* tint = object.GetComponentInParent<Renderer>();
  // The system's own colour counts only when its alpha is above 0; otherwise the nearest
  // renderer's colour is used, then white.
  const glm::vec4 base = system.Color().a > 0.0f ? system.Color()
                         : tint != nullptr        ? ColorOf(*tint, settings)
                                                  : glm::vec4(1.0f);
  const glm::vec4 glow = glm::mix(base, glm::vec4(1.0f), 0.35f);
  const int count = system.Count() > 0 ? system.Count() : settings.particlesPerSystem;
  const float size = system.Size() > 0.0f ? system.Size() : settings.particleSize;
  for (int i = 0; i < count; ++i) {
    const glm::vec4 r = Draws(seed + static_cast<std::uint64_t>(i));
    // Starts are spread over the first quarter of the life: with a life of 2 s, a draw of 0.5
    // starts 0.25 s in. Since t stays below the life, age stays below 1 and no alpha goes
    // negative.
    const float t = elapsed - r.w * 0.25f * life;
    if (t < 0.0f) continue;
    const float age = t / life;
    Billboard b;
    if (onScreen) {
      const glm::quat rotation = camera->ViewRotation();
      const float distance = 4.0f;
      const float halfHeight = distance * std::tan(glm::radians(camera->FieldOfView()) * 0.5f);
      const float halfWidth = halfHeight * camera->Aspect();
      // Starts 5 to 25 percent of a half height above the top edge of the view, on a plane 4 units
      // ahead, so pieces fall into the picture.
      const glm::vec3 start((r.x * 2.0f - 1.0f) * halfWidth, halfHeight * (1.05f + 0.2f * r.y), distance);
      const glm::vec3 drift((r.y - 0.5f) * 0.8f + 0.15f * std::sin(6.0f * t + 7.0f * r.z), -(0.8f + r.z) * t, 0.0f);
      // The drift's y already holds one t, so this product falls with t squared for 3 s and
      // linearly after that; the cap also stops the sideways spread from growing.
      b.position = camera->ViewPosition() + rotation * (start + drift * std::min(t, 3.0f) - glm::vec3(0, 1.2f * t * t, 0));
      b.size = size * (0.8f + 0.5f * r.z);
      b.color = kConfetti[static_cast<std::size_t>(r.x * 6.0f) % 6];
      // Opaque until 0.8 of the life, then a straight fade that meets it without a jump: 1 at 0.8,
      // 0.5 at 0.9.
      b.color.a = age < 0.8f ? 1.0f : (1.0f - age) * 5.0f;
    } else {
      // The upward part is at least 1 and each sideways part at most 0.7, so a spark leaves less
      // than 45 degrees from vertical and the vector is never zero.
      const glm::vec3 direction = glm::normalize(glm::vec3((r.x - 0.5f) * 1.4f, 1.0f + r.y, (r.z - 0.5f) * 1.4f));
      const float speed = (1.2f + 1.8f * r.y) * system.Speed();
      b.position = object.GetTransform().Position() + direction * speed * t + glm::vec3(0, -2.5f * t * t, 0);
      b.size = size * (1.0f - 0.6f * age);
      b.color = glow;
      b.color.a = 1.0f - age;
    }
    out.push_back(b);
  }
}

}  // namespace

void CollectDrawList(const Scene& scene, const SceneSettings& settings, double time, DrawList& out) {
  out.items.clear();
  out.billboards.clear();
  out.shadowFocus.clear();
  const Camera* camera = scene.FindObjectOfType<Camera>();
  out.hasCamera = camera != nullptr;
  // The lists are already empty here, but view, projection and eye keep their earlier values, so
  // check hasCamera before using them.
  if (camera == nullptr) return;
  const VirtualCamera* live = VirtualCamera::Live(scene);
  const CameraFraming* framing = live != nullptr ? live->GetComponent<CameraFraming>() : nullptr;
  // The live virtual camera's framing comes first; the camera's own is only the fallback.
  if (framing == nullptr) framing = camera->GetComponent<CameraFraming>();
  if (framing != nullptr) out.shadowFocus = framing->Targets();
  out.view = camera->ViewMatrix();
  out.projection = camera->ProjectionMatrix();
  out.eye = camera->ViewPosition();
  for (const Renderer* renderer : scene.FindObjectsOfType<Renderer>())
    if (renderer->Enabled()) AddRenderer(*renderer, settings, out.items);
  std::uint64_t ordinal = 0;
  for (const ParticleSystem* system : scene.FindObjectsOfType<ParticleSystem>()) {
    if (system->IsPlaying()) AddParticles(*system, ordinal, camera, settings, time, out.billboards);
    // Stopped systems count too, so a burst keeps its seed, and its particles their paths, when a
    // system before it starts or stops.
    ++ordinal;
  }
  scene.ForEachObjectOfType<TrailRenderer>([&](const TrailRenderer& trail) {
    const Renderer* tint = trail.GetGameObject().GetComponentInParent<Renderer>();
    trail.AppendBillboards(time, tint != nullptr ? ColorOf(*tint, settings) : glm::vec4(1.0f), out.billboards);
  });
}

// Does not check whether the renderer is enabled or its object active; that is left to the caller.
void AppendDrawItem(const Renderer& renderer, std::vector<DrawItem>& out, const SceneSettings& settings) {
  AddRenderer(renderer, settings, out);
}

void AppendDrawItems(const GameObject& root, std::vector<DrawItem>& out, const SceneSettings& settings) {
  if (!root.ActiveInHierarchy()) return;
  // Kept between calls, so that a look at the scene allocates nothing once warm.
  static thread_local std::vector<Renderer*> renderers;
  root.GetComponentsInChildren(renderers);
  // The vector is shared by every call on this thread, so nothing reached from this loop may call
  // AppendDrawItems again.
  for (const Renderer* renderer : renderers)
    if (renderer->Enabled()) AddRenderer(*renderer, settings, out);
}

void AppendDrawnCorners(const GameObject& root, std::vector<glm::vec3>& out, const SceneSettings& settings) {
  std::vector<DrawItem> items;
  AppendDrawItems(root, items, settings);
  // Adds eight corners per item, turned with it and not merged: a capsule with a cylinder gives
  // 24. Dots of particles and trails are not included.
  for (const DrawItem& item : items) AppendBoxCorners(item.model, out);
}

}  // namespace engine
