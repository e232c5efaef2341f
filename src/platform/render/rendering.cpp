#include "platform/render/rendering.h"

#include <cmath>

#include "platform/core/engine.h"
#include "platform/core/random.h"

namespace engine {

void Renderer::SetMaterial(MaterialPtr material) { SetMaterial(0, std::move(material)); }

void Renderer::SetMaterial(std::size_t slot, MaterialPtr material) {
  if (_materials.size() <= slot) _materials.resize(slot + 1);
  _materials[slot] = std::move(material);
}

void ParticleSystem::Play() {
  _playing = true;
  _startedAt = Time::Now();
  ++_playCount;
}

bool ParticleSystem::IsPlaying() const { return _playing && Time::Now() - _startedAt < _duration; }

CameraNoise* VirtualCamera::AddNoise() { return GetGameObject().AddComponent<CameraNoise>(); }

glm::vec3 VirtualCamera::ShakenPosition() const {
  const glm::vec3 position = GetTransform().Position();
  const CameraNoise* noise = GetNoise();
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
  const double cell = std::floor(t);
  const double f = t - cell;
  const auto i = static_cast<std::int64_t>(cell);
  auto gradient = [&](std::int64_t k) {
    const std::uint64_t h = Mix(seed ^ Mix(channel * 0x100000001b3ull ^ static_cast<std::uint64_t>(k)));
    return static_cast<double>(h >> 11) * (2.0 / 9007199254740992.0) - 1.0;
  };
  const double fade = f * f * f * (f * (f * 6.0 - 15.0) + 10.0);
  const double a = gradient(i) * f;
  const double b = gradient(i + 1) * (f - 1.0);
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
  const glm::vec3 angles(Noise(seed, 3, t), Noise(seed, 4, t), Noise(seed, 5, t));
  return glm::quat(angles * scale);
}

}  // namespace engine
