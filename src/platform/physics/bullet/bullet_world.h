#pragma once
// The Bullet backend's own state, shared by its files and by nothing else: it brings Bullet's
// headers with it, which only the backend's target can find. The backend's parts, by file:
//   bullet_shapes.cpp    collider shapes and the signature a rebuild depends on
//   bullet_bodies.cpp    bringing bodies and colliders in, placing them, writing them back
//   bullet_triggers.cpp  trigger entries and solid contacts, scanned after every substep
//   bullet_ragdoll.cpp   ragdoll limbs and their joints
//   bullet_ropes.cpp     particle ropes and the attachments that hold them
//   bullet_step.cpp      the world, the fixed step and ray casts
//   bullet_heap.cpp      the memory Bullet takes and gives back
// Bullet comes first: a target without it fails right here (tests/build checks that).
#include <btBulletDynamicsCommon.h>
#include <BulletCollision/CollisionDispatch/btSimulationIslandManager.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "platform/core/transform.h"
#include "platform/physics/bullet/bullet_physics.h"
#include "platform/physics/physics.h"
#include "platform/physics/rope_simulation.h"
#include "platform/physics/swept_rotation.h"
#include "platform/rig/ik_solver.h"
#include "platform/rig/rig.h"
#include "platform/rig/rig_records.h"

namespace engine {

class GameObject;

namespace bullet {

// A kinematic move longer than this in one fixed step is a jump (a placement), not a sweep.
constexpr float kTeleportDistance = 2.0f;
// An overlap begins at real penetration and lasts while the deepest point stays closer than
// this: a ball resting on a trigger's face does not flicker in and out.
constexpr float kTriggerExitDistance = 0.005f;
// A contact lasts while the pair's closest points stay nearer than this: a ball rolling along a
// floor, or resting on it, does not begin to touch it again and again.
constexpr float kContactExitDistance = 0.01f;
// Colliders have no size below this, so a ball shrunk to nothing keeps a valid shape.
constexpr float kMinimumExtent = 1e-4f;
// Swept-sphere CCD radius as a fraction of a body's smallest half size.
constexpr float kCcdRadiusFraction = 0.8f;
// Room in Bullet's pools for contact manifolds and pair algorithms.
constexpr int kManifoldPoolSize = 512;
constexpr int kAlgorithmPoolSize = 512;
// Room in the world's and the solver's lists for collision objects; a level that makes more has
// them grown when it gathers its waiting colliders.
constexpr int kBodiesReserved = 256;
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

inline std::uint64_t KeyOf(ObjectId id) { return (static_cast<std::uint64_t>(id.slot) << 32) | id.generation; }

inline btVector3 ToBt(const glm::vec3& v) { return {v.x, v.y, v.z}; }
inline btQuaternion ToBt(const glm::quat& q) { return {q.x, q.y, q.z, q.w}; }
inline glm::vec3 ToGlm(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
inline glm::quat ToGlm(const btQuaternion& q) { return {q.w(), q.x(), q.y(), q.z()}; }
inline btTransform Pose(const glm::vec3& position, const glm::quat& rotation) {
  return btTransform(ToBt(glm::normalize(rotation)), ToBt(position));
}

// The placement of `t` relative to `ancestor`'s frame, scale included, from local values only:
// it does not wobble with rounding while the ancestor moves.
glm::mat4 RelativeMatrix(const Transform& t, const Transform& ancestor);

// A rigid placement and a scale taken apart from a matrix.
struct Decomposed {
  glm::vec3 position{0.0f};
  glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
  glm::vec3 scale{1.0f};
};
Decomposed Decompose(const glm::mat4& m);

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

// A transform and its world revision when its placement was last read: while both hold, the
// placement is what was read then.
struct ReadMark {
  const Transform* transform = nullptr;
  std::uint32_t revision = 0;
  bool Holds(const Transform& t) const { return &t == transform && !t.MovedSince(revision); }
  void Note(const Transform& t) {
    transform = &t;
    revision = t.WorldRevision();
  }
  void Forget() { transform = nullptr; }
};

struct Actor;

// Kinematic bodies read their placement from the scene, swept across the step's substeps.
class FollowMotionState final : public btMotionState {
 public:
  void Follow(const Actor* actor, const float* fraction) {
    _actor = actor;
    _fraction = fraction;
  }
  void getWorldTransform(btTransform& transform) const override;
  void setWorldTransform(const btTransform&) override {}

 private:
  const Actor* _actor = nullptr;
  const float* _fraction = nullptr;
};

// The simulated side of one body, static collider or trigger. What every step reads comes first,
// together: a step looks at every actor, and most of them only there.
struct Actor {
  Kind kind = Kind::Static;
  bool kinematic = false;
  bool inWorld = false;
  // Following (kinematic bodies, triggers): swept from `from` to `to` across the substeps.
  bool following = false;
  bool followsBody = false;  // a trigger riding on a dynamic body
  bool chained = false;      // some collider sits below the frame, not on it
  bool built = false;
  bool placed = false;
  // The frame the signature was taken in; once a sync has looked at the signatures, the frame.
  const Transform* signedFrame = nullptr;
  ReadMark read;  // of the frame, when its placement was last read
  Ref<RigidBody> body;
  std::unique_ptr<btCollisionObject> object;
  Actor* host = nullptr;
  // The scene placement last seen or written: a difference is the game moving the object.
  glm::vec3 lastPosition{0.0f};
  glm::quat lastRotation{1.0f, 0.0f, 0.0f, 0.0f};
  glm::vec3 fromPosition{0.0f}, toPosition{0.0f};
  glm::quat fromRotation{1.0f, 0.0f, 0.0f, 0.0f}, toRotation{1.0f, 0.0f, 0.0f, 0.0f};
  // Game forces held for every substep of this step (Bullet clears forces after each).
  glm::vec3 force{0.0f};
  glm::vec3 frameScale{1.0f};
  int stillSteps = 0;  // steps a kinematic body has stood still
  int depth = 0;
  // The turn between `from` and `to`, worked out once a step (PrepareSweep) for every substep's pose.
  SweptRotation sweep;
  btTransform relative = btTransform::getIdentity();

  std::uint64_t key = 0;
  std::vector<Ref<Collider>> colliders;
  // The scene object trigger pairs are keyed by: a trigger's own, else the body's or collider's.
  std::uint64_t objectKey = 0;
  std::uint64_t epoch = 0;
  Signature signature;
  // What the signature's placements were taken from: the local revisions along each collider's
  // chain up to the frame, and the frame's world scale. While they hold, so does the signature.
  std::vector<std::uint64_t> chains;

  std::vector<Part> parts;
  std::unique_ptr<btCompoundShape> compound;
  std::unique_ptr<btCollisionShape> empty;
  btCollisionShape* shape = nullptr;
  FollowMotionState motion;  // a kinematic body's

  // The body a trigger rides on: their pair is never reported, so Bullet is told to skip it.
  const btCollisionObject* ignored = nullptr;
  // The other bodies of its own rig (below the body it rides on), which it is never tested against.
  std::vector<const btCollisionObject*> ownIgnored;
  // The dynamic body a kinematic one rides below, which it is never tested against.
  const btCollisionObject* carrier = nullptr;
  // What `relative` (its place on the body it rides) was taken from: the local revisions up to
  // the body, and the body's scale.
  std::uint64_t relativeChain = ~std::uint64_t{0};
  glm::vec3 relativeScale{0.0f};

  Actor() = default;
  Actor(Actor&&) = default;
  Actor& operator=(Actor&&) = default;
  // The body before the shapes it was made of.
  ~Actor() {
    object.reset();
    compound.reset();
  }

  btRigidBody* Rigid() const { return kind == Kind::Body ? static_cast<btRigidBody*>(object.get()) : nullptr; }
  Transform* Frame() const {
    if (kind == Kind::Body) return body ? &body->GetTransform() : nullptr;
    Collider* c = colliders.empty() ? nullptr : colliders.front().Get();
    return c != nullptr ? &c->GetTransform() : nullptr;
  }
  void PrepareSweep() { sweep = SweptRotation(fromRotation, toRotation); }
  btTransform PoseAt(float fraction) const {
    if (fraction >= 1.0f) return Pose(toPosition, toRotation);
    return Pose(glm::mix(fromPosition, toPosition, fraction), sweep.At(fraction));
  }
};

// Whether Bullet takes its memory from the backend's heap (bullet_heap.cpp); always true.
bool HeapInstalled();

inline void FollowMotionState::getWorldTransform(btTransform& transform) const { transform = _actor->PoseAt(*_fraction); }

// What the actor's Bullet object is built from now, as `kind`.
void BuildSignature(const Actor& actor, Kind kind, Signature& out);
// Whether the actor's signature, as `kind`, is what BuildSignature would make now, judged from
// revisions without making it; false when unsure.
bool SignatureHolds(const Actor& actor, Kind kind);
// Notes what the actor's signature was just taken from, for SignatureHolds.
void NoteSignatureSources(Actor& actor);
// With the scene's layout as it was at the last check (colliders, bodies and their settings),
// whether the signature still holds: every collider sits on the frame, which has not moved since
// it was read or has kept its scale.
bool PlacementsHold(const Actor& actor);
// Remakes the actor's shape from its colliders and the placements in its signature.
void BuildShape(Actor& actor);
// The radius of the largest sphere inside every part of the actor's shape.
float InscribedRadius(const Actor& actor);
// The collider a contact or ray hit on compound child `childIndex` belongs to; null when gone.
Collider* ColliderOf(const Actor& actor, int childIndex);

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

struct RagdollData {
  std::vector<JointState> joints;
};

// A particle held by an attachment: in the target's frame, or in a pulled body's frame.
struct Hold {
  int particle = 0;
  glm::vec3 local{0.0f};
};

struct AttachmentData {
  // What it held last: a change of either lets go. Null until it first holds.
  Ref<Rope> rope;
  Ref<Transform> target;
  Actor* body = nullptr;  // the pulled body, else pinned to the target
  std::vector<Hold> holds;
  glm::mat4 fromTarget{1.0f}, toTarget{1.0f};
  // Their rotations, taken once a step for every substep's interpolation.
  glm::quat fromTurn{1.0f, 0.0f, 0.0f, 0.0f}, toTurn{1.0f, 0.0f, 0.0f, 0.0f};
  ReadMark read;  // of the target, when `toTarget` was taken from it
  // The dynamic body the target is on, as found for that target at that layout.
  const Transform* pulledFor = nullptr;
  std::optional<std::uint64_t> pulledLayout;
  RigidBody* pulled = nullptr;
};

struct RopeData {
  RopeState sim;
  float reeled = 0.0f;
  bool reeling = false;  // this step: its length is still on the way to its rest length
  bool coupled = false;  // this step: some particle is held by a dynamic body
};

// A hold of this step: the attachment, the rope it holds and the body it is held by (an index
// into the step's rope bodies, or -1 for a target that moves by itself).
struct RopeLink {
  AttachmentData* attachment = nullptr;
  RopeData* rope = nullptr;
  int body = -1;
};

// Keeps pairs Bullet would skip in the narrow phase (an object told to ignore another, a joint's
// linked bodies) out of the pair cache, besides the usual groups and masks.
struct SkippedPairFilter final : btOverlapFilterCallback {
  bool needBroadphaseCollision(btBroadphaseProxy* a, btBroadphaseProxy* b) const override {
    if ((a->m_collisionFilterGroup & b->m_collisionFilterMask) == 0 || (b->m_collisionFilterGroup & a->m_collisionFilterMask) == 0)
      return false;
    const auto* objectA = static_cast<const btCollisionObject*>(a->m_clientObject);
    const auto* objectB = static_cast<const btCollisionObject*>(b->m_clientObject);
    return objectA->checkCollideWith(objectB) && objectB->checkCollideWith(objectA);
  }
};

struct World;

// Bullet's world and solver, with room made in the lists they grow as bodies and contacts come
// into play.
struct Dynamics final : btDiscreteDynamicsWorld {
  using btDiscreteDynamicsWorld::btDiscreteDynamicsWorld;
  // For `objects` collision objects, all of them bodies.
  void ReserveObjects(int objects) {
    m_collisionObjects.reserve(objects);
    m_nonStaticRigidBodies.reserve(objects);
    btUnionFind& islands = getSimulationIslandManager()->getUnionFind();
    if (islands.getNumElements() < objects) islands.allocate(objects);
  }
};
struct Solver final : btSequentialImpulseConstraintSolver {
  // Contact points and their friction rows as many as the manifold pool can hold (four points a
  // manifold, up to five rows a point with rolling and spinning friction), and `bodies` bodies.
  Solver(int manifolds, int bodies) {
    const int points = 4 * manifolds;
    m_tmpSolverBodyPool.reserve(bodies + 1);
    m_tmpSolverContactConstraintPool.reserve(points);
    m_tmpSolverContactFrictionConstraintPool.reserve(2 * points);
    m_tmpSolverContactRollingFrictionConstraintPool.reserve(3 * points);
    m_orderTmpConstraintPool.reserve(points);
    m_orderFrictionConstraintPool.reserve(2 * points);
  }
};

// Bullet's dispatcher, knowing its world: the narrow phase asks the world's triggers first.
struct Dispatcher final : btCollisionDispatcher {
  Dispatcher(btCollisionConfiguration* configuration, World& owner);
  World& world;
};

// The Bullet world and everything the backend keeps between steps.
struct World {
  explicit World(const BulletPhysicsSettings& chosen);
  ~World();
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  BulletPhysicsSettings settings;
  std::unique_ptr<btDefaultCollisionConfiguration> configuration;
  std::unique_ptr<Dispatcher> dispatcher;
  std::unique_ptr<btDbvtBroadphase> broadphase;
  SkippedPairFilter pairFilter;
  std::unique_ptr<Solver> solver;
  std::unique_ptr<Dynamics> dynamics;
  glm::vec3 gravity{0.0f, -9.81f, 0.0f};

  std::vector<std::unique_ptr<Actor>> actors;  // first-seen order
  std::unordered_map<std::uint64_t, Actor*> byKey;
  // Gone actors, cleared but keeping their lists' storage, and the lookup's nodes they had: the
  // next actors (a ball coming into play) take them instead of the heap. Handed on to the world
  // of the next level.
  std::vector<std::unique_ptr<Actor>> spareActors;
  std::vector<std::unordered_map<std::uint64_t, Actor*>::node_type> spareKeys;
  // Colliders registered but not simulated at the last gathering (a pool's balls, waiting), and
  // how many of them the spares and Bullet's heap were last made ready for.
  std::vector<Collider*> waiting;
  std::size_t preparedFor = 0;
  std::vector<Actor*> order;  // this sync's actors, in the world's collider order
  // By the scene's collider index: the actors that collider was gathered into last time, and
  // their keys. Cleared whenever an actor goes.
  struct Gathered {
    std::uint64_t collider = 0, body = 0;
    Actor* host = nullptr;
    Actor* own = nullptr;
  };
  std::vector<Gathered> gathered;
  std::vector<Actor*> dynamicOrder;  // dynamic bodies, parents first; kept while the layout holds
  std::vector<Actor*> kinematicBodies;  // likewise
  bool dynamicOrderStale = true;
  std::vector<Actor*> riders;   // triggers placed in every substep
  std::vector<Actor*> forced;   // bodies with game forces this step
  std::vector<const DampingVolume*> damping;  // this step's active damping volumes
  std::uint64_t epoch = 0;
  // The scene's layout count at the last gathering: while it holds, so do the actors, their
  // colliders and everything about them but placements.
  std::optional<std::uint64_t> gatheredLayout;
  float fraction = 1.0f;

  std::vector<PairKey> previousPairs;
  std::vector<PairKey> currentPairs;
  std::vector<TriggerEntry> pendingEntries;
  // Solid pairs touching after the last substep, by their ordered object keys, and the contacts
  // begun in this step with their keys (for the impulses of the step's later substeps).
  std::vector<PairKey> previousContacts;
  std::vector<PairKey> currentContacts;
  std::vector<Contact> pendingContacts;
  std::vector<PairKey> pendingContactKeys;

  IKSolver ik;
  RigRecords<RagdollSwitcher, RagdollData> ragdolls;
  RigRecords<Rope, RopeData> ropes;
  RigRecords<ParticleAttachment, AttachmentData> attachments;
  // What the ropes hold this step, gathered once for all its substeps.
  std::vector<RopeLink> ropeLinks;
  std::vector<RopeBody> ropeBodies;
  std::vector<Actor*> ropeBodyActors;
  std::vector<RopeState*> coupledRopes, hangingRopes;
  bool coupledReeling = false, hangingReeling = false;
  // Whether some held particle follows a target that moves in this step: the ropes' pins are then
  // placed again in every substep, else once a step.
  bool pinsMove = false;
  bool pinsPlaced = false;

  Signature scratch;
  std::vector<const btCollisionObject*> ownScratch;

  // ---- step (bullet_step.cpp) ----
  void Step(PhysicsWorld& scene, float dt, std::vector<TriggerEntry>& entries);
  std::optional<RaycastHit> Raycast(const PhysicsWorld& scene, const Ray& ray, float maxDistance, bool hitTriggers);

  // ---- bodies and colliders (bullet_bodies.cpp) ----
  Actor& Gather(Kind kind, std::uint64_t key);
  Actor& Touch(Actor& actor);
  void GatherColliders(const PhysicsWorld& scene);
  // Makes ready for the waiting colliders to come into play at once: spare actors with room in
  // their lists, lookup nodes, room in the world's lists, and the blocks of their Bullet objects
  // in Bullet's heap.
  void PrepareForWaiting();
  void RemoveFromWorld(Actor& actor);
  void Build(Actor& actor, bool justCreated);
  void Destroy(Actor& actor);
  // Takes every actor out of this world and hands them, with the spares, to `next`.
  void HandOverSpares(World& next);
  // Brings the Bullet world in line with the scene. With `forStep`, also takes the game's
  // velocity changes and forces, which only a step may consume.
  void Sync(const PhysicsWorld& scene, bool forStep);
  void Place(Actor& actor, bool forStep);
  void RefreshRelative(Actor& rider, const RigidBody& body);
  void IgnoreOwnBodies(Actor& trigger);
  void SkipCarrier(Actor& rider);
  void SkipPair(btCollisionObject& object, const btCollisionObject* other, bool skip);
  void RestIfStill(Actor& actor);
  // Sets followers and riders to their placement for the coming substep.
  void PlaceFollowers();
  // Slows the dynamic bodies whose centres are in a damping volume, for a substep of `h`.
  void DampInVolumes(float h);
  void EndStep();

  // ---- triggers (bullet_triggers.cpp) ----
  static void AfterSubstep(btDynamicsWorld* dynamicsWorld, btScalar);
  static void NearCallback(btBroadphasePair& pair, btCollisionDispatcher& dispatcher, const btDispatcherInfo& info);
  // A ball that was in a trigger and whose centre is still inside one of its boxes: in beyond
  // doubt, with no need of Bullet's penetration depth, which is costly that deep.
  bool StillDeepInside(const btCollisionObject& a, const btCollisionObject& b) const;
  bool WasPresent(const PairKey& key) const;
  void ScanTriggers();
  void ScanContacts();

  // ---- ragdolls (bullet_ragdoll.cpp) ----
  void RemoveJoint(JointState& joint);
  // The simulated body of a limb, while it is in the world.
  Actor* LimbActorOf(GameObject* limb);
  // Standing limbs are kinematic; joints exist only while the rig is a ragdoll.
  void PrepareRagdolls();
  void ConnectRagdolls();

  // ---- ropes (bullet_ropes.cpp) ----
  void PrepareRopes(float dt);
  void LayRope(RopeData& data, Rope& rope);
  void RopeSubstep(float h, float dt, bool last);
  void EndRopes();
};

}  // namespace bullet
}  // namespace engine
