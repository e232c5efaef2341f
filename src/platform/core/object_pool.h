#pragma once
// The object pool: spawns instances of templates and takes them back.
//
// Only registered templates are pooled. Spawning a registered template reuses a waiting instance
// when there is one (its parent, placement and active flag are set; nothing else is reset) and
// counts it as handed out. Recycling a handed-out instance deactivates it, parents it under the
// pool and keeps it; anything else that is recycled (an unregistered template's instance, an
// object the pool never made, one already waiting) is destroyed.
//
// A reused instance gets a new identity: references, tweens and routines tied to its earlier use
// read it as gone, so its earlier holder can no longer act on it. What the tree holds of itself
// comes with it: its components' authored references into the tree, and the event subscriptions
// its own objects made. Its components' OnPoolReuse then bring it back to its template's state.
#include <memory>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "platform/core/component.h"
#include "platform/core/game_object.h"
#include "platform/core/object_template.h"
#include "platform/core/pool_remap.h"

namespace engine {

class ObjectPool final : public Component {
 public:
  // The scene's pool, made on first use when the scene has none.
  static ObjectPool& Instance();

  // Registers a template; `startSize` instances are made when the pool starts (or at once, when
  // it has started already).
  void Register(const TemplatePtr& source, int startSize);
  bool IsRegistered(const ObjectTemplate& source) const;
  // Registers the template when it is not, and makes instances until `count` of them wait: for a
  // holder that knows how many it may take out at once, so that spawning them makes none.
  void Fill(const TemplatePtr& source, int count);

  GameObject& Spawn(const TemplatePtr& source, Transform* parent, const glm::vec3& position,
                    const glm::quat& rotation);
  template <class T>
  T* Spawn(const Template<T>& source, Transform* parent = nullptr, const glm::vec3& position = glm::vec3(0.0f),
           const glm::quat& rotation = glm::quat(1.0f, 0.0f, 0.0f, 0.0f)) {
    if (!source) return nullptr;
    return Spawn(source.Source(), parent, position, rotation).template GetComponent<T>();
  }

  void Recycle(GameObject& instance);

  int WaitingCount(const ObjectTemplate& source) const;
  bool IsHandedOut(const GameObject& instance) const;

 protected:
  void OnStart() override;

 private:
  struct Pool {
    TemplatePtr source;
    int startSize = 0;
    bool prewarmed = false;
    std::vector<Ref<GameObject>> waiting;
  };
  Pool* FindPool(const ObjectTemplate& source);
  const Pool* FindPool(const ObjectTemplate& source) const;
  void Prewarm(Pool& pool);
  static void ReissueTree(GameObject& root, PoolRemap& remap);
  static void ReuseTree(GameObject& root, const PoolRemap& remap);
  GameObject& MakeWaiting(Pool& pool);
  // Room in the lists for every instance the pools hold, all out at once or all back.
  void ReserveRoom();

  std::vector<std::unique_ptr<Pool>> _pools;
  // Instances out of their pool, and the remap of the last one handed out again: kept, with
  // their buffers, from spawn to spawn.
  std::vector<std::pair<ObjectId, Pool*>> _handedOut;
  PoolRemap _remap;
  bool _startedOnce = false;
};

}  // namespace engine
