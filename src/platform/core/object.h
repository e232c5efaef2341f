#pragma once
// Identity and lifetime of everything that can be destroyed: scene objects and components.
//
// Every Object gets an ObjectId {slot, generation} from the ObjectRegistry. A Ref<T> holds only
// that id; resolving it asks the registry whether the slot still holds the same generation, so a
// reference to a destroyed object reads as absent and can never dangle. The object pool also
// gives a reused instance a fresh id, so that references held by its earlier user read as absent.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/core/assert.h"

namespace engine {

struct ObjectId {
  std::uint32_t slot = 0;
  std::uint32_t generation = 0;  // 0 is never issued: a default id is null.

  bool IsNull() const { return generation == 0; }
  friend bool operator==(const ObjectId&, const ObjectId&) = default;
};

class Object;

class ObjectRegistry {
 public:
  static ObjectId Register(Object* object);
  static void Release(ObjectId id);
  // Keeps the object but issues it a new id; refs to the old id read as absent from now on.
  static ObjectId Reissue(ObjectId id);
  // Inline: every Ref::Get comes through here, the physics backend's many times a step.
  static Object* Resolve(ObjectId id) {
    if (id.IsNull() || id.slot >= _slots.size()) return nullptr;
    const Slot& s = _slots[id.slot];
    return s.generation == id.generation ? s.object : nullptr;
  }
  static std::size_t LiveCount() { return _live; }

 private:
  struct Slot {
    Object* object = nullptr;
    std::uint32_t generation = 1;
  };
  // Constant-initialised, so they outlive every object, whenever it is made.
  static inline std::vector<Slot> _slots;
  static inline std::vector<std::uint32_t> _free;
  static inline std::size_t _live = 0;
};

class Object {
 public:
  Object();
  virtual ~Object();
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  ObjectId Id() const { return _id; }

 protected:
  friend class ObjectPool;
  void ReissueId() { _id = ObjectRegistry::Reissue(_id); }

 private:
  ObjectId _id;
};

// A lifetime-safe reference. Copy it freely; Get() is null once the target is gone.
template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T* target) : _id(target ? static_cast<const Object*>(target)->Id() : ObjectId{}) {}
  Ref(T& target) : _id(static_cast<const Object&>(target).Id()) {}
  template <class U>
    requires std::is_convertible_v<U*, T*>
  Ref(const Ref<U>& other) : _id(other.Get() ? other.Id() : ObjectId{}) {}

  T* Get() const {
    if (_id.IsNull()) return nullptr;
    // The id was taken from a T, and an id is never reused for another object.
    return static_cast<T*>(static_cast<Object*>(ObjectRegistry::Resolve(_id)));
  }
  bool IsAlive() const { return Get() != nullptr; }
  explicit operator bool() const { return IsAlive(); }
  T* operator->() const {
    T* target = Get();
    ENGINE_ASSERT(target != nullptr, "dereferenced a reference to a destroyed object");
    return target;
  }
  T& operator*() const { return *operator->(); }
  ObjectId Id() const { return _id; }
  void Reset() { _id = {}; }
  // For the pool carrying a reference over to a reused instance's new id.
  void RebindTo(ObjectId id) { _id = id; }

  friend bool operator==(const Ref& a, const Ref& b) { return a._id == b._id; }

 private:
  ObjectId _id;
};

}  // namespace engine
