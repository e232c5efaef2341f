#include "platform/core/transform.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "platform/core/game_object.h"
#include "platform/core/log.h"
#include "platform/core/scene.h"

namespace engine {

glm::quat LookRotation(const glm::vec3& forward, const glm::vec3& up) {
  const float length = glm::length(forward);
  if (!(length > 1e-8f)) return glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
  const glm::vec3 f = forward / length;
  glm::vec3 r = glm::cross(up, f);
  if (glm::length(r) < 1e-6f) {
    // Looking straight along `up`: any right vector perpendicular to forward will do.
    const glm::vec3 other = std::abs(f.x) < 0.9f ? glm::vec3(1.0f, 0.0f, 0.0f) : glm::vec3(0.0f, 0.0f, 1.0f);
    r = glm::cross(other, f);
  }
  r = glm::normalize(r);
  const glm::vec3 u = glm::cross(f, r);
  glm::mat3 basis(r, u, f);
  return glm::normalize(glm::quat_cast(basis));
}

Transform* Transform::FindChild(std::string_view name) const {
  for (Transform* child : _children)
    if (child->GetGameObject().Name() == name) return child;
  return nullptr;
}

bool Transform::IsChildOf(const Transform& ancestor) const {
  for (const Transform* t = this; t != nullptr; t = t->_parent)
    if (t == &ancestor) return true;
  return false;
}

void Transform::SetParent(Transform* parent, bool worldPositionStays) {
  if (parent == _parent) return;
  if (parent != nullptr && parent->IsChildOf(*this)) {
    Log::Error("Cannot parent '" + GetGameObject().Name() + "' under its own descendant '" +
               parent->GetGameObject().Name() + "'.");
    return;
  }
  if (parent != nullptr && parent->GetGameObject().IsTornDown()) {
    Log::Error("Cannot parent '" + GetGameObject().Name() + "' under the destroyed object '" +
               parent->GetGameObject().Name() + "'.");
    return;
  }
  const glm::vec3 worldPosition = Position();
  const glm::quat worldRotation = Rotation();
  const glm::vec3 worldScale = LossyScale();

  GetGameObject().Scene().NoteStructureChange();
  Detach();
  _parent = parent;
  if (_parent) {
    // Room for a few at once: a parent that holds objects for a while (a launcher its shots) is
    // often new in each level, and growing from one would cost the heap in play.
    std::vector<Transform*>& siblings = _parent->_children;
    if (siblings.size() == siblings.capacity()) siblings.reserve(std::max<std::size_t>(8, 2 * siblings.capacity()));
    siblings.push_back(this);
  }

  if (worldPositionStays) {
    SetPosition(worldPosition);
    SetRotation(worldRotation);
    const glm::vec3 parentScale = _parent ? _parent->LossyScale() : glm::vec3(1.0f);
    glm::vec3 local;
    for (int i = 0; i < 3; ++i) local[i] = parentScale[i] != 0.0f ? worldScale[i] / parentScale[i] : worldScale[i];
    SetLocalScale(local);
  } else {
    ++_localRevision;
    MarkDirty(kAllDirty);
  }
  GetGameObject().Scene().RefreshActivation(GetGameObject());
}

void Transform::Detach() {
  if (!_parent) return;
  auto& siblings = _parent->_children;
  siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
  _parent = nullptr;
  ++_localRevision;
  GetGameObject().Scene().NoteStructureChange();
}

void Transform::SetLocalPosition(const glm::vec3& position) {
  _localPosition = position;
  ++_localRevision;
  MarkDirty(kMatrixDirty);
}

void Transform::SetLocalRotation(const glm::quat& rotation) {
  _localRotation = rotation;
  ++_localRevision;
  MarkDirty(kMatrixDirty | kRotationDirty);
}

void Transform::SetLocalScale(const glm::vec3& scale) {
  _localScale = scale;
  ++_localRevision;
  MarkDirty(kMatrixDirty | kScaleDirty);
}

glm::vec3 Transform::Position() const { return glm::vec3(LocalToWorld()[3]); }

void Transform::SetPosition(const glm::vec3& position) {
  SetLocalPosition(_parent ? _parent->InverseTransformPoint(position) : position);
}

glm::quat Transform::Rotation() const {
  if (_rotationDirty) {
    _rotation = _parent ? _parent->Rotation() * _localRotation : _localRotation;
    _rotationDirty = false;
  }
  return _rotation;
}

void Transform::SetRotation(const glm::quat& rotation) {
  SetLocalRotation(_parent ? glm::normalize(glm::inverse(_parent->Rotation()) * rotation) : rotation);
}

void Transform::SetPositionAndRotation(const glm::vec3& position, const glm::quat& rotation) {
  _localPosition = _parent ? _parent->InverseTransformPoint(position) : position;
  _localRotation = _parent ? glm::normalize(glm::inverse(_parent->Rotation()) * rotation) : rotation;
  _localRevision += 2;
  MarkDirty(kMatrixDirty | kRotationDirty);
}

glm::vec3 Transform::LossyScale() const {
  if (_scaleDirty) {
    _lossyScale = _parent ? _parent->LossyScale() * _localScale : _localScale;
    _scaleDirty = false;
  }
  return _lossyScale;
}

glm::vec3 Transform::Forward() const { return Rotation() * glm::vec3(0.0f, 0.0f, 1.0f); }
glm::vec3 Transform::Up() const { return Rotation() * glm::vec3(0.0f, 1.0f, 0.0f); }
glm::vec3 Transform::Right() const { return Rotation() * glm::vec3(1.0f, 0.0f, 0.0f); }

void Transform::SetForward(const glm::vec3& forward) { SetRotation(LookRotation(forward)); }

const glm::mat4& Transform::LocalToWorld() const {
  if (_dirty) {
    // Translation, rotation and scale put together directly, and the parent's matrix applied
    // without its last row, which is always 0 0 0 1: the products of full matrices would only add
    // zeros to the same sums.
    const glm::mat4 rotation = glm::mat4_cast(_localRotation);
    glm::mat4 local(1.0f);
    for (int c = 0; c < 3; ++c) local[c] = rotation[c] * _localScale[c];
    local[3] = glm::vec4(_localPosition, 1.0f);
    if (_parent) {
      const glm::mat4& p = _parent->LocalToWorld();
      glm::mat4 world(1.0f);
      for (int c = 0; c < 3; ++c) world[c] = p[0] * local[c][0] + p[1] * local[c][1] + p[2] * local[c][2];
      world[3] = p[0] * local[3][0] + p[1] * local[3][1] + p[2] * local[3][2] + p[3];
      _localToWorld = world;
    } else {
      _localToWorld = local;
    }
    _dirty = false;
  }
  return _localToWorld;
}

void Transform::Settle() const {
  LocalToWorld();
  Rotation();
}

const glm::mat4& Transform::WorldToLocal() const {
  if (_inverseDirty || _dirty) {
    _worldToLocal = glm::inverse(LocalToWorld());
    _inverseDirty = false;
  }
  return _worldToLocal;
}

glm::vec3 Transform::TransformPoint(const glm::vec3& local) const {
  return glm::vec3(LocalToWorld() * glm::vec4(local, 1.0f));
}

glm::vec3 Transform::InverseTransformPoint(const glm::vec3& world) const {
  return glm::vec3(WorldToLocal() * glm::vec4(world, 1.0f));
}

void Transform::MarkDirty(unsigned what) {
  // Each cached value is made again only from what it depends on: a move leaves the world
  // rotation and scale as they were. Reading a value cleans it here and in the ancestors only, so
  // below a transform where it is dirty it is dirty everywhere: the walk stops where it would
  // mark nothing new.
  const bool matrix = (what & kMatrixDirty) != 0 && !_dirty;
  const bool rotation = (what & kRotationDirty) != 0 && !_rotationDirty;
  const bool scale = (what & kScaleDirty) != 0 && !_scaleDirty;
  if (!matrix && !rotation && !scale) return;
  // Marked here while clean: a count taken since (settled, so clean) now differs.
  if (matrix || rotation) ++_worldRevision;
  _dirty = _dirty || matrix;
  _inverseDirty = _inverseDirty || matrix;
  _rotationDirty = _rotationDirty || rotation;
  _scaleDirty = _scaleDirty || scale;
  for (Transform* child : _children) child->MarkDirty(what);
}

}  // namespace engine
