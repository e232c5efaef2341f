#pragma once
// A plain Bullet world for the benchmarks to set beside the engine: the same collision groups as
// the backend, its materials (the engine's default friction and damping, averaged between the two
// sides of a contact as the backend combines them, where Bullet would multiply), and helpers that
// add statics, kinematic bodies, triggers and balls the way the backend would. It owns everything it adds; a derived scene that adds objects of its own removes
// them all (RemoveAll) in its destructor, before its members go.
#include <btBulletDynamicsCommon.h>

#include "platform/physics/bullet/contact_materials.h"

#include <cmath>
#include <memory>
#include <vector>

#include <glm/glm.hpp>

class BareBulletWorld {
 protected:
  // As the backend's: a pair either side skips (an object told to ignore the other) is kept out
  // of the pair cache, besides the groups and masks.
  struct SkippedPairFilter final : btOverlapFilterCallback {
    bool needBroadphaseCollision(btBroadphaseProxy* a, btBroadphaseProxy* b) const override {
      if ((a->m_collisionFilterGroup & b->m_collisionFilterMask) == 0 || (b->m_collisionFilterGroup & a->m_collisionFilterMask) == 0)
        return false;
      const auto* objectA = static_cast<const btCollisionObject*>(a->m_clientObject);
      const auto* objectB = static_cast<const btCollisionObject*>(b->m_clientObject);
      return objectA->checkCollideWith(objectB) && objectB->checkCollideWith(objectA);
    }
  };

  // As the backend does: a ball that was inside a trigger's box (its manifold holds a point of
  // real penetration) and whose centre is still inside is not tested again, Bullet's penetration
  // depth being costly that deep; the manifold keeps the points that say it is in.
  static void NearCallback(btBroadphasePair& pair, btCollisionDispatcher& dispatcher, const btDispatcherInfo& info) {
    if (pair.m_algorithm != nullptr && StillDeepInside(pair)) return;
    btCollisionDispatcher::defaultNearCallback(pair, dispatcher, info);
  }
  static bool StillDeepInside(btBroadphasePair& pair) {
    const auto* a = static_cast<const btCollisionObject*>(pair.m_pProxy0->m_clientObject);
    const auto* b = static_cast<const btCollisionObject*>(pair.m_pProxy1->m_clientObject);
    const bool aTrigger = !a->hasContactResponse();
    if (aTrigger == !b->hasContactResponse()) return false;
    const btCollisionObject& trigger = aTrigger ? *a : *b;
    const btCollisionObject& ball = aTrigger ? *b : *a;
    if (ball.getCollisionShape()->getShapeType() != SPHERE_SHAPE_PROXYTYPE ||
        trigger.getCollisionShape()->getShapeType() != BOX_SHAPE_PROXYTYPE)
      return false;
    const btVector3 local = trigger.getWorldTransform().invXform(ball.getWorldTransform().getOrigin());
    const btVector3 half = static_cast<const btBoxShape*>(trigger.getCollisionShape())->getHalfExtentsWithMargin();
    constexpr btScalar kSlack = 1e-3f;
    if (!(std::abs(local.x()) < half.x() - kSlack && std::abs(local.y()) < half.y() - kSlack && std::abs(local.z()) < half.z() - kSlack))
      return false;
    static thread_local btManifoldArray manifolds;
    manifolds.resize(0);
    pair.m_algorithm->getAllContactManifolds(manifolds);
    for (int m = 0; m < manifolds.size(); ++m)
      for (int p = 0; p < manifolds[m]->getNumContacts(); ++p)
        if (manifolds[m]->getContactPoint(p).getDistance() < 0.0f) return true;
    return false;
  }

  // The backend's materials: a collider without a body, and a body's defaults.
  static constexpr float kFriction = 0.6f;
  static constexpr float kAngularDamping = 0.05f;
  // A body with the backend's material and its way of combining it.
  static void UseBackendMaterial(btCollisionObject& object) {
    object.setFriction(kFriction);
    object.setCollisionFlags(object.getCollisionFlags() | btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK);
    if (auto* body = btRigidBody::upcast(&object)) body->setDamping(0.0f, kAngularDamping);
  }

  static constexpr int kStatic = 1 << 6, kKinematic = 1 << 7, kDynamic = 1 << 8, kStaticTrigger = 1 << 9,
                       kMovingTrigger = 1 << 10;
  static constexpr int kMaskDynamic = kStatic | kKinematic | kDynamic | kStaticTrigger | kMovingTrigger;

  explicit BareBulletWorld(float gravity)
      : _dispatcher(&_configuration), _world(&_dispatcher, &_broadphase, &_solver, &_configuration) {
    // Bullet has one such callback for all worlds; the backend's does the same sums.
    gContactAddedCallback = &engine::bullet::CombineMaterials;
    _world.setForceUpdateAllAabbs(false);
    _world.setGravity(btVector3(0.0f, -gravity, 0.0f));
    _broadphase.getOverlappingPairCache()->setOverlapFilterCallback(&_pairFilter);
    _dispatcher.setNearCallback(&NearCallback);
  }
  ~BareBulletWorld() { RemoveAll(); }
  BareBulletWorld(const BareBulletWorld&) = delete;
  BareBulletWorld& operator=(const BareBulletWorld&) = delete;

  static btVector3 Bt(const glm::vec3& v) { return {v.x, v.y, v.z}; }
  static btTransform Pose(const glm::vec3& p) { return btTransform(btQuaternion::getIdentity(), Bt(p)); }

  void AddStatic(btCollisionShape* shape, const glm::vec3& position, bool trigger) {
    _shapes.emplace_back(shape);
    auto object = std::make_unique<btCollisionObject>();
    object->setCollisionShape(shape);
    object->setWorldTransform(Pose(position));
    object->setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT | (trigger ? btCollisionObject::CF_NO_CONTACT_RESPONSE : 0));
    object->setActivationState(ISLAND_SLEEPING);
    if (!trigger) UseBackendMaterial(*object);
    if (trigger)
      _world.addCollisionObject(object.get(), kStaticTrigger, kKinematic | kDynamic);
    else
      _world.addCollisionObject(object.get(), kStatic, kDynamic | kMovingTrigger);
    _objects.push_back(std::move(object));
  }

  btRigidBody* AddKinematic(btCollisionShape* shape, const glm::vec3& position) {
    _shapes.emplace_back(shape);
    _motions.push_back(std::make_unique<btDefaultMotionState>(Pose(position)));
    btRigidBody::btRigidBodyConstructionInfo info(0.0f, _motions.back().get(), shape);
    auto body = std::make_unique<btRigidBody>(info);
    body->setCollisionFlags(body->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
    UseBackendMaterial(*body);
    body->setActivationState(DISABLE_DEACTIVATION);
    _world.addRigidBody(body.get(), kKinematic, kDynamic | kStaticTrigger | kMovingTrigger);
    btRigidBody* raw = body.get();
    _bodies.push_back(std::move(body));
    return raw;
  }

  // A trigger that moves with a body, as the character's is.
  btCollisionObject* AddMovingTrigger(btCollisionShape* shape) {
    _shapes.emplace_back(shape);
    auto object = std::make_unique<btCollisionObject>();
    object->setCollisionShape(shape);
    object->setCollisionFlags(btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_NO_CONTACT_RESPONSE);
    object->setActivationState(DISABLE_DEACTIVATION);
    _world.addCollisionObject(object.get(), kMovingTrigger, kStatic | kKinematic | kDynamic);
    btCollisionObject* raw = object.get();
    _objects.push_back(std::move(object));
    return raw;
  }

  // A dynamic ball with continuous collision, as the backend sets it up.
  btRigidBody* AddBall(float radius, float mass, float bounce) {
    _shapes.emplace_back(new btSphereShape(radius));
    btVector3 inertia;
    _shapes.back()->calculateLocalInertia(mass, inertia);
    btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, _shapes.back().get(), inertia);
    info.m_restitution = bounce;
    auto body = std::make_unique<btRigidBody>(info);
    UseBackendMaterial(*body);
    body->setCcdMotionThreshold(radius);
    body->setCcdSweptSphereRadius(0.8f * radius);
    _world.addRigidBody(body.get(), kDynamic, kMaskDynamic);
    btRigidBody* raw = body.get();
    _balls.push_back(std::move(body));
    return raw;
  }

  void RemoveAll() {
    for (int i = _world.getNumConstraints() - 1; i >= 0; --i) _world.removeConstraint(_world.getConstraint(i));
    for (int i = _world.getNumCollisionObjects() - 1; i >= 0; --i)
      _world.removeCollisionObject(_world.getCollisionObjectArray()[i]);
  }

  SkippedPairFilter _pairFilter;
  btDefaultCollisionConfiguration _configuration;
  btCollisionDispatcher _dispatcher;
  btDbvtBroadphase _broadphase;
  btSequentialImpulseConstraintSolver _solver;
  btDiscreteDynamicsWorld _world;
  std::vector<std::unique_ptr<btCollisionShape>> _shapes;
  std::vector<std::unique_ptr<btCollisionObject>> _objects;
  std::vector<std::unique_ptr<btDefaultMotionState>> _motions;
  std::vector<std::unique_ptr<btRigidBody>> _bodies;
  std::vector<std::unique_ptr<btRigidBody>> _balls;
};
