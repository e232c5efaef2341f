// Collider shapes as Bullet shapes: each collider's primitives, placed relative to the actor's
// frame with the scale of the objects between, and the signature that says when to rebuild.
#include <algorithm>
#include <cmath>
#include <variant>

#include "platform/core/game_object.h"
#include "platform/physics/body_access.h"
#include "platform/physics/bullet/bullet_world.h"

namespace engine::bullet {
namespace {

// Scale seen in a child's own frame: a rotated child of a non-uniformly scaled parent is
// approximated by the scale along its axes.
glm::vec3 ScaleInFrame(const glm::vec3& scale, const glm::quat& rotation) {
  const glm::mat3 r = glm::mat3_cast(rotation);
  glm::vec3 out;
  // Column i of r is the child's axis i in the parent's frame, and its stretched length is the
  // scale along it. Scale (2, 1, 1) with a quarter turn about z gives (1, 2, 1).
  for (int i = 0; i < 3; ++i) out[i] = glm::length(scale * r[i]);
  return glm::max(out, glm::vec3(kMinimumExtent));
}

// A part's pose carries no scale, so the scale in the placement is worked into the shape's
// dimensions here. The collider index is kept for ColliderOf, which leads a hit back to its
// collider.
void AddPrimitive(Actor& actor, const std::variant<SphereShape, BoxShape, CapsuleShape>& primitive, const glm::mat4& placement,
                  int collider) {
  const Decomposed d = Decompose(placement);
  Part part;
  part.collider = collider;
  glm::vec3 center(0.0f);
  if (const auto* sphere = std::get_if<SphereShape>(&primitive)) {
    // A sphere cannot stretch, so the largest axis scale wins: radius 0.5 under (1, 2, 1) becomes
    // 1.
    const float radius = std::max(std::abs(sphere->radius) * std::max({d.scale.x, d.scale.y, d.scale.z}), kMinimumExtent);
    part.shape = std::make_unique<btSphereShape>(radius);
    part.inscribedRadius = radius;
    center = sphere->center;
  } else if (const auto* box = std::get_if<BoxShape>(&primitive)) {
    const glm::vec3 half = glm::max(glm::abs(box->halfExtents) * d.scale, glm::vec3(kMinimumExtent));
    part.shape = std::make_unique<btBoxShape>(ToBt(half));
    part.inscribedRadius = std::min({half.x, half.y, half.z});
    center = box->center;
  } else if (const auto* capsule = std::get_if<CapsuleShape>(&primitive)) {
    const int axis = std::clamp(capsule->axis, 0, 2);
    const float across = std::max(d.scale[(axis + 1) % 3], d.scale[(axis + 2) % 3]);
    const float radius = std::max(std::abs(capsule->radius) * across, kMinimumExtent);
    const float height = std::abs(capsule->height) * d.scale[axis];
    // Height includes both caps, while Bullet wants only the straight part between them. Along y,
    // radius 0.5 and height 2 under scale (1, 3, 2) give radius 1, height 6 and a straight part of
    // 4.
    const float straight = std::max(height - 2.0f * radius, 0.0f);
    if (straight <= 0.0f)
      part.shape = std::make_unique<btSphereShape>(radius);
    else if (axis == 0)
      part.shape = std::make_unique<btCapsuleShapeX>(radius, straight);
    else if (axis == 1)
      part.shape = std::make_unique<btCapsuleShape>(radius, straight);
    else
      part.shape = std::make_unique<btCapsuleShapeZ>(radius, straight);
    part.inscribedRadius = radius;
    center = capsule->center;
  }
  // The centre goes through the whole matrix, so an offset is scaled and turned along with the
  // shape.
  part.local = Pose(glm::vec3(placement * glm::vec4(center, 1.0f)), d.rotation);
  actor.parts.push_back(std::move(part));
}

}  // namespace

// Placement of t in the ancestor's frame without its scale: the ancestor's position and rotation
// stay out, but its world scale is applied last. A child at local x = 1 under an ancestor scaled
// by 2 lands at x = 2. When t is the ancestor, only that scale remains.
glm::mat4 RelativeMatrix(const Transform& t, const Transform& ancestor) {
  glm::mat4 m(1.0f);
  for (const Transform* at = &t; at != nullptr && at != &ancestor; at = at->Parent()) {
    glm::mat4 local = glm::mat4_cast(at->LocalRotation());
    const glm::vec3 s = at->LocalScale();
    local[0] *= s.x;
    local[1] *= s.y;
    local[2] *= s.z;
    local[3] = glm::vec4(at->LocalPosition(), 1.0f);
    m = local * m;
  }
  const glm::vec3 s = ancestor.LossyScale();
  glm::mat4 scale(1.0f);
  scale[0][0] = s.x;
  scale[1][1] = s.y;
  scale[2][2] = s.z;
  return scale * m;
}

Decomposed Decompose(const glm::mat4& m) {
  Decomposed d;
  d.position = glm::vec3(m[3]);
  glm::mat3 basis(m);
  for (int i = 0; i < 3; ++i) {
    d.scale[i] = glm::length(basis[i]);
    // A collapsed axis is left undivided, since dividing by nearly zero would spoil the rotation.
    // The scale gets its lower bound only after this.
    if (d.scale[i] > 1e-12f) basis[i] /= d.scale[i];
  }
  d.rotation = glm::normalize(glm::quat_cast(basis));
  d.scale = glm::max(d.scale, glm::vec3(kMinimumExtent));
  return d;
}

// Works from actor.signature, whose parts must match actor.colliders in number and order. The
// earlier shapes are freed, so a pointer taken from the old actor.shape no longer holds.
void BuildShape(Actor& actor) {
  actor.parts.clear();
  actor.compound.reset();
  actor.empty.reset();
  actor.shape = nullptr;
  for (std::size_t i = 0; i < actor.signature.parts.size(); ++i) {
    const ColliderShape& shape = actor.colliders[i]->Shape();
    const glm::mat4& placement = actor.signature.parts[i].relative;
    const int index = static_cast<int>(i);
    if (const auto* compound = std::get_if<CompoundShape>(&shape)) {
      for (const CompoundChild& child : compound->children) {
        const Decomposed d = Decompose(placement);
        // The child's own placement, with the collider's scale seen along the child's axes.
        glm::mat4 local = glm::mat4_cast(d.rotation * child.rotation);
        const glm::vec3 s = ScaleInFrame(d.scale, child.rotation);
        local[0] *= s.x;
        local[1] *= s.y;
        local[2] *= s.z;
        local[3] = placement * glm::vec4(child.position, 1.0f);
        // All children of one compound collider carry that collider's index.
        AddPrimitive(actor, child.shape, local, index);
      }
    } else {
      std::visit(
          [&](const auto& primitive) {
            using T = std::decay_t<decltype(primitive)>;
            if constexpr (!std::is_same_v<T, CompoundShape>) AddPrimitive(actor, primitive, placement, index);
          },
          shape);
    }
  }
  // A lone part exactly on the frame needs no compound around it. actor.compound then stays null,
  // and ColliderOf answers with the first collider.
  const bool single = actor.parts.size() == 1 && actor.parts[0].local.getOrigin().isZero() &&
                      actor.parts[0].local.getRotation() == btQuaternion::getIdentity();
  if (actor.parts.empty()) {
    actor.empty = std::make_unique<btEmptyShape>();
    actor.shape = actor.empty.get();
  } else if (single) {
    actor.shape = actor.parts[0].shape.get();
  } else {
    actor.compound = std::make_unique<btCompoundShape>(true, static_cast<int>(actor.parts.size()));
    // Children go in the order of actor.parts, because ColliderOf uses Bullet's child index to
    // look up the part. The compound only borrows the shapes; the parts own them.
    for (auto& part : actor.parts) actor.compound->addChildShape(part.local, part.shape.get());
    actor.shape = actor.compound.get();
  }
}

float InscribedRadius(const Actor& actor) {
  float r = 0.0f;
  // Zero marks that no part has been seen yet, and is also the answer for an actor without parts.
  for (const auto& part : actor.parts) r = r == 0.0f ? part.inscribedRadius : std::min(r, part.inscribedRadius);
  return r;
}

// Tells whether the built shape still fits, comparing keys and revision counts so that no matrix
// has to be computed.
bool SignatureHolds(const Actor& actor, Kind kind) {
  const Signature& s = actor.signature;
  if (!actor.built || s.kind != kind || s.parts.size() != actor.colliders.size() || actor.chains.size() != s.parts.size())
    return false;
  RigidBody* body = actor.body.Get();
  if (s.body != (body != nullptr ? KeyOf(body->Id()) : 0)) return false;
  // Body settings count only for Kind::Body; other kinds riding on a body compare against 0 and
  // keep their shape when those settings change.
  if (s.bodyRevision != (body != nullptr && kind == Kind::Body ? RigidBodyAccess::Revision(*body) : 0)) return false;
  if (s.kinematic != (body != nullptr && body->IsKinematic())) return false;
  const Transform* frame = actor.Frame();
  // The frame's own movement does not matter, as placements are relative to it. Its world scale
  // does, because RelativeMatrix includes it.
  if (frame == nullptr || frame != actor.signedFrame || frame->LossyScale() != actor.frameScale) return false;
  for (std::size_t i = 0; i < s.parts.size(); ++i) {
    const Collider* c = actor.colliders[i].Get();
    if (c == nullptr || s.parts[i].collider != KeyOf(c->Id()) || s.parts[i].revision != c->Revision() ||
        actor.chains[i] != c->GetTransform().LocalRevisionsUpTo(frame))
      return false;
  }
  return true;
}

// Records what SignatureHolds and PlacementsHold compare against, so it has to describe the same
// state as the signature. One chain entry is stored per collider, in order, with 0 for a missing
// one.
void NoteSignatureSources(Actor& actor) {
  const Transform* frame = actor.Frame();
  actor.signedFrame = frame;
  actor.frameScale = frame != nullptr ? frame->LossyScale() : glm::vec3(1.0f);
  actor.chains.clear();
  actor.chained = false;
  for (const auto& ref : actor.colliders) {
    const Collider* c = ref.Get();
    actor.chains.push_back(c != nullptr && frame != nullptr ? c->GetTransform().LocalRevisionsUpTo(frame) : 0);
    actor.chained = actor.chained || c == nullptr || &c->GetTransform() != frame;
  }
}

// Quick test for actors whose colliders all sit on the frame itself, where only the frame's scale
// can alter a placement. For a chained actor it returns false without looking further.
bool PlacementsHold(const Actor& actor) {
  // With the layout unchanged, so is the frame: its body or first collider is the same. One that
  // has not moved since it was read has not changed scale either.
  const Transform* frame = actor.signedFrame;
  return !actor.chained && frame != nullptr && (actor.read.Holds(*frame) || frame->LossyScale() == actor.frameScale);
}

// Expects every collider and the frame to exist. Parts follow the order of actor.colliders, which
// BuildShape relies on.
void BuildSignature(const Actor& actor, Kind kind, Signature& out) {
  out.kind = kind;
  out.parts.clear();
  RigidBody* body = actor.body.Get();
  out.body = body != nullptr ? KeyOf(body->Id()) : 0;
  out.bodyRevision = body != nullptr && kind == Kind::Body ? RigidBodyAccess::Revision(*body) : 0;
  out.kinematic = body != nullptr && body->IsKinematic();
  const Transform* frame = actor.Frame();
  for (const auto& ref : actor.colliders) {
    Collider* c = ref.Get();
    SignaturePart part;
    part.collider = KeyOf(c->Id());
    part.revision = c->Revision();
    part.relative = RelativeMatrix(c->GetTransform(), *frame);
    out.parts.push_back(part);
  }
}

}  // namespace engine::bullet
