/*
 * Hands out slot-and-generation ids for objects and retires them, so that an id kept after its
 * object is gone resolves to null even when the slot is used again.
 */
#include "platform/core/object.h"

namespace engine {

ObjectId ObjectRegistry::Register(Object* object) {
  std::uint32_t slot;
  if (!_free.empty()) {
    slot = _free.back();
    _free.pop_back();
  } else {
    slot = static_cast<std::uint32_t>(_slots.size());
    _slots.push_back({});
  }
  _slots[slot].object = object;
  ++_live;
  return {slot, _slots[slot].generation};
}

void ObjectRegistry::Release(ObjectId id) {
  if (Resolve(id) == nullptr) return;
  Slot& s = _slots[id.slot];
  s.object = nullptr;
  // Skip 0 on wrap-around: it marks the null id.
  if (++s.generation == 0) s.generation = 1;
  _free.push_back(id.slot);
  --_live;
}

ObjectId ObjectRegistry::Reissue(ObjectId id) {
  Object* object = Resolve(id);
  ENGINE_ASSERT(object != nullptr, "reissued the id of a destroyed object");
  // Release bumps the generation and puts the slot on top of the free list, so Register takes the
  // same slot back: {3, 1} becomes {3, 2}.
  Release(id);
  return Register(object);
}

Object::Object() : _id(ObjectRegistry::Register(this)) {}
Object::~Object() { ObjectRegistry::Release(_id); }

}  // namespace engine
