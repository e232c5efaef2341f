// The Bullet world itself, the fixed step that runs all the backend's parts in order, and ray
// casts against what the step left.
#include "platform/physics/bullet/bullet_world.h"
#include "platform/physics/bullet/contact_materials.h"

#include <algorithm>
#include <cmath>

namespace engine::bullet {

bool CombineMaterials(btManifoldPoint& point, const btCollisionObjectWrapper* a, int, int, const btCollisionObjectWrapper* b,
                      int, int) {
  const btCollisionObject* objectA = a->getCollisionObject();
  const btCollisionObject* objectB = b->getCollisionObject();
  point.m_combinedFriction = 0.5f * (objectA->getFriction() + objectB->getFriction());
  point.m_combinedRestitution = 0.5f * (objectA->getRestitution() + objectB->getRestitution());
  point.m_combinedRollingFriction = 0.5f * (objectA->getRollingFriction() + objectB->getRollingFriction());
  point.m_combinedSpinningFriction = 0.5f * (objectA->getSpinningFriction() + objectB->getSpinningFriction());
  return true;
}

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

World::World(const BulletPhysicsSettings& chosen) : settings(chosen) {
  // Bullet's heap is set before main; asking links it in.
  static_cast<void>(HeapInstalled());
  gContactAddedCallback = &CombineMaterials;
  // Bullet's default pools hold 4096 manifolds and as many pair algorithms, some megabytes
  // written through whenever a world is made, as at every level's start. A level holds well under
  // a tenth of that; past a pool's end Bullet takes memory from the heap instead.
  btDefaultCollisionConstructionInfo pools;
  pools.m_defaultMaxPersistentManifoldPoolSize = kManifoldPoolSize;
  pools.m_defaultMaxCollisionAlgorithmPoolSize = kAlgorithmPoolSize;
  configuration = std::make_unique<btDefaultCollisionConfiguration>(pools);
  dispatcher = std::make_unique<Dispatcher>(configuration.get(), *this);
  broadphase = std::make_unique<btDbvtBroadphase>();
  broadphase->getOverlappingPairCache()->setOverlapFilterCallback(&pairFilter);
  solver = std::make_unique<Solver>(kManifoldPoolSize, kBodiesReserved);
  // The broadphase's trees take their pair-finding stacks at their first use, in play.
  for (btDbvt& tree : broadphase->m_sets) tree.m_stkStack.reserve(btDbvt::DOUBLE_STACKSIZE);
  dynamics = std::make_unique<Dynamics>(dispatcher.get(), broadphase.get(), solver.get(), configuration.get());
  dynamics->setForceUpdateAllAabbs(false);
  dynamics->setInternalTickCallback(&World::AfterSubstep, this, false);
  dynamics->setGravity(ToBt(gravity));
  dynamics->ReserveObjects(kBodiesReserved);
  // A pair or contact comes from a manifold: lists as long as the pool never grow in play.
  previousPairs.reserve(kManifoldPoolSize);
  currentPairs.reserve(kManifoldPoolSize);
  previousContacts.reserve(kManifoldPoolSize);
  currentContacts.reserve(kManifoldPoolSize);
  pendingContacts.reserve(kManifoldPoolSize);
  pendingContactKeys.reserve(kManifoldPoolSize);
  pendingEntries.reserve(kManifoldPoolSize);
}

World::~World() {
  for (auto& ragdoll : ragdolls)
    for (auto& joint : ragdoll.data.joints) RemoveJoint(joint);
  for (auto& actor : actors) RemoveFromWorld(*actor);
}

void World::Step(PhysicsWorld& scene, float dt, std::vector<TriggerEntry>& entries) {
  const int substeps = std::max(settings.substeps, 1);
  const float h = dt / static_cast<float>(substeps);
  PrepareRagdolls();
  // After the limbs are handed over (a dynamic limb is no chain's to move), before the bodies
  // are read: a kinematic hand then sweeps to where its chain put it.
  ik.SolveChains();
  Sync(scene, true);
  ConnectRagdolls();
  PrepareRopes(dt);
  pendingEntries.clear();
  // Contacts not taken by the engine since the last step are stale.
  pendingContacts.clear();
  pendingContactKeys.clear();
  scene.ActiveDampingVolumes(damping);
  for (int s = 0; s < substeps; ++s) {
    fraction = static_cast<float>(s + 1) / static_cast<float>(substeps);
    RopeSubstep(h, dt, s + 1 == substeps);
    PlaceFollowers();
    for (Actor* actor : forced) actor->Rigid()->applyCentralForce(ToBt(actor->force));
    if (!damping.empty()) DampInVolumes(h);
    dynamics->stepSimulation(h, 0, h);
  }
  fraction = 1.0f;
  EndStep();
  EndRopes();
  entries.insert(entries.end(), pendingEntries.begin(), pendingEntries.end());
  pendingEntries.clear();
}

void World::DampInVolumes(float h) {
  for (Actor* actor : order) {
    btRigidBody* rigid = actor->Rigid();
    if (rigid == nullptr || actor->kinematic || !actor->inWorld || !rigid->isActive()) continue;
    const glm::vec3 centre = ToGlm(rigid->getWorldTransform().getOrigin());
    float rate = 0.0f;
    for (const DampingVolume* volume : damping)
      if (volume->Contains(centre)) rate = std::max(rate, volume->Damping());
    if (rate <= 0.0f) continue;
    const btScalar keep = std::exp(-rate * h);
    rigid->setLinearVelocity(rigid->getLinearVelocity() * keep);
    rigid->setAngularVelocity(rigid->getAngularVelocity() * keep);
  }
}

std::optional<RaycastHit> World::Raycast(const PhysicsWorld& scene, const Ray& ray, float maxDistance, bool hitTriggers) {
  const float length = glm::length(ray.direction);
  if (!(length > 0.0f) || !(maxDistance > 0.0f)) return std::nullopt;
  // The scene may have changed since the last step; bring placements in without stepping.
  Sync(scene, false);
  for (Actor* actor : order) {
    if (!actor->following || actor->followsBody) continue;
    // Kinematic bodies stand where the scene has them now; the next step still sweeps there.
    actor->object->setWorldTransform(actor->PoseAt(1.0f));
    dynamics->updateSingleAabb(actor->object.get());
  }
  const glm::vec3 direction = ray.direction / length;
  const btVector3 from = ToBt(ray.origin);
  const btVector3 to = ToBt(ray.origin + direction * maxDistance);
  ClosestHit hit(hitTriggers);
  dynamics->rayTest(from, to, hit);
  if (!hit.hasHit()) return std::nullopt;
  const auto* actor = static_cast<const Actor*>(hit.m_collisionObject->getUserPointer());
  Collider* collider = actor != nullptr ? ColliderOf(*actor, hit.child) : nullptr;
  if (collider == nullptr) return std::nullopt;
  RaycastHit result;
  result.collider = Ref<Collider>(collider);
  result.distance = hit.m_closestHitFraction * maxDistance;
  result.point = ray.origin + direction * result.distance;
  result.normal = glm::normalize(ToGlm(hit.normal));
  return result;
}

}  // namespace engine::bullet
