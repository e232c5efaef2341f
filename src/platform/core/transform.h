#pragma once
// Placement of a scene object: local values relative to the parent, world values derived.
#include <cstdint>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "platform/core/component.h"

namespace engine {

class Transform final : public Component {
 public:
  Transform* Parent() const { return _parent; }
  // Keeps the world placement by default, so a re-parented object does not jump.
  void SetParent(Transform* parent, bool worldPositionStays = true);
  const std::vector<Transform*>& Children() const { return _children; }
  // Room for this many children, for a parent that takes and gives back objects during play.
  void ReserveChildren(std::size_t count) { _children.reserve(count); }
  Transform* FindChild(std::string_view name) const;
  bool IsChildOf(const Transform& ancestor) const;  // true for itself too

  glm::vec3 LocalPosition() const { return _localPosition; }
  void SetLocalPosition(const glm::vec3& position);
  glm::quat LocalRotation() const { return _localRotation; }
  void SetLocalRotation(const glm::quat& rotation);
  glm::vec3 LocalScale() const { return _localScale; }
  void SetLocalScale(const glm::vec3& scale);

  glm::vec3 Position() const;
  void SetPosition(const glm::vec3& position);
  glm::quat Rotation() const;
  void SetRotation(const glm::quat& rotation);
  // Both at once, as SetPosition then SetRotation would set them, marking the children once.
  void SetPositionAndRotation(const glm::vec3& position, const glm::quat& rotation);
  // World scale, exact without rotated non-uniform parents.
  glm::vec3 LossyScale() const;

  // +Z is forward, +Y up, +X right.
  glm::vec3 Forward() const;
  glm::vec3 Up() const;
  glm::vec3 Right() const;
  // Turns the object to face `forward`, keeping its up as close to world up as possible.
  void SetForward(const glm::vec3& forward);

  // Counts changes of the local placement and of the parent: readers that keep something made
  // from them (the physics backend's shapes) know when to make it again.
  std::uint32_t LocalRevision() const { return _localRevision; }
  // The local revisions from this transform up to `ancestor`, without it (the whole way up for
  // null): a change of any placement in between, or of the path itself, changes the sum.
  std::uint64_t LocalRevisionsUpTo(const Transform* ancestor) const {
    std::uint64_t sum = 0;
    for (const Transform* at = this; at != nullptr && at != ancestor; at = at->_parent) sum += at->_localRevision;
    return sum;
  }
  // Counts changes of the world position and rotation, the ancestors' included: while it stays,
  // so do they. Asking settles the placement first, so that a count taken is never stale.
  std::uint32_t WorldRevision() const {
    if (_dirty || _rotationDirty) Settle();
    return _worldRevision;
  }
  // Whether the world position or rotation changed since `revision` was taken, without settling
  // the placement: only a change leaves it unsettled, so one waiting to be settled has moved.
  bool MovedSince(std::uint32_t revision) const { return _dirty || _rotationDirty || _worldRevision != revision; }

  const glm::mat4& LocalToWorld() const;
  const glm::mat4& WorldToLocal() const;
  glm::vec3 TransformPoint(const glm::vec3& local) const;
  glm::vec3 InverseTransformPoint(const glm::vec3& world) const;

 private:
  friend class GameObject;
  friend class Scene;

  enum DirtyFlags : unsigned { kMatrixDirty = 1, kRotationDirty = 2, kScaleDirty = 4, kAllDirty = 7 };
  void MarkDirty(unsigned what);
  void Settle() const;
  void Detach();

  Transform* _parent = nullptr;
  std::vector<Transform*> _children;
  glm::vec3 _localPosition{0.0f};
  glm::quat _localRotation{1.0f, 0.0f, 0.0f, 0.0f};
  glm::vec3 _localScale{1.0f};
  std::uint32_t _localRevision = 0;
  std::uint32_t _worldRevision = 0;
  mutable glm::mat4 _localToWorld{1.0f};
  mutable bool _dirty = true;
  // Its inverse, made when asked for: a parent's is asked for whenever a child is placed in
  // world space, as the physics does with every body it moved.
  mutable glm::mat4 _worldToLocal{1.0f};
  mutable bool _inverseDirty = true;
  // World rotation and scale, cached like the matrix: physics reads them every step.
  mutable glm::quat _rotation{1.0f, 0.0f, 0.0f, 0.0f};
  mutable bool _rotationDirty = true;
  mutable glm::vec3 _lossyScale{1.0f};
  mutable bool _scaleDirty = true;
};

// A rotation whose +Z axis points along `forward`, with up as close to `up` as possible.
glm::quat LookRotation(const glm::vec3& forward, const glm::vec3& up = {0.0f, 1.0f, 0.0f});

}  // namespace engine
