/*
 * Stores materials by slot, starts and times particle effects, and adds noise to virtual cameras.
 */
#include "platform/rendering.h"

#include "platform/engine.h"

namespace engine {

void Renderer::SetMaterial(MaterialPtr material) { SetMaterial(0, std::move(material)); }

void Renderer::SetMaterial(std::size_t slot, MaterialPtr material) {
  // Slots skipped over are filled with null.
  if (_materials.size() <= slot) _materials.resize(slot + 1);
  _materials[slot] = std::move(material);
}

void ParticleSystem::Play() {
  _playing = true;
  _startedAt = Time::Now();
  ++_playCount;
}

// Measured against the clock at each call, so an effect ends without anyone clearing _playing.
bool ParticleSystem::IsPlaying() const { return _playing && Time::Now() - _startedAt < _duration; }

CameraNoise* VirtualCamera::AddNoise() { return GetGameObject().AddComponent<CameraNoise>(); }

}  // namespace engine
