#pragma once
// The ids a pooled tree had before it was handed out again and the ids it has now.
#include <utility>
#include <vector>

#include "platform/core/object.h"

namespace engine {

// The ids a reused instance's tree had before and has now; references into the tree that its
// own components hold are carried over with it, while everyone else's read as gone.
class PoolRemap {
 public:
  bool Empty() const { return _ids.empty(); }
  ObjectId Map(ObjectId id) const {
    for (const auto& [from, to] : _ids)
      if (from == id) return to;
    return id;
  }
  template <class T>
  Ref<T> operator()(const Ref<T>& ref) const {
    Ref<T> out;
    out.RebindTo(Map(ref.Id()));
    return out;
  }

 private:
  friend class ObjectPool;
  std::vector<std::pair<ObjectId, ObjectId>> _ids;
};

}  // namespace engine
