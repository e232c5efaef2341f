#include "platform/physics/bullet/bullet_physics.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <unordered_map>
#include <variant>

#include <btBulletDynamicsCommon.h>

#include "platform/rig/fabrik.h"
#include "platform/core/game_object.h"
#include "platform/rig/rig.h"
#include "platform/physics/rope_simulation.h"
#include "platform/core/transform.h"

namespace engine {
namespace {

// A kinematic move longer than this in one fixed step is a jump (a placement), not a sweep.
constexpr float kTeleportDistance = 2.0f;
// An overlap begins at real penetration and lasts while the deepest point stays closer than
// this: a ball resting on a trigger's face does not flicker in and out.
constexpr float kTriggerExitDistance = 0.005f;
// Colliders have no size below this, so a ball shrunk to nothing keeps a valid shape.
constexpr float kMinimumExtent = 1e-4f;
// Swept-sphere CCD radius as a fraction of a body's smallest half size.
constexpr float kCcdRadiusFraction = 0.8f;
// Materials of colliders without a body, as a body's defaults.
constexpr float kStaticFriction = 0.6f;
constexpr float kStaticBounciness = 0.0f;

// Collision groups. Static colliders and kinematic bodies do not meet one another; static
// triggers see moving bodies only, triggers on bodies also see static colliders.
enum Group : int {
  kGroupStatic = 1 << 6,
  kGroupKinematic = 1 << 7,
  kGroupDynamic = 1 << 8,
  kGroupStaticTrigger = 1 << 9,
  kGroupMovingTrigger = 1 << 10,
};
constexpr int kMaskStatic = kGroupDynamic | kGroupMovingTrigger;
constexpr int kMaskKinematic = kGroupDynamic | kGroupStaticTrigger | kGroupMovingTrigger;
constexpr int kMaskDynamic = kGroupStatic | kGroupKinematic | kGroupDynamic | kGroupStaticTrigger | kGroupMovingTrigger;
constexpr int kMaskStaticTrigger = kGroupKinematic | kGroupDynamic;
constexpr int kMaskMovingTrigger = kGroupStatic | kGroupKinematic | kGroupDynamic;

std::uint64_t KeyOf(ObjectId id) { return (static_cast<std::uint64_t>(id.slot) << 32) | id.generation; }

btVector3 ToBt(const glm::vec3& v) { return {v.x, v.y, v.z}; }
btQuaternion ToBt(const glm::quat& q) { return {q.x, q.y, q.z, q.w}; }
glm::vec3 ToGlm(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
glm::quat ToGlm(const btQuaternion& q) { return {q.w(), q.x(), q.y(), q.z()}; }
btTransform Pose(const glm::vec3& position, const glm::quat& rotation) {
  return btTransform(ToBt(glm::normalize(rotation)), ToBt(position));
}

// Averages, as most engines combine materials by default (Bullet multiplies them).
bool CombineMaterials(btManifoldPoint& point, const btCollisionObjectWrapper* a, int, int, const btCollisionObjectWrapper* b,
                      int, int) {
  const btCollisionObject* objectA = a->getCollisionObject();
  const btCollisionObject* objectB = b->getCollisionObject();
  point.m_combinedFriction = 0.5f * (objectA->getFriction() + objectB->getFriction());
  point.m_combinedRestitution = 0.5f * (objectA->getRestitution() + objectB->getRestitution());
  return true;
}

// The placement of `t` relative to `ancestor`'s frame, scale included, from local values only:
// it does not wobble with rounding while the ancestor moves.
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

// The shortest rotation taking unit vector `from` onto unit vector `to`.
glm::quat FromTo(const glm::vec3& from, const glm::vec3& to) {
  const float d = glm::dot(from, to);
  if (d < -0.999999f) {
    glm::vec3 axis = glm::cross(glm::vec3(1.0f, 0.0f, 0.0f), from);
    if (glm::length(axis) < 1e-6f) axis = glm::cross(glm::vec3(0.0f, 1.0f, 0.0f), from);
    return glm::angleAxis(3.14159265f, glm::normalize(axis));
  }
  const glm::vec3 c = glm::cross(from, to);
  return glm::normalize(glm::quat(1.0f + d, c.x, c.y, c.z));
}

int Depth(const Transform& t) {
  int depth = 0;
  for (const Transform* at = t.Parent(); at != nullptr; at = at->Parent()) ++depth;
  return depth;
}

// A rigid placement and a scale taken apart from a matrix.
struct Decomposed {
  glm::vec3 position{0.0f};
  glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
  glm::vec3 scale{1.0f};
};

Decomposed Decompose(const glm::mat4& m) {
  Decomposed d;
  d.position = glm::vec3(m[3]);
  glm::mat3 basis(m);
  for (int i = 0; i < 3; ++i) {
    d.scale[i] = glm::length(basis[i]);
    if (d.scale[i] > 1e-12f) basis[i] /= d.scale[i];
  }
  d.rotation = glm::normalize(glm::quat_cast(basis));
  d.scale = glm::max(d.scale, glm::vec3(kMinimumExtent));
  return d;
}

// Scale seen in a child's own frame: a rotated child of a non-uniformly scaled parent is
// approximated by the scale along its axes.
glm::vec3 ScaleInFrame(const glm::vec3& scale, const glm::quat& rotation) {
  const glm::mat3 r = glm::mat3_cast(rotation);
  glm::vec3 out;
  for (int i = 0; i < 3; ++i) out[i] = glm::length(scale * r[i]);
  return glm::max(out, glm::vec3(kMinimumExtent));
}

enum class Kind { Static, Body, Trigger };

// One primitive of an actor's shape and which of the actor's colliders it came from.
struct Part {
  std::unique_ptr<btCollisionShape> shape;
  btTransform local;
  int collider = 0;
  float inscribedRadius = 0.0f;
};

struct SignaturePart {
  std::uint64_t collider = 0;
  std::uint32_t revision = 0;
  glm::mat4 relative{1.0f};
  bool operator==(const SignaturePart&) const = default;
};

// Everything a rebuild of an actor's Bullet object depends on.
struct Signature {
  Kind kind = Kind::Static;
  std::uint32_t bodyRevision = 0;
  bool kinematic = false;
  std::uint64_t body = 0;
  std::vector<SignaturePart> parts;
  bool operator==(const Signature&) const = default;
};

struct State;

// The simulated side of one body, static collider or trigger.
struct Actor {
  Kind kind = Kind::Static;
  std::uint64_t key = 0;
  Ref<RigidBody> body;
  std::vector<Ref<Collider>> colliders;
  // The scene object trigger pairs are keyed by: a trigger's own, else the body's or collider's.
  std::uint64_t objectKey = 0;
  std::uint64_t epoch = 0;
  Signature signature;
  bool built = false;

  std::vector<Part> parts;
  std::unique_ptr<btCompoundShape> compound;
  std::unique_ptr<btCollisionShape> empty;
  btCollisionShape* shape = nullptr;
  std::unique_ptr<btCollisionObject> object;
  std::unique_ptr<btMotionState> motion;
  bool kinematic = false;
  bool inWorld = false;

  // Following (kinematic bodies, triggers): swept from `from` to `to` across the substeps.
  bool following = false;
  bool followsBody = false;  // a trigger riding on a dynamic body
  Actor* host = nullptr;
  // The body a trigger rides on: their pair is never reported, so Bullet is told to skip it.
  const btCollisionObject* ignored = nullptr;
  btTransform relative = btTransform::getIdentity();
  glm::vec3 fromPosition{0.0f}, toPosition{0.0f};
  glm::quat fromRotation{1.0f, 0.0f, 0.0f, 0.0f}, toRotation{1.0f, 0.0f, 0.0f, 0.0f};
  // The scene placement last seen or written: a difference is the game moving the object.
  glm::vec3 lastPosition{0.0f};
  glm::quat lastRotation{1.0f, 0.0f, 0.0f, 0.0f};
  bool placed = false;

  // Game forces held for every substep of this step (Bullet clears forces after each).
  glm::vec3 force{0.0f};
  int depth = 0;

  btRigidBody* Rigid() const { return kind == Kind::Body ? static_cast<btRigidBody*>(object.get()) : nullptr; }
  Transform* Frame() const {
    if (kind == Kind::Body) return body ? &body->GetTransform() : nullptr;
    Collider* c = colliders.empty() ? nullptr : colliders.front().Get();
    return c != nullptr ? &c->GetTransform() : nullptr;
  }
  btTransform PoseAt(float fraction) const {
    if (fraction >= 1.0f) return Pose(toPosition, toRotation);
    return Pose(glm::mix(fromPosition, toPosition, fraction), glm::slerp(fromRotation, toRotation, fraction));
  }
};

// Kinematic bodies read their placement from the scene, swept across the step's substeps.
class FollowMotionState final : public btMotionState {
 public:
  FollowMotionState(const Actor& actor, const float& fraction) : _actor(actor), _fraction(fraction) {}
  void getWorldTransform(btTransform& transform) const override { transform = _actor.PoseAt(_fraction); }
  void setWorldTransform(const btTransform&) override {}

 private:
  const Actor& _actor;
  const float& _fraction;
};

struct PairKey {
  std::uint64_t trigger = 0;
  std::uint64_t other = 0;
  auto operator<=>(const PairKey&) const = default;
};

struct JointState {
  bool captured = false;
  btTransform frameParent = btTransform::getIdentity();
  btTransform frameChild = btTransform::getIdentity();
  std::unique_ptr<btTypedConstraint> constraint;
  Actor* parent = nullptr;
  Actor* child = nullptr;
};

struct RagdollState {
  RagdollSwitcher* switcher = nullptr;
  ObjectId id;
  std::vector<JointState> joints;
  bool seen = false;
};

struct ChainState {
  IKChain* chain = nullptr;
  ObjectId id;
  std::vector<float> lengths;
  std::vector<glm::vec3> joints;
  bool seen = false;
};

// A particle held by an attachment: in the target's frame, or in a pulled body's frame.
struct Hold {
  int particle = 0;
  glm::vec3 local{0.0f};
};

struct AttachmentState {
  ParticleAttachment* attachment = nullptr;
  ObjectId id;
  ObjectId ropeId;
  ObjectId targetId;
  Actor* body = nullptr;  // the pulled body, else pinned to the target
  std::vector<Hold> holds;
  glm::mat4 fromTarget{1.0f}, toTarget{1.0f};
  bool seen = false;
};

struct RopeRecord {
  Rope* rope = nullptr;
  ObjectId id;
  RopeState state;
  float reeled = 0.0f;
  bool seen = false;
};

}  // namespace

struct BulletPhysicsBackend::State {
  explicit State(const BulletPhysicsSettings& chosen) : settings(chosen) {
    gContactAddedCallback = &CombineMaterials;
    configuration = std::make_unique<btDefaultCollisionConfiguration>();
    dispatcher = std::make_unique<btCollisionDispatcher>(configuration.get());
    broadphase = std::make_unique<btDbvtBroadphase>();
    solver = std::make_unique<btSequentialImpulseConstraintSolver>();
    world = std::make_unique<btDiscreteDynamicsWorld>(dispatcher.get(), broadphase.get(), solver.get(), configuration.get());
    world->setForceUpdateAllAabbs(false);
    world->setInternalTickCallback(&State::AfterSubstep, this, false);
    world->setGravity(ToBt(gravity));
  }

  ~State() {
    for (auto& ragdoll : ragdolls)
      for (auto& joint : ragdoll.joints) RemoveJoint(joint);
    for (auto& actor : actors) RemoveFromWorld(*actor);
  }

  BulletPhysicsSettings settings;
  std::unique_ptr<btDefaultCollisionConfiguration> configuration;
  std::unique_ptr<btCollisionDispatcher> dispatcher;
  std::unique_ptr<btDbvtBroadphase> broadphase;
  std::unique_ptr<btSequentialImpulseConstraintSolver> solver;
  std::unique_ptr<btDiscreteDynamicsWorld> world;
  glm::vec3 gravity{0.0f, -9.81f, 0.0f};

  std::vector<std::unique_ptr<Actor>> actors;  // first-seen order
  std::unordered_map<std::uint64_t, Actor*> byKey;
  std::vector<Actor*> order;  // this sync's actors, in the world's collider order
  std::vector<Actor*> dynamicOrder;
  std::uint64_t epoch = 0;
  float fraction = 1.0f;

  std::vector<PairKey> previousPairs;
  std::vector<PairKey> currentPairs;
  std::vector<TriggerEntry> pendingEntries;

  std::vector<RagdollState> ragdolls;
  std::vector<ChainState> chains;
  std::vector<RopeRecord> ropes;
  std::vector<AttachmentState> attachments;
  std::vector<RopeBody> ropeBodies;
  std::vector<Actor*> ropeBodyActors;
  std::vector<RopeState*> ropeStates;

  Signature scratch;

  // ---- actors ----

  Actor& Gather(Kind kind, std::uint64_t key) {
    auto it = byKey.find(key);
    Actor* actor = nullptr;
    if (it == byKey.end()) {
      actors.push_back(std::make_unique<Actor>());
      actor = actors.back().get();
      actor->key = key;
      actor->kind = kind;
      byKey.emplace(key, actor);
    } else {
      actor = it->second;
    }
    if (actor->epoch != epoch) {
      actor->epoch = epoch;
      actor->colliders.clear();
      order.push_back(actor);
    }
    return *actor;
  }

  void GatherColliders(const PhysicsWorld& scene) {
    ++epoch;
    order.clear();
    for (const auto& ref : scene.Colliders()) {
      Collider* collider = ref.Get();
      if (collider == nullptr || !collider->IsSimulated()) continue;
      RigidBody* body = collider->AttachedRigidBody();
      if (body != nullptr) {
        // The body takes part even when it carries only triggers: they ride on it.
        Actor& host = Gather(Kind::Body, KeyOf(body->Id()));
        host.body = Ref<RigidBody>(body);
        if (!collider->IsTrigger()) host.colliders.emplace_back(collider);
      }
      if (collider->IsTrigger() || body == nullptr) {
        Actor& actor = Gather(collider->IsTrigger() ? Kind::Trigger : Kind::Static, KeyOf(collider->Id()));
        actor.body = Ref<RigidBody>(body);
        actor.colliders.emplace_back(collider);
      }
    }
  }

  void BuildSignature(const Actor& actor, Kind kind, Signature& out) const {
    out.kind = kind;
    out.parts.clear();
    RigidBody* body = actor.body.Get();
    out.body = body != nullptr ? KeyOf(body->Id()) : 0;
    out.bodyRevision = body != nullptr && kind == Kind::Body ? body->Revision() : 0;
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

  static void AddPrimitive(Actor& actor, const std::variant<SphereShape, BoxShape, CapsuleShape>& primitive,
                           const glm::mat4& placement, int collider) {
    const Decomposed d = Decompose(placement);
    Part part;
    part.collider = collider;
    glm::vec3 center(0.0f);
    if (const auto* sphere = std::get_if<SphereShape>(&primitive)) {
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
    part.local = Pose(glm::vec3(placement * glm::vec4(center, 1.0f)), d.rotation);
    actor.parts.push_back(std::move(part));
  }

  static void BuildShape(Actor& actor) {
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
    const bool single = actor.parts.size() == 1 && actor.parts[0].local.getOrigin().isZero() &&
                        actor.parts[0].local.getRotation() == btQuaternion::getIdentity();
    if (actor.parts.empty()) {
      actor.empty = std::make_unique<btEmptyShape>();
      actor.shape = actor.empty.get();
    } else if (single) {
      actor.shape = actor.parts[0].shape.get();
    } else {
      actor.compound = std::make_unique<btCompoundShape>(true, static_cast<int>(actor.parts.size()));
      for (auto& part : actor.parts) actor.compound->addChildShape(part.local, part.shape.get());
      actor.shape = actor.compound.get();
    }
  }

  float InscribedRadius(const Actor& actor) const {
    float r = 0.0f;
    for (const auto& part : actor.parts) r = r == 0.0f ? part.inscribedRadius : std::min(r, part.inscribedRadius);
    return r;
  }

  void RemoveFromWorld(Actor& actor) {
    if (!actor.inWorld) return;
    if (btRigidBody* rigid = actor.Rigid())
      world->removeRigidBody(rigid);
    else
      world->removeCollisionObject(actor.object.get());
    actor.inWorld = false;
  }

  void ScenePlacement(const Actor& actor, glm::vec3& position, glm::quat& rotation) const {
    const Transform* frame = actor.Frame();
    position = frame->Position();
    rotation = frame->Rotation();
  }

  // (Re)makes the Bullet object of an actor whose signature changed.
  void Build(Actor& actor, bool justCreated) {
    RigidBody* body = actor.body.Get();
    glm::vec3 position;
    glm::quat rotation;
    ScenePlacement(actor, position, rotation);
    const bool wasKinematic = actor.kinematic;
    RemoveFromWorld(actor);
    BuildShape(actor);
    actor.objectKey = 0;

    if (actor.kind == Kind::Body) {
      actor.kinematic = body->IsKinematic();
      actor.objectKey = KeyOf(body->GetGameObject().Id());
      const float mass = actor.kinematic ? 0.0f : std::max(body->Mass(), 1e-4f);
      btVector3 inertia(0.0f, 0.0f, 0.0f);
      if (!actor.kinematic && !actor.parts.empty()) actor.shape->calculateLocalInertia(mass, inertia);
      btRigidBody* rigid = actor.Rigid();
      if (rigid == nullptr) {
        actor.fromPosition = actor.toPosition = position;
        actor.fromRotation = actor.toRotation = rotation;
        btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, actor.shape, inertia);
        info.m_startWorldTransform = Pose(position, rotation);
        actor.object = std::make_unique<btRigidBody>(info);
        rigid = actor.Rigid();
        rigid->setLinearVelocity(ToBt(body->Velocity()));
        rigid->setAngularVelocity(ToBt(body->AngularVelocity()));
        actor.lastPosition = position;
        actor.lastRotation = rotation;
        actor.placed = true;
      } else {
        rigid->setCollisionShape(actor.shape);
      }
      // Kinematic and dynamic swap by leaving the world, changing flags and mass, and coming
      // back: Bullet files a body as static or moving only when it is added.
      int flags = rigid->getCollisionFlags() & ~(btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_STATIC_OBJECT);
      flags |= btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK;
      if (actor.kinematic) flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
      rigid->setCollisionFlags(flags);
      rigid->setMassProps(mass, inertia);
      rigid->updateInertiaTensor();
      rigid->setFriction(body->Friction());
      rigid->setRestitution(body->Bounciness());
      rigid->setDamping(body->LinearDamping(), body->AngularDamping());
      if (body->UseGravity()) {
        rigid->setFlags(rigid->getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
      } else {
        rigid->setFlags(rigid->getFlags() | BT_DISABLE_WORLD_GRAVITY);
        rigid->setGravity(btVector3(0.0f, 0.0f, 0.0f));
      }
      if (actor.kinematic) {
        if (justCreated || !wasKinematic) {
          // Starts where the scene has it, at rest: a switch to kinematic is a placement.
          actor.fromPosition = actor.toPosition = position;
          actor.fromRotation = actor.toRotation = rotation;
          rigid->setWorldTransform(Pose(position, rotation));
          rigid->setInterpolationWorldTransform(rigid->getWorldTransform());
        }
        actor.motion = std::make_unique<FollowMotionState>(actor, fraction);
        rigid->setMotionState(actor.motion.get());
        rigid->setCcdMotionThreshold(0.0f);
        rigid->setActivationState(DISABLE_DEACTIVATION);
        world->addRigidBody(rigid, kGroupKinematic, actor.parts.empty() ? 0 : kMaskKinematic);
      } else {
        rigid->setMotionState(nullptr);
        actor.motion.reset();
        const float r = InscribedRadius(actor);
        rigid->setCcdMotionThreshold(r);
        rigid->setCcdSweptSphereRadius(kCcdRadiusFraction * r);
        if (rigid->getActivationState() == DISABLE_DEACTIVATION) rigid->forceActivationState(ACTIVE_TAG);
        world->addRigidBody(rigid, kGroupDynamic, actor.parts.empty() ? 0 : kMaskDynamic);
        rigid->forceActivationState(ACTIVE_TAG);
        rigid->activate(true);
        if (body->UseGravity()) rigid->setGravity(ToBt(gravity));
      }
      rigid->setUserPointer(&actor);
    } else {
      Collider* collider = actor.colliders.front().Get();
      actor.objectKey = KeyOf(collider->GetGameObject().Id());
      actor.object = std::make_unique<btCollisionObject>();
      actor.ignored = nullptr;
      actor.object->setCollisionShape(actor.shape);
      actor.object->setWorldTransform(Pose(position, rotation));
      actor.object->setFriction(kStaticFriction);
      actor.object->setRestitution(kStaticBounciness);
      actor.object->setUserPointer(&actor);
      actor.fromPosition = actor.toPosition = position;
      actor.fromRotation = actor.toRotation = rotation;
      actor.lastPosition = position;
      actor.lastRotation = rotation;
      actor.placed = true;
      actor.kinematic = false;
      if (actor.kind == Kind::Static) {
        actor.object->setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK);
        actor.object->setActivationState(ISLAND_SLEEPING);
        world->addCollisionObject(actor.object.get(), kGroupStatic, kMaskStatic);
      } else if (actor.body.Get() == nullptr) {
        actor.object->setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_NO_CONTACT_RESPONSE);
        actor.object->setActivationState(ISLAND_SLEEPING);
        world->addCollisionObject(actor.object.get(), kGroupStaticTrigger, kMaskStaticTrigger);
      } else {
        actor.object->setCollisionFlags(btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_NO_CONTACT_RESPONSE);
        actor.object->setActivationState(DISABLE_DEACTIVATION);
        world->addCollisionObject(actor.object.get(), kGroupMovingTrigger, kMaskMovingTrigger);
      }
    }
    actor.inWorld = true;
    actor.built = true;
  }

  void Destroy(Actor& actor) {
    for (auto& ragdoll : ragdolls)
      for (auto& joint : ragdoll.joints)
        if (joint.parent == &actor || joint.child == &actor) RemoveJoint(joint);
    for (auto& attachment : attachments)
      if (attachment.body == &actor) {
        attachment.body = nullptr;
        attachment.holds.clear();
      }
    RemoveFromWorld(actor);
    // A body out of the simulation is at rest: one that comes back does not keep a stale speed.
    if (actor.kind == Kind::Body)
      if (RigidBody* body = actor.body.Get()) body->WriteBackVelocity(glm::vec3(0.0f), glm::vec3(0.0f));
    byKey.erase(actor.key);
  }

  // Brings the Bullet world in line with the scene. With `forStep`, also takes the game's
  // velocity changes and forces, which only a step may consume.
  void Sync(const PhysicsWorld& scene, bool forStep) {
    if (scene.Gravity() != gravity) {
      gravity = scene.Gravity();
      world->setGravity(ToBt(gravity));
      for (auto& actor : actors)
        if (btRigidBody* rigid = actor->Rigid(); rigid != nullptr && !actor->kinematic && actor->body &&
                                                 actor->body->UseGravity())
          rigid->setGravity(ToBt(gravity));
    }

    GatherColliders(scene);
    // Gone actors leave first, in first-seen order, so the world's order is the same every run.
    for (auto& actor : actors)
      if (actor->epoch != epoch) Destroy(*actor);
    std::erase_if(actors, [&](const std::unique_ptr<Actor>& a) { return a->epoch != epoch; });

    for (Actor* actor : order) {
      BuildSignature(*actor, actor->kind == Kind::Body ? Kind::Body : (actor->colliders.front()->IsTrigger() ? Kind::Trigger : Kind::Static),
                     scratch);
      if (!actor->built || !(scratch == actor->signature) || scratch.kind != actor->kind) {
        const bool justCreated = !actor->built;
        if (scratch.kind != actor->kind) {
          RemoveFromWorld(*actor);
          actor->object.reset();
          actor->kind = scratch.kind;
        }
        std::swap(actor->signature, scratch);
        Build(*actor, justCreated);
      }
    }

    // Triggers on dynamic bodies ride on them; the rest follow their own transforms.
    for (Actor* actor : order) {
      if (actor->kind == Kind::Body) actor->following = actor->kinematic;
      if (actor->kind != Kind::Trigger) continue;
      actor->host = nullptr;
      actor->followsBody = false;
      actor->following = actor->body.Get() != nullptr;
      if (RigidBody* body = actor->body.Get(); body != nullptr && !body->IsKinematic()) {
        auto it = byKey.find(KeyOf(body->Id()));
        if (it != byKey.end() && it->second->kind == Kind::Body && !it->second->kinematic) {
          actor->host = it->second;
          actor->followsBody = true;
          const Decomposed d = Decompose(RelativeMatrix(actor->colliders.front()->GetTransform(), body->GetTransform()));
          actor->relative = Pose(d.position, d.rotation);
        }
      }
      const btCollisionObject* rider = nullptr;
      if (RigidBody* body = actor->body.Get()) {
        auto it = byKey.find(KeyOf(body->Id()));
        if (it != byKey.end() && it->second->kind == Kind::Body) rider = it->second->object.get();
      }
      if (actor->ignored != rider) {
        if (actor->ignored != nullptr) actor->object->setIgnoreCollisionCheck(actor->ignored, false);
        if (rider != nullptr) actor->object->setIgnoreCollisionCheck(rider, true);
        actor->ignored = rider;
      }
    }

    for (Actor* actor : order) Place(*actor, forStep);
  }

  void Place(Actor& actor, bool forStep) {
    glm::vec3 position;
    glm::quat rotation;
    ScenePlacement(actor, position, rotation);
    btRigidBody* rigid = actor.Rigid();
    if (actor.kind == Kind::Body && !actor.kinematic) {
      RigidBody* body = actor.body.Get();
      if (position != actor.lastPosition || rotation != actor.lastRotation) {
        // The game moved it: put it there, keeping its velocity.
        rigid->setWorldTransform(Pose(position, rotation));
        rigid->setInterpolationWorldTransform(rigid->getWorldTransform());
        rigid->activate(true);
        world->updateSingleAabb(rigid);
        actor.lastPosition = position;
        actor.lastRotation = rotation;
      }
      if (forStep) {
        if (body->ConsumeVelocityDirty()) {
          rigid->setLinearVelocity(ToBt(body->Velocity()));
          rigid->setAngularVelocity(ToBt(body->AngularVelocity()));
          rigid->activate(true);
        }
        actor.force = body->ConsumePendingForce() + body->ConsumePendingAcceleration() * body->Mass();
        if (actor.force != glm::vec3(0.0f)) rigid->activate(true);
      }
      return;
    }
    if (actor.kind == Kind::Body && forStep) {
      // Kinematic bodies move as their transforms do; what the game sets on them has no effect.
      RigidBody* body = actor.body.Get();
      body->ConsumeVelocityDirty();
      body->ConsumePendingForce();
      body->ConsumePendingAcceleration();
      actor.force = glm::vec3(0.0f);
    }
    if (actor.kind == Kind::Static || (actor.kind == Kind::Trigger && !actor.following)) {
      if (position != actor.lastPosition || rotation != actor.lastRotation) {
        actor.object->setWorldTransform(Pose(position, rotation));
        world->updateSingleAabb(actor.object.get());
        actor.lastPosition = position;
        actor.lastRotation = rotation;
      }
      return;
    }
    if (actor.followsBody) return;
    // Following: sweep from where it was to where the scene has it now, or jump there.
    actor.toPosition = position;
    actor.toRotation = rotation;
    if (glm::length(actor.toPosition - actor.fromPosition) > kTeleportDistance) {
      actor.fromPosition = position;
      actor.fromRotation = rotation;
      const btTransform pose = Pose(position, rotation);
      actor.object->setWorldTransform(pose);
      actor.object->setInterpolationWorldTransform(pose);
      world->updateSingleAabb(actor.object.get());
    }
    if (glm::dot(actor.fromRotation, actor.toRotation) < 0.0f) actor.fromRotation = -actor.fromRotation;
  }

  // Sets followers and riders to their placement for the coming substep.
  void PlaceFollowers() {
    for (Actor* actor : order) {
      if (actor->kind != Kind::Trigger || !actor->following) continue;
      const btTransform pose = actor->followsBody ? actor->host->object->getWorldTransform() * actor->relative : actor->PoseAt(fraction);
      actor->object->setWorldTransform(pose);
    }
  }

  void EndStep() {
    // Parents first, so that a child's world placement is set under its parent's final one.
    dynamicOrder.clear();
    for (Actor* actor : order) {
      if (actor->kind != Kind::Body) continue;
      btRigidBody* rigid = actor->Rigid();
      RigidBody* body = actor->body.Get();
      if (actor->kinematic) {
        actor->fromPosition = actor->toPosition;
        actor->fromRotation = actor->toRotation;
        body->WriteBackVelocity(ToGlm(rigid->getLinearVelocity()), ToGlm(rigid->getAngularVelocity()));
        continue;
      }
      actor->depth = Depth(body->GetTransform());
      dynamicOrder.push_back(actor);
    }
    std::stable_sort(dynamicOrder.begin(), dynamicOrder.end(), [](const Actor* a, const Actor* b) { return a->depth < b->depth; });
    for (Actor* actor : dynamicOrder) {
      btRigidBody* rigid = actor->Rigid();
      RigidBody* body = actor->body.Get();
      if (rigid->isActive()) {
        Transform& t = body->GetTransform();
        const btTransform& pose = rigid->getWorldTransform();
        t.SetPosition(ToGlm(pose.getOrigin()));
        t.SetRotation(ToGlm(pose.getRotation()));
      }
      body->WriteBackVelocity(ToGlm(rigid->getLinearVelocity()), ToGlm(rigid->getAngularVelocity()));
    }
    // Read back only once all are written: a parent's write moves its children.
    for (Actor* actor : dynamicOrder) ScenePlacement(*actor, actor->lastPosition, actor->lastRotation);
    for (Actor* actor : order) {
      if (actor->kind == Kind::Trigger && actor->following && !actor->followsBody) {
        actor->fromPosition = actor->toPosition;
        actor->fromRotation = actor->toRotation;
      }
    }
  }

  // ---- triggers ----

  static void AfterSubstep(btDynamicsWorld* dynamicsWorld, btScalar) {
    static_cast<State*>(dynamicsWorld->getWorldUserInfo())->ScanTriggers();
  }

  static Collider* ColliderOf(const Actor& actor, int childIndex) {
    int index = 0;
    if (childIndex >= 0 && static_cast<std::size_t>(childIndex) < actor.parts.size() && actor.compound)
      index = actor.parts[static_cast<std::size_t>(childIndex)].collider;
    if (static_cast<std::size_t>(index) >= actor.colliders.size()) return nullptr;
    return actor.colliders[static_cast<std::size_t>(index)].Get();
  }

  bool WasPresent(const PairKey& key) const { return std::binary_search(previousPairs.begin(), previousPairs.end(), key); }

  void ScanTriggers() {
    currentPairs.clear();
    const int manifolds = dispatcher->getNumManifolds();
    for (int i = 0; i < manifolds; ++i) {
      const btPersistentManifold* manifold = dispatcher->getManifoldByIndexInternal(i);
      const int points = manifold->getNumContacts();
      if (points == 0) continue;
      const auto* a = static_cast<const Actor*>(manifold->getBody0()->getUserPointer());
      const auto* b = static_cast<const Actor*>(manifold->getBody1()->getUserPointer());
      if (a == nullptr || b == nullptr) continue;
      const bool aTrigger = a->kind == Kind::Trigger;
      const bool bTrigger = b->kind == Kind::Trigger;
      if (aTrigger == bTrigger) continue;
      const Actor* trigger = aTrigger ? a : b;
      const Actor* other = aTrigger ? b : a;
      const PairKey key{trigger->objectKey, other->objectKey};
      // An object's own trigger, or one riding on the same body, does not see it.
      if (key.trigger == key.other || (trigger->body.Get() != nullptr && trigger->body == other->body)) continue;
      float deepest = 0.0f;
      int otherChild = -1;
      for (int p = 0; p < points; ++p) {
        const btManifoldPoint& point = manifold->getContactPoint(p);
        if (p == 0 || point.getDistance() < deepest) {
          deepest = point.getDistance();
          otherChild = aTrigger ? point.m_index1 : point.m_index0;
        }
      }
      const bool present = deepest < 0.0f || (deepest < kTriggerExitDistance && WasPresent(key));
      if (!present) continue;
      if (std::find(currentPairs.begin(), currentPairs.end(), key) != currentPairs.end()) continue;
      currentPairs.push_back(key);
      if (WasPresent(key)) continue;
      Collider* triggerCollider = trigger->colliders.front().Get();
      Collider* otherCollider = ColliderOf(*other, otherChild);
      if (triggerCollider != nullptr && otherCollider != nullptr)
        pendingEntries.push_back({Ref<Collider>(triggerCollider), Ref<Collider>(otherCollider)});
    }
    std::sort(currentPairs.begin(), currentPairs.end());
    std::swap(previousPairs, currentPairs);
  }

  // ---- ragdolls ----

  void RemoveJoint(JointState& joint) {
    if (joint.constraint) world->removeConstraint(joint.constraint.get());
    joint.constraint.reset();
    joint.parent = joint.child = nullptr;
  }

  RagdollState& RagdollOf(RagdollSwitcher* switcher) {
    for (auto& state : ragdolls)
      if (state.switcher == switcher && state.id == switcher->Id()) return state;
    ragdolls.push_back({});
    ragdolls.back().switcher = switcher;
    ragdolls.back().id = switcher->Id();
    return ragdolls.back();
  }

  Actor* BodyActorOf(GameObject* object) {
    if (object == nullptr) return nullptr;
    auto* body = object->GetComponent<RigidBody>();
    if (body == nullptr) return nullptr;
    auto it = byKey.find(KeyOf(body->Id()));
    return it != byKey.end() && it->second->kind == Kind::Body && it->second->inWorld ? it->second : nullptr;
  }

  static btTransform JointFrame(const Transform& limb, const glm::vec3& worldPivot, const glm::quat& worldBasis) {
    return Pose(limb.Position(), limb.Rotation()).inverse() * Pose(worldPivot, worldBasis);
  }

  // Standing limbs are kinematic; joints exist only while the rig is a ragdoll.
  void PrepareRagdolls() {
    for (auto& state : ragdolls) state.seen = false;
    for (RagdollSwitcher* switcher : RigRegistry::Ragdolls()) {
      RagdollState& state = RagdollOf(switcher);
      state.seen = true;
      const bool ragdoll = switcher->IsRagdoll() && switcher->IsActiveAndEnabled();
      for (const auto& limb : switcher->Limbs())
        if (GameObject* object = limb.Get())
          if (auto* body = object->GetComponent<RigidBody>(); body != nullptr && body->IsKinematic() == switcher->IsRagdoll())
            body->SetKinematic(!switcher->IsRagdoll());
      const auto& joints = switcher->Joints();
      state.joints.resize(joints.size());
      for (std::size_t i = 0; i < joints.size(); ++i) {
        JointState& joint = state.joints[i];
        GameObject* parent = joints[i].parent.Get();
        GameObject* child = joints[i].child.Get();
        if (!joint.captured && parent != nullptr && child != nullptr) {
          // The rest relation of the two limbs is the pose the rig is first seen in.
          const Transform& p = parent->GetTransform();
          const glm::vec3 worldPivot = p.TransformPoint(joints[i].pivot);
          const glm::vec3 reference = joints[i].kind == RagdollJoint::Kind::Hinge ? glm::vec3(0, 0, 1) : glm::vec3(1, 0, 0);
          const glm::vec3 axis = glm::length(joints[i].axis) > 1e-6f ? glm::normalize(joints[i].axis) : reference;
          const glm::quat worldBasis = p.Rotation() * FromTo(reference, axis);
          joint.frameParent = JointFrame(p, worldPivot, worldBasis);
          joint.frameChild = JointFrame(child->GetTransform(), worldPivot, worldBasis);
          joint.captured = true;
        }
        if (!ragdoll && joint.constraint) RemoveJoint(joint);
      }
    }
    for (auto& state : ragdolls)
      if (!state.seen)
        for (auto& joint : state.joints) RemoveJoint(joint);
    std::erase_if(ragdolls, [](const RagdollState& s) { return !s.seen; });
  }

  void ConnectRagdolls() {
    for (auto& state : ragdolls) {
      RagdollSwitcher* switcher = state.switcher;
      if (!switcher->IsRagdoll() || !switcher->IsActiveAndEnabled()) continue;
      const auto& joints = switcher->Joints();
      for (std::size_t i = 0; i < joints.size() && i < state.joints.size(); ++i) {
        JointState& joint = state.joints[i];
        Actor* parent = BodyActorOf(joints[i].parent.Get());
        Actor* child = BodyActorOf(joints[i].child.Get());
        const bool usable = joint.captured && parent != nullptr && child != nullptr && !parent->kinematic && !child->kinematic;
        if (joint.constraint && (!usable || joint.parent != parent || joint.child != child)) RemoveJoint(joint);
        if (!usable || joint.constraint) continue;
        btRigidBody& a = *parent->Rigid();
        btRigidBody& b = *child->Rigid();
        if (joints[i].kind == RagdollJoint::Kind::Hinge) {
          auto hinge = std::make_unique<btHingeConstraint>(a, b, joint.frameParent, joint.frameChild);
          hinge->setLimit(joints[i].lowLimit, joints[i].highLimit);
          joint.constraint = std::move(hinge);
        } else {
          auto cone = std::make_unique<btConeTwistConstraint>(a, b, joint.frameParent, joint.frameChild);
          cone->setLimit(joints[i].swingSpan, joints[i].swingSpan, joints[i].twistSpan);
          joint.constraint = std::move(cone);
        }
        joint.parent = parent;
        joint.child = child;
        world->addConstraint(joint.constraint.get(), true);
      }
    }
  }

  // ---- IK ----

  static bool PhysicsOwns(const Transform& joint) {
    const auto* body = joint.GetGameObject().GetComponent<RigidBody>();
    return body != nullptr && !body->IsKinematic();
  }

  void SolveChains() {
    for (auto& state : chains) state.seen = false;
    for (IKChain* chain : RigRegistry::Chains()) {
      ChainState* state = nullptr;
      for (auto& s : chains)
        if (s.chain == chain && s.id == chain->Id()) state = &s;
      if (state == nullptr) {
        chains.push_back({});
        state = &chains.back();
        state->chain = chain;
        state->id = chain->Id();
      }
      state->seen = true;
      if (!chain->IsActiveAndEnabled()) continue;
      Transform* target = chain->Target();
      const auto& joints = chain->Joints();
      if (target == nullptr || joints.size() < 2) continue;
      bool usable = true;
      for (const auto& joint : joints) usable = usable && joint.Get() != nullptr && !PhysicsOwns(*joint.Get());
      if (!usable) continue;
      state->joints.resize(joints.size());
      for (std::size_t i = 0; i < joints.size(); ++i) state->joints[i] = joints[i]->Position();
      if (state->lengths.size() + 1 != joints.size()) {
        // Bone lengths are the first pose's: measured again each step, rounding would creep.
        state->lengths.resize(joints.size() - 1);
        for (std::size_t i = 0; i + 1 < joints.size(); ++i)
          state->lengths[i] = glm::length(state->joints[i + 1] - state->joints[i]);
      }
      SolveFabrik(state->joints, state->lengths, target->Position(), chain->Tolerance(), chain->MaxIterations());
      // Each joint turns to point its bone along the solved one, then sits on its solved place.
      for (std::size_t i = 0; i < joints.size(); ++i) {
        Transform& t = *joints[i].Get();
        t.SetPosition(state->joints[i]);
        if (i + 1 < joints.size()) {
          const glm::vec3 now = joints[i + 1]->Position() - state->joints[i];
          const glm::vec3 wanted = state->joints[i + 1] - state->joints[i];
          if (glm::length(now) > 1e-6f && glm::length(wanted) > 1e-6f) {
            const glm::quat turn = FromTo(glm::normalize(now), glm::normalize(wanted));
            t.SetRotation(glm::normalize(turn * t.Rotation()));
          }
        }
      }
    }
    std::erase_if(chains, [](const ChainState& s) { return !s.seen; });
  }

  // ---- ropes ----

  RopeRecord* RecordOf(Rope* rope) {
    for (auto& r : ropes)
      if (r.rope == rope && r.id == rope->Id()) return &r;
    return nullptr;
  }

  static glm::vec3 TargetPoint(const glm::mat4& target, const Hold& hold) {
    return glm::vec3(target * glm::vec4(hold.local, 1.0f));
  }

  static int ResolveParticle(int index, int count) {
    if (index < 0) index += count;
    return std::clamp(index, 0, count - 1);
  }

  glm::mat4 FrameMatrix(const Transform& t) const {
    glm::mat4 m = glm::mat4_cast(t.Rotation());
    m[3] = glm::vec4(t.Position(), 1.0f);
    return m;
  }

  void PrepareRopes(float dt) {
    for (auto& r : ropes) r.seen = false;
    for (auto& a : attachments) a.seen = false;

    for (Rope* rope : RigRegistry::Ropes()) {
      if (!rope->IsActiveAndEnabled()) continue;
      RopeRecord* record = RecordOf(rope);
      if (record == nullptr) {
        ropes.push_back({});
        record = &ropes.back();
        record->rope = rope;
        record->id = rope->Id();
      }
      record->seen = true;
    }
    std::erase_if(ropes, [](const RopeRecord& r) { return !r.seen; });

    for (ParticleAttachment* attachment : RigRegistry::Attachments()) {
      AttachmentState* state = nullptr;
      for (auto& a : attachments)
        if (a.attachment == attachment && a.id == attachment->Id()) state = &a;
      if (state == nullptr) {
        attachments.push_back({});
        state = &attachments.back();
        state->attachment = attachment;
        state->id = attachment->Id();
      }
      state->seen = true;
      Rope* rope = attachment->GetRope();
      Transform* target = attachment->Target();
      const bool active = attachment->Enabled() && attachment->IsActiveAndEnabled() && rope != nullptr && target != nullptr &&
                          RecordOf(rope) != nullptr;
      RigidBody* pulled = active ? attachment->PulledBody() : nullptr;
      Actor* body = nullptr;
      if (pulled != nullptr) {
        auto it = byKey.find(KeyOf(pulled->Id()));
        if (it != byKey.end() && it->second->kind == Kind::Body && !it->second->kinematic) body = it->second;
      }
      // A change of rope, target or holder lets go; holding again takes the particles where they are.
      if (!active || state->ropeId != rope->Id() || state->targetId != target->Id() || state->body != body) {
        state->holds.clear();
        state->body = body;
      }
      if (!active) continue;
      state->ropeId = rope->Id();
      state->targetId = target->Id();
      state->fromTarget = state->toTarget;
      state->toTarget = FrameMatrix(target->GetTransform());
    }
    std::erase_if(attachments, [](const AttachmentState& a) { return !a.seen; });

    for (auto& record : ropes) {
      Rope* rope = record.rope;
      const int count = rope->ParticleCount();
      if (record.state.positions.size() != static_cast<std::size_t>(count)) LayRope(record);
      // Reel towards the rest length at the rope's speed.
      const float rest = rope->RestLength();
      const float step = rope->ReelSpeed() * dt;
      if (record.reeled < rest) record.reeled = std::min(rest, record.reeled + step);
      if (record.reeled > rest) record.reeled = std::max(rest, record.reeled - step);
      record.state.segmentLength = record.reeled / static_cast<float>(count - 1);
      record.state.particleMass = rope->Mass() / static_cast<float>(count);
    }

    for (auto& a : attachments) {
      if (!a.attachment->Enabled() || a.holds.size() > 0 || a.ropeId.IsNull()) continue;
      Rope* rope = a.attachment->GetRope();
      RopeRecord* record = rope != nullptr ? RecordOf(rope) : nullptr;
      if (record == nullptr || a.attachment->Target() == nullptr || !a.attachment->IsActiveAndEnabled()) continue;
      const int count = static_cast<int>(record->state.positions.size());
      const glm::mat4 frame = a.body != nullptr ? FrameMatrix(a.body->body->GetTransform()) : a.toTarget;
      const glm::mat4 inverse = glm::inverse(frame);
      for (int index : a.attachment->Particles()) {
        Hold hold;
        hold.particle = ResolveParticle(index, count);
        hold.local = glm::vec3(inverse * glm::vec4(record->state.positions[static_cast<std::size_t>(hold.particle)], 1.0f));
        a.holds.push_back(hold);
      }
      a.fromTarget = a.toTarget;
    }
  }

  // Lays a new rope from the holder of its first particle to the holder of its last, or hanging
  // from whichever end is held.
  void LayRope(RopeRecord& record) {
    Rope* rope = record.rope;
    const int count = rope->ParticleCount();
    std::optional<glm::vec3> first, last;
    for (ParticleAttachment* attachment : RigRegistry::Attachments()) {
      if (attachment->GetRope() != rope || !attachment->Enabled() || attachment->Target() == nullptr) continue;
      for (int index : attachment->Particles()) {
        const int particle = ResolveParticle(index, count);
        if (particle == 0 && !first) first = attachment->Target()->Position();
        if (particle == count - 1 && !last) last = attachment->Target()->Position();
      }
    }
    const float rest = rope->RestLength();
    const glm::vec3 down(0.0f, -rest, 0.0f);
    glm::vec3 from = rope->GetTransform().Position();
    glm::vec3 to = from + down;
    if (first && last) {
      from = *first;
      to = *last;
    } else if (first) {
      from = *first;
      to = from + down;
    } else if (last) {
      to = *last;
      from = to - down;
    }
    record.state.Lay(from, to, count);
    for (auto& a : attachments)
      if (a.attachment->GetRope() == rope) a.holds.clear();
    // A rope laid longer than its rest length reels in from there, not all at once.
    record.reeled = std::max(rest, glm::length(to - from));
  }

  // Ropes that pull on a body step with every substep, coupled to it; the others only hang
  // between things that move by themselves, and step once per fixed step, on its last substep.
  void RopeSubstep(float h, float dt, bool last) {
    ropeBodies.clear();
    ropeBodyActors.clear();
    ropeStates.clear();
    for (auto& record : ropes) record.state.pins.clear();
    for (auto& a : attachments) {
      if (a.holds.empty()) continue;
      Rope* rope = a.attachment->GetRope();
      RopeRecord* record = rope != nullptr ? RecordOf(rope) : nullptr;
      if (record == nullptr) continue;
      int bodyIndex = -1;
      if (a.body != nullptr) {
        auto it = std::find(ropeBodyActors.begin(), ropeBodyActors.end(), a.body);
        if (it == ropeBodyActors.end()) {
          ropeBodyActors.push_back(a.body);
          ropeBodies.push_back(PredictBody(*a.body, h));
          bodyIndex = static_cast<int>(ropeBodies.size()) - 1;
        } else {
          bodyIndex = static_cast<int>(it - ropeBodyActors.begin());
        }
      }
      const glm::mat4 target = a.body != nullptr ? glm::mat4(1.0f) : Interpolate(a.fromTarget, a.toTarget, fraction);
      for (const Hold& hold : a.holds) {
        RopePin pin;
        pin.particle = hold.particle;
        pin.body = bodyIndex;
        pin.point = bodyIndex >= 0 ? hold.local : TargetPoint(target, hold);
        record->state.pins.push_back(pin);
      }
    }
    RopeStepSettings step;
    step.gravity = gravity;
    step.iterations = settings.ropeIterations;
    for (auto& record : ropes) {
      const bool coupled = std::any_of(record.state.pins.begin(), record.state.pins.end(), [](const RopePin& p) { return p.body >= 0; });
      if (coupled) ropeStates.push_back(&record.state);
    }
    if (!ropeStates.empty()) {
      step.dt = h;
      StepRopes(ropeStates, ropeBodies, step);
      for (std::size_t i = 0; i < ropeBodies.size(); ++i) {
        btRigidBody* rigid = ropeBodyActors[i]->Rigid();
        rigid->setLinearVelocity(rigid->getLinearVelocity() + ToBt(ropeBodies[i].linearCorrection / h));
        rigid->setAngularVelocity(rigid->getAngularVelocity() + ToBt(ropeBodies[i].angularCorrection / h));
        rigid->activate(true);
      }
    }
    if (!last) return;
    ropeStates.clear();
    for (auto& record : ropes) {
      const bool coupled = std::any_of(record.state.pins.begin(), record.state.pins.end(), [](const RopePin& p) { return p.body >= 0; });
      if (!coupled) ropeStates.push_back(&record.state);
    }
    if (ropeStates.empty()) return;
    step.dt = dt;
    StepRopes(ropeStates, {}, step);
  }

  static glm::mat4 Interpolate(const glm::mat4& from, const glm::mat4& to, float t) {
    const glm::quat a = glm::quat_cast(glm::mat3(from));
    glm::quat b = glm::quat_cast(glm::mat3(to));
    if (glm::dot(a, b) < 0.0f) b = -b;
    glm::mat4 m = glm::mat4_cast(glm::slerp(a, b, t));
    m[3] = glm::mix(from[3], to[3], t);
    return m;
  }

  // The body as the rope sees it: where it will be at the end of the substep without the rope.
  static RopeBody PredictBody(const Actor& actor, float h) {
    const btRigidBody* rigid = actor.Rigid();
    RopeBody body;
    const btTransform& pose = rigid->getWorldTransform();
    const btVector3 v = rigid->getLinearVelocity() + rigid->getGravity() * h;
    btTransform predicted;
    btTransformUtil::integrateTransform(pose, v, rigid->getAngularVelocity(), h, predicted);
    body.position = ToGlm(predicted.getOrigin());
    body.rotation = ToGlm(predicted.getRotation());
    body.inverseMass = rigid->getInvMass();
    const btMatrix3x3& inertia = rigid->getInvInertiaTensorWorld();
    for (int c = 0; c < 3; ++c)
      for (int r = 0; r < 3; ++r) body.inverseInertia[c][r] = inertia[r][c];
    return body;
  }

  void EndRopes() {
    for (auto& record : ropes) {
      record.rope->SetParticles(record.state.positions);
      record.rope->SetReeledLength(record.reeled);
    }
  }

  // ---- step ----

  void Step(PhysicsWorld& scene, float dt, std::vector<TriggerEntry>& entries) {
    const int substeps = std::max(settings.substeps, 1);
    const float h = dt / static_cast<float>(substeps);
    PrepareRagdolls();
    SolveChains();
    Sync(scene, true);
    ConnectRagdolls();
    PrepareRopes(dt);
    pendingEntries.clear();
    for (int s = 0; s < substeps; ++s) {
      fraction = static_cast<float>(s + 1) / static_cast<float>(substeps);
      RopeSubstep(h, dt, s + 1 == substeps);
      PlaceFollowers();
      for (Actor* actor : order)
        if (actor->kind == Kind::Body && actor->force != glm::vec3(0.0f)) actor->Rigid()->applyCentralForce(ToBt(actor->force));
      world->stepSimulation(h, 0, h);
    }
    fraction = 1.0f;
    EndStep();
    EndRopes();
    entries.insert(entries.end(), pendingEntries.begin(), pendingEntries.end());
    pendingEntries.clear();
  }
};

namespace {

// The closest hit, with the compound child it was on; triggers only when asked.
struct ClosestHit final : btCollisionWorld::RayResultCallback {
  explicit ClosestHit(bool triggers) : hitTriggers(triggers) {}
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    const auto* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
    return hitTriggers || object->hasContactResponse();
  }
  btScalar addSingleResult(btCollisionWorld::LocalRayResult& result, bool normalInWorldSpace) override {
    m_closestHitFraction = result.m_hitFraction;
    m_collisionObject = result.m_collisionObject;
    normal = normalInWorldSpace ? result.m_hitNormalLocal
                                : m_collisionObject->getWorldTransform().getBasis() * result.m_hitNormalLocal;
    child = result.m_localShapeInfo != nullptr ? result.m_localShapeInfo->m_triangleIndex : -1;
    return result.m_hitFraction;
  }
  bool hitTriggers;
  btVector3 normal{0.0f, 0.0f, 0.0f};
  int child = -1;
};

}  // namespace

BulletPhysicsBackend::BulletPhysicsBackend(BulletPhysicsSettings settings)
    : _settings(settings), _state(std::make_unique<State>(settings)) {}

BulletPhysicsBackend::~BulletPhysicsBackend() = default;

void BulletPhysicsBackend::Step(PhysicsWorld& world, float dt, std::vector<TriggerEntry>& entries) {
  _state->Step(world, dt, entries);
}

std::optional<RaycastHit> BulletPhysicsBackend::Raycast(const PhysicsWorld& world, const Ray& ray, float maxDistance,
                                                        bool hitTriggers) {
  const float length = glm::length(ray.direction);
  if (!(length > 0.0f) || !(maxDistance > 0.0f)) return std::nullopt;
  // The scene may have changed since the last step; bring placements in without stepping.
  _state->Sync(world, false);
  for (Actor* actor : _state->order) {
    if (!actor->following || actor->followsBody) continue;
    // Kinematic bodies stand where the scene has them now; the next step still sweeps there.
    actor->object->setWorldTransform(actor->PoseAt(1.0f));
    _state->world->updateSingleAabb(actor->object.get());
  }
  const glm::vec3 direction = ray.direction / length;
  const btVector3 from = ToBt(ray.origin);
  const btVector3 to = ToBt(ray.origin + direction * maxDistance);
  ClosestHit hit(hitTriggers);
  _state->world->rayTest(from, to, hit);
  if (!hit.hasHit()) return std::nullopt;
  const auto* actor = static_cast<const Actor*>(hit.m_collisionObject->getUserPointer());
  Collider* collider = actor != nullptr ? State::ColliderOf(*actor, hit.child) : nullptr;
  if (collider == nullptr) return std::nullopt;
  RaycastHit result;
  result.collider = Ref<Collider>(collider);
  result.distance = hit.m_closestHitFraction * maxDistance;
  result.point = ray.origin + direction * result.distance;
  result.normal = glm::normalize(ToGlm(hit.normal));
  return result;
}

void BulletPhysicsBackend::Reset() { _state = std::make_unique<State>(_settings); }

bool BulletPhysicsBackend::IsSimulated(const RigidBody& body) const {
  auto it = _state->byKey.find(KeyOf(body.Id()));
  return it != _state->byKey.end() && it->second->inWorld;
}

bool BulletPhysicsBackend::IsSleeping(const RigidBody& body) const {
  auto it = _state->byKey.find(KeyOf(body.Id()));
  if (it == _state->byKey.end() || it->second->Rigid() == nullptr) return false;
  return it->second->Rigid()->getActivationState() == ISLAND_SLEEPING;
}

int BulletPhysicsBackend::ObjectCount() const { return _state->world->getNumCollisionObjects(); }

}  // namespace engine
