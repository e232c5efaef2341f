/*
 * Keeps the state behind drawn things and turns it into what a frame needs: material slots,
 * particle play times, trail dots, and camera matrices and rays. A camera's view position and
 * rotation both come through VirtualCamera::Live, which answers from a per-thread cache until the
 * scene's lookup revision or the shared priority counter changes. The chosen camera's placement
 * then has its CameraNoise offsets applied, computed from game time and the random seed rather
 * than stored. Matrices, screen rays and world-to-screen points all build on that same shaken
 * view, so they agree for the same game time.
 */
#include "platform/render/rendering.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "platform/core/current_engine.h"
#include "platform/core/game_object.h"
#include "platform/core/game_time.h"
#include "platform/core/input.h"
#include "platform/core/random.h"
#include "platform/core/scene.h"
#include "platform/render/draw_list.h"

namespace engine {

void Renderer::SetMaterial(MaterialPtr material) { SetMaterial(0, std::move(material)); }

void Renderer::SetMaterial(std::size_t slot, MaterialPtr material) {
  // Grows only as far as needed, leaving skipped slots null: setting slot 2 on an empty list gives
  // three slots, with 0 and 1 null.
  if (_materials.size() <= slot) _materials.resize(slot + 1);
  _materials[slot] = std::move(material);
}

void ParticleSystem::Play() {
  _playing = true;
  _startedAt = Time::Now();
  ++_playCount;
}

// The end of a burst is found by time alone: _playing stays true after the duration has passed,
// until Stop clears it.
bool ParticleSystem::IsPlaying() const { return _playing && Time::Now() - _startedAt < _duration; }

void TrailRenderer::OnPoolReuse(const PoolRemap&) { Clear(); }

void TrailRenderer::OnUpdate() {
  const glm::vec3 here = GetTransform().Position();
  const double now = Time::Now();
  if (_count > 0) {
    const float moved = glm::distance(here, At(0).position);
    // After a jump the point below is still recorded, so the new trail starts at the landing place
    // and no dots bridge the gap.
    if (moved > kJumpDistance) {
      Clear();
    } else if (moved < 1e-3f) {
      // Standing still leaves nothing new; what it left ages away.
      return;
    }
  }
  // _head moves before the write, so it names the newest point and At(age) counts back from it.
  // Once 24 points are held, each write replaces the oldest.
  _head = (_head + 1) % kCapacity;
  _points[_head] = Point{here, now};
  _count = std::min(_count + 1, kCapacity);
}

void TrailRenderer::AppendBillboards(double now, const glm::vec4& tint, std::vector<Billboard>& out) const {
  if (_count < 2 || _time <= 0.0f || _width <= 0.0f) return;
  const glm::vec4 base = _color.a > 0.0f ? _color : tint;
  // Dots half a width apart along the path, the first a width behind the head (the object itself).
  const float spacing = 0.5f * _width;
  // Distance from the segment's newer point to the next dot, carried across segments so that the
  // spacing ignores frame boundaries. With width 0.2 and a first segment of 0.25, a dot falls at
  // 0.2, the next is due at 0.3, and so lies 0.05 into the second segment.
  float along = _width;
  int dots = 0;
  for (std::size_t age = 1; age < _count && dots < kMaxDots; ++age) {
    const Point& newer = At(age - 1);
    const Point& older = At(age);
    const float length = glm::distance(newer.position, older.position);
    for (; along <= length && dots < kMaxDots; along += spacing) {
      const float f = length > 0.0f ? along / length : 0.0f;
      const double when = newer.time + (older.time - newer.time) * static_cast<double>(f);
      const float fade = 1.0f - static_cast<float>(now - when) / _time;
      // Dots are visited from newest to oldest, so the rest have faded too. With a lifetime of
      // 0.25, a dot 0.1 seconds old has fade 0.6, giving 0.72 of the width and 0.48 of the base
      // alpha.
      if (fade <= 0.0f) return;
      Billboard b;
      b.position = glm::mix(newer.position, older.position, f);
      b.size = _width * (0.3f + 0.7f * fade);
      b.color = base;
      b.color.a = base.a * fade * 0.8f;
      out.push_back(b);
      ++dots;
    }
    along -= length;
  }
}

float Camera::Aspect() const {
  if (_aspect > 0.0f) return _aspect;
  const float height = Screen::Height();
  return height > 0.0f ? Screen::Width() / height : 1.0f;
}

void Camera::SetClipPlanes(float nearClip, float farClip) {
  _near = std::max(nearClip, 1e-4f);
  // Keeps far strictly beyond near, since the projection divides by their difference.
  _far = std::max(farClip, _near * 1.001f);
}

namespace {

// Asked several times a frame (the view, each screen ray, the draw list, the shake); the scene's
// cameras change far less often.
struct LiveCache {
  std::uint64_t searches = 0;
  bool known = false;
  std::uint64_t lookup = 0;
  std::uint64_t priorities = 0;
  Ref<VirtualCamera> live;
};
thread_local LiveCache tLive;
// Any camera's priority set anew, on any thread.
std::atomic<std::uint64_t> gPrioritiesSet{0};

}  // namespace

void VirtualCamera::SetPriority(int priority) {
  _priority = priority;
  // Counts even when the value is unchanged; the cost is one fresh search on each thread that
  // asks.
  gPrioritiesSet.fetch_add(1, std::memory_order_relaxed);
}

std::uint64_t VirtualCamera::Searches() { return tLive.searches; }

VirtualCamera* VirtualCamera::Live(const Scene& scene) {
  LiveCache& cache = tLive;
  const std::uint64_t lookup = scene.LookupRevision();
  const std::uint64_t priorities = gPrioritiesSet.load(std::memory_order_relaxed);
  if (cache.known && cache.lookup == lookup && cache.priorities == priorities) {
    // A camera gone (or handed out again by the pool) reads as absent: then it is looked for anew.
    VirtualCamera* kept = cache.live.Get();
    // A null id means the last search found no camera, which is a valid answer to keep. A set id
    // that no longer resolves falls through to a new search.
    if (kept != nullptr || cache.live.Id().IsNull()) return kept;
  }
  ++cache.searches;
  VirtualCamera* best = nullptr;
  scene.ForEachObjectOfType<VirtualCamera>([&](VirtualCamera& candidate) {
    // Strictly greater, so that among equal priorities the first one visited stays.
    if (best == nullptr || candidate.Priority() > best->Priority()) best = &candidate;
  });
  cache.known = true;
  cache.lookup = lookup;
  cache.priorities = priorities;
  cache.live = Ref<VirtualCamera>(best);
  return best;
}

glm::vec3 Camera::ViewPosition() const {
  const VirtualCamera* live = VirtualCamera::Live(GetGameObject().Scene());
  return live != nullptr ? live->ShakenPosition() : GetTransform().Position();
}

glm::quat Camera::ViewRotation() const {
  const VirtualCamera* live = VirtualCamera::Live(GetGameObject().Scene());
  return live != nullptr ? live->ShakenRotation() : GetTransform().Rotation();
}

glm::mat4 Camera::ViewMatrix() const {
  // The camera looks along its +z, view space along -z: the flip keeps +x on the right.
  const glm::mat4 placement = glm::translate(glm::mat4(1.0f), ViewPosition()) * glm::mat4_cast(ViewRotation());
  return glm::scale(glm::mat4(1.0f), glm::vec3(1.0f, 1.0f, -1.0f)) * glm::inverse(placement);
}

glm::mat4 Camera::ProjectionMatrix() const {
  return glm::perspective(glm::radians(_fieldOfView), Aspect(), _near, _far);
}

Ray Camera::ScreenPointToRay(const glm::vec2& screenPoint) const {
  const float width = std::max(Screen::Width(), 1.0f);
  const float height = std::max(Screen::Height(), 1.0f);
  const float halfHeight = std::tan(glm::radians(_fieldOfView) * 0.5f);
  // Maps pixels to -1 to 1 across the screen: on one 800 by 600, the point (400, 300) gives (0,
  // 0), straight ahead.
  const glm::vec2 ndc(2.0f * screenPoint.x / width - 1.0f, 2.0f * screenPoint.y / height - 1.0f);
  // Through the point on the plane one unit in front of the camera.
  const glm::vec3 local(ndc.x * halfHeight * Aspect(), ndc.y * halfHeight, 1.0f);
  const glm::quat rotation = ViewRotation();
  Ray ray;
  ray.direction = glm::normalize(rotation * local);
  // local.z is 1, so scaling by _near puts the origin exactly on the near plane; the unnormalized
  // vector is needed here.
  ray.origin = ViewPosition() + rotation * (local * _near);
  return ray;
}

std::optional<glm::vec3> Camera::WorldToScreenPoint(const glm::vec3& world) const {
  const glm::vec3 local = glm::inverse(ViewRotation()) * (world - ViewPosition());
  // Stops the division by depth from blowing up, or from mirroring points behind the camera.
  // Points outside the picture or the clip planes still get a result.
  if (local.z <= 1e-6f) return std::nullopt;
  const float halfHeight = std::tan(glm::radians(_fieldOfView) * 0.5f);
  const glm::vec2 ndc(local.x / (local.z * halfHeight * Aspect()), local.y / (local.z * halfHeight));
  return glm::vec3((ndc.x + 1.0f) * 0.5f * Screen::Width(), (ndc.y + 1.0f) * 0.5f * Screen::Height(), local.z);
}

Camera* Camera::Main() { return CurrentScene().FindObjectOfType<Camera>(); }

std::optional<Ray> MainCameraRaycaster::ScreenPointToRay(const glm::vec2& screenPosition) const {
  const Camera* camera = Camera::Main();
  if (camera == nullptr) return std::nullopt;
  return camera->ScreenPointToRay(screenPosition);
}

CameraNoise* VirtualCamera::AddNoise() { return GetGameObject().AddComponent<CameraNoise>(); }

glm::vec3 VirtualCamera::ShakenPosition() const {
  const glm::vec3 position = GetTransform().Position();
  const CameraNoise* noise = GetNoise();
  // The offset is added along world axes, whereas the rotation's shake is applied in the camera's
  // own axes.
  return noise != nullptr ? position + noise->PositionOffset(Time::Now()) : position;
}

glm::quat VirtualCamera::ShakenRotation() const {
  const glm::quat rotation = GetTransform().Rotation();
  const CameraNoise* noise = GetNoise();
  return noise != nullptr ? rotation * noise->RotationOffset(Time::Now()) : rotation;
}

namespace {

std::uint64_t Mix(std::uint64_t x) {
  // splitmix64's finaliser: cheap, and every input bit reaches every output bit.
  x += 0x9e3779b97f4a7c15ull;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
  return x ^ (x >> 31);
}

// Gradient noise in one dimension: smooth, in [-1, 1], and the same for the same seed and
// channel on every machine. Channels are shifted apart so that their zeros do not line up.
float Noise(std::uint64_t seed, std::uint64_t channel, double t) {
  t += 0.318309886 * static_cast<double>(channel + 1);
  // floor rather than a cast, so that negative times also give f in 0 to 1.
  const double cell = std::floor(t);
  const double f = t - cell;
  const auto i = static_cast<std::int64_t>(cell);
  auto gradient = [&](std::int64_t k) {
    const std::uint64_t h = Mix(seed ^ Mix(channel * 0x100000001b3ull ^ static_cast<std::uint64_t>(k)));
    // The top 53 bits, which a double holds exactly, scaled to -1 up to but not including 1.
    return static_cast<double>(h >> 11) * (2.0 / 9007199254740992.0) - 1.0;
  };
  // Runs from 0 to 1 with zero slope at both ends, so neighbouring cells join without a jerk.
  const double fade = f * f * f * (f * (f * 6.0 - 15.0) + 10.0);
  const double a = gradient(i) * f;
  const double b = gradient(i + 1) * (f - 1.0);
  // Halfway through a cell, gradients of 1 and -1 give a = b = 0.5, the largest blend; doubling
  // brings the range to -1 to 1.
  return static_cast<float>(2.0 * (a + fade * (b - a)));
}

}  // namespace

void CameraNoise::SetProfile(float positionAmplitude, float rotationAmplitude, float frequency) {
  _positionAmplitude = positionAmplitude;
  _rotationAmplitude = rotationAmplitude;
  _frequency = frequency;
}

glm::vec3 CameraNoise::PositionOffset(double time) const {
  if (_amplitudeGain == 0.0f) return glm::vec3(0.0f);
  const std::uint64_t seed = Random::CurrentSeed();
  const double t = time * static_cast<double>(_frequency * _frequencyGain);
  const float scale = _positionAmplitude * _amplitudeGain;
  return glm::vec3(Noise(seed, 0, t), Noise(seed, 1, t), Noise(seed, 2, t)) * scale;
}

glm::quat CameraNoise::RotationOffset(double time) const {
  if (_amplitudeGain == 0.0f) return glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
  const std::uint64_t seed = Random::CurrentSeed();
  const double t = time * static_cast<double>(_frequency * _frequencyGain);
  const float scale = _rotationAmplitude * _amplitudeGain;
  // Channels 3 to 5, apart from the position's 0 to 2, so that turning does not mirror the
  // movement.
  const glm::vec3 angles(Noise(seed, 3, t), Noise(seed, 4, t), Noise(seed, 5, t));
  return glm::quat(angles * scale);
}

}  // namespace engine
