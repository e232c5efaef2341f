/*
 * One table without a lock turns ids into object pointers. An id is a slot number and the
 * generation that slot had when given out; freeing the slot raises the generation, so old ids stop
 * resolving even once the slot is reused. Objects register when constructed and release when
 * destroyed.
 */
#include "platform/object.h"

namespace engine {
namespace {

struct Slot {
  Object* object = nullptr;
  std::uint32_t generation = 1;
};

struct Registry {
  std::vector<Slot> slots;
  std::vector<std::uint32_t> free;
  std::size_t live = 0;
};

Registry& State() {
  // Made on first use, so objects built during static initialization find it ready.
  static Registry registry;
  return registry;
}

ObjectId Allocate(Object* object) {
  auto& r = State();
  std::uint32_t slot;
  if (!r.free.empty()) {
    slot = r.free.back();
    r.free.pop_back();
  } else {
    slot = static_cast<std::uint32_t>(r.slots.size());
    r.slots.push_back({});
  }
  r.slots[slot].object = object;
  ++r.live;
  return {slot, r.slots[slot].generation};
}

void Free(ObjectId id) {
  auto& r = State();
  auto& s = r.slots[id.slot];
  s.object = nullptr;
  // Skip 0 on wrap-around: it marks the null id.
  if (++s.generation == 0) s.generation = 1;
  r.free.push_back(id.slot);
  --r.live;
}

}  // namespace

ObjectId ObjectRegistry::Register(Object* object) { return Allocate(object); }

void ObjectRegistry::Release(ObjectId id) {
  // A stale id is ignored, so its slot is not put on the free list twice.
  if (Resolve(id) != nullptr) Free(id);
}

ObjectId ObjectRegistry::Reissue(ObjectId id) {
  Object* object = Resolve(id);
  ENGINE_ASSERT(object != nullptr, "reissued the id of a destroyed object");
  Free(id);
  // Takes back the slot just freed, as the list is last in, first out: {3, 7} becomes {3, 8}.
  return Allocate(object);
}

Object* ObjectRegistry::Resolve(ObjectId id) {
  auto& r = State();
  if (id.IsNull() || id.slot >= r.slots.size()) return nullptr;
  const auto& s = r.slots[id.slot];
  return s.generation == id.generation ? s.object : nullptr;
}

std::size_t ObjectRegistry::LiveCount() { return State().live; }

Object::Object() : _id(ObjectRegistry::Register(this)) {}
Object::~Object() { ObjectRegistry::Release(_id); }

}  // namespace engine
