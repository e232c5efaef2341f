// Bodies and colliders brought into the Bullet world: which actors the scene's colliders make,
// rebuilding one when what it is built from changed, placing it where the game put it, and
// writing simulated bodies back to the scene after the step.
#include <algorithm>

#include "platform/core/game_object.h"
#include "platform/physics/body_access.h"
#include "platform/physics/bullet/bullet_world.h"

namespace engine::bullet {
namespace {

void ScenePlacement(const Actor& actor, glm::vec3& position, glm::quat& rotation) {
  const Transform* frame = actor.Frame();
  position = frame->Position();
  rotation = frame->Rotation();
}

int Depth(const Transform& t) {
  int depth = 0;
  for (const Transform* at = t.Parent(); at != nullptr; at = at->Parent()) ++depth;
  return depth;
}

// Clears a gone actor for the next one, keeping the storage of its lists.
void Recycle(Actor& actor) {
  // The body and compound before the shapes they were made of.
  actor.object.reset();
  actor.compound.reset();
  auto colliders = std::move(actor.colliders);
  auto signatureParts = std::move(actor.signature.parts);
  auto chains = std::move(actor.chains);
  auto parts = std::move(actor.parts);
  auto ownIgnored = std::move(actor.ownIgnored);
  colliders.clear();
  signatureParts.clear();
  chains.clear();
  parts.clear();
  ownIgnored.clear();
  actor = Actor{};
  actor.colliders = std::move(colliders);
  actor.signature.parts = std::move(signatureParts);
  actor.chains = std::move(chains);
  actor.parts = std::move(parts);
  actor.ownIgnored = std::move(ownIgnored);
}

}  // namespace

Actor& World::Gather(Kind kind, std::uint64_t key) {
  auto it = byKey.find(key);
  Actor* actor = nullptr;
  if (it == byKey.end()) {
    if (spareActors.empty()) {
      actors.push_back(std::make_unique<Actor>());
    } else {
      actors.push_back(std::move(spareActors.back()));
      spareActors.pop_back();
    }
    actor = actors.back().get();
    actor->key = key;
    actor->kind = kind;
    if (spareKeys.empty()) {
      byKey.emplace(key, actor);
    } else {
      auto node = std::move(spareKeys.back());
      spareKeys.pop_back();
      node.key() = key;
      node.mapped() = actor;
      byKey.insert(std::move(node));
    }
  } else {
    actor = it->second;
  }
  return Touch(*actor);
}

Actor& World::Touch(Actor& actor) {
  if (actor.epoch != epoch) {
    actor.epoch = epoch;
    actor.colliders.clear();
    order.push_back(&actor);
  }
  return actor;
}

void World::GatherColliders(const PhysicsWorld& scene) {
  ++epoch;
  order.clear();
  waiting.clear();
  const std::vector<Ref<Collider>>& colliders = scene.Colliders();
  if (gathered.size() < colliders.size()) gathered.resize(colliders.size());
  if (waiting.capacity() < colliders.size()) waiting.reserve(colliders.size());
  for (std::size_t i = 0; i < colliders.size(); ++i) {
    Collider* collider = colliders[i].Get();
    if (collider == nullptr) continue;
    if (!collider->IsSimulated()) {
      waiting.push_back(collider);
      continue;
    }
    // The actors this collider went to last step, taken again without a lookup while the keys
    // still match.
    Gathered& slot = gathered[i];
    RigidBody* body = collider->AttachedRigidBody();
    if (body != nullptr) {
      // The body takes part even when it carries only triggers: they ride on it.
      const std::uint64_t key = KeyOf(body->Id());
      Actor& host = slot.host != nullptr && slot.body == key ? Touch(*slot.host) : Gather(Kind::Body, key);
      slot.host = &host;
      slot.body = key;
      host.body = Ref<RigidBody>(body);
      if (!collider->IsTrigger()) host.colliders.emplace_back(collider);
    }
    if (collider->IsTrigger() || body == nullptr) {
      const std::uint64_t key = KeyOf(collider->Id());
      Actor& actor = slot.own != nullptr && slot.collider == key
                         ? Touch(*slot.own)
                         : Gather(collider->IsTrigger() ? Kind::Trigger : Kind::Static, key);
      slot.own = &actor;
      slot.collider = key;
      actor.body = Ref<RigidBody>(body);
      actor.colliders.emplace_back(collider);
    }
  }
}

void World::PrepareForWaiting() {
  if (waiting.size() <= preparedFor) return;
  preparedFor = waiting.size();
  // The actors they would make, grouped as a gathering groups them: a body's solid colliders
  // together, every other collider on its own.
  std::vector<std::unique_ptr<Actor>> rehearsed;
  for (Collider* collider : waiting) {
    RigidBody* body = collider->AttachedRigidBody();
    const bool solidOnBody = body != nullptr && !collider->IsTrigger();
    Actor* actor = nullptr;
    if (solidOnBody)
      for (auto& made : rehearsed)
        if (made->kind == Kind::Body && made->body.Get() == body) actor = made.get();
    if (actor == nullptr) {
      if (spareActors.empty()) {
        rehearsed.push_back(std::make_unique<Actor>());
      } else {
        rehearsed.push_back(std::move(spareActors.back()));
        spareActors.pop_back();
      }
      actor = rehearsed.back().get();
      actor->kind = solidOnBody ? Kind::Body : (collider->IsTrigger() ? Kind::Trigger : Kind::Static);
      actor->body = Ref<RigidBody>(body);
    }
    actor->colliders.emplace_back(collider);
  }
  // Their Bullet objects, all at once, in a broadphase of their own and far apart: the bodies,
  // shapes, proxies and tree nodes they take go back to Bullet's heap, which then holds as many as
  // they would take in play. The world itself is left as it was.
  {
    btDbvtBroadphase stage;
    std::vector<btBroadphaseProxy*> proxies;
    proxies.reserve(rehearsed.size());
    for (std::size_t i = 0; i < rehearsed.size(); ++i) {
      Actor& actor = *rehearsed[i];
      BuildSignature(actor, actor.kind, actor.signature);
      NoteSignatureSources(actor);
      BuildShape(actor);
      if (actor.kind == Kind::Body) {
        btRigidBody::btRigidBodyConstructionInfo info(1.0f, nullptr, actor.shape);
        actor.object = std::make_unique<btRigidBody>(info);
      } else {
        actor.object = std::make_unique<btCollisionObject>();
        actor.object->setCollisionShape(actor.shape);
      }
      const btTransform apart(btQuaternion::getIdentity(), btVector3(100.0f * static_cast<float>(i), 0.0f, 0.0f));
      btVector3 low, high;
      actor.shape->getAabb(apart, low, high);
      proxies.push_back(stage.createProxy(low, high, actor.shape->getShapeType(), actor.object.get(), 1, 1, nullptr));
    }
    // A trigger riding on a waiting body skips that body's pairs: the skip list's block too.
    for (auto& trigger : rehearsed) {
      if (trigger->kind != Kind::Trigger || trigger->body.Get() == nullptr) continue;
      for (auto& host : rehearsed)
        if (host->kind == Kind::Body && host->body == trigger->body) trigger->object->setIgnoreCollisionCheck(host->object.get(), true);
    }
    for (btBroadphaseProxy* proxy : proxies) stage.destroyProxy(proxy, dispatcher.get());
  }
  for (auto& actor : rehearsed) {
    Recycle(*actor);
    spareActors.push_back(std::move(actor));
  }
  // Lookup nodes, from a map of their own: the same kind of node as the lookup's.
  std::unordered_map<std::uint64_t, Actor*> nodes;
  for (std::uint64_t key = spareKeys.size(); spareKeys.size() < spareActors.size(); ++key) {
    nodes.emplace(key, nullptr);
    spareKeys.push_back(nodes.extract(nodes.begin()));
  }
  const std::size_t all = actors.size() + spareActors.size();
  byKey.reserve(all);
  actors.reserve(all);
  for (auto* list : {&order, &dynamicOrder, &kinematicBodies, &riders, &forced, &ropeBodyActors})
    list->reserve(all);
  dynamics->ReserveObjects(static_cast<int>(all));
}

void World::RemoveFromWorld(Actor& actor) {
  if (!actor.inWorld) return;
  if (btRigidBody* rigid = actor.Rigid())
    dynamics->removeRigidBody(rigid);
  else
    dynamics->removeCollisionObject(actor.object.get());
  actor.inWorld = false;
}

// (Re)makes the Bullet object of an actor whose signature changed.
void World::Build(Actor& actor, bool justCreated) {
  RigidBody* body = actor.body.Get();
  glm::vec3 position;
  glm::quat rotation;
  ScenePlacement(actor, position, rotation);
  const bool wasKinematic = actor.kinematic;
  actor.read.Forget();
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
      actor.carrier = nullptr;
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
    rigid->setRollingFriction(body->RollingFriction());
    rigid->setSpinningFriction(body->SpinningFriction());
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
      actor.motion.Follow(&actor, &fraction);
      rigid->setMotionState(&actor.motion);
      rigid->setCcdMotionThreshold(0.0f);
      rigid->setActivationState(DISABLE_DEACTIVATION);
      dynamics->addRigidBody(rigid, kGroupKinematic, actor.parts.empty() ? 0 : kMaskKinematic);
    } else {
      rigid->setMotionState(nullptr);
      const float r = InscribedRadius(actor);
      rigid->setCcdMotionThreshold(r);
      rigid->setCcdSweptSphereRadius(kCcdRadiusFraction * r);
      if (rigid->getActivationState() == DISABLE_DEACTIVATION) rigid->forceActivationState(ACTIVE_TAG);
      dynamics->addRigidBody(rigid, kGroupDynamic, actor.parts.empty() ? 0 : kMaskDynamic);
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
    actor.ownIgnored.clear();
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
      dynamics->addCollisionObject(actor.object.get(), kGroupStatic, kMaskStatic);
    } else if (actor.body.Get() == nullptr) {
      actor.object->setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_NO_CONTACT_RESPONSE);
      actor.object->setActivationState(ISLAND_SLEEPING);
      dynamics->addCollisionObject(actor.object.get(), kGroupStaticTrigger, kMaskStaticTrigger);
    } else {
      actor.object->setCollisionFlags(btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_NO_CONTACT_RESPONSE);
      actor.object->setActivationState(DISABLE_DEACTIVATION);
      dynamics->addCollisionObject(actor.object.get(), kGroupMovingTrigger, kMaskMovingTrigger);
    }
  }
  actor.inWorld = true;
  actor.built = true;
}

void World::Destroy(Actor& actor) {
  for (auto& ragdoll : ragdolls)
    for (auto& joint : ragdoll.data.joints)
      if (joint.parent == &actor || joint.child == &actor) RemoveJoint(joint);
  for (auto& attachment : attachments)
    if (attachment.data.body == &actor) {
      attachment.data.body = nullptr;
      attachment.data.holds.clear();
    }
  RemoveFromWorld(actor);
  // A body out of the simulation is at rest: one that comes back does not keep a stale speed.
  if (actor.kind == Kind::Body)
    if (RigidBody* body = actor.body.Get()) RigidBodyAccess::WriteBackVelocity(*body, glm::vec3(0.0f), glm::vec3(0.0f));
  if (auto node = byKey.extract(actor.key)) spareKeys.push_back(std::move(node));
}

void World::HandOverSpares(World& next) {
  for (auto& ragdoll : ragdolls)
    for (auto& joint : ragdoll.data.joints) RemoveJoint(joint);
  for (auto& actor : actors) {
    RemoveFromWorld(*actor);
    Recycle(*actor);
    spareActors.push_back(std::move(actor));
  }
  actors.clear();
  while (!byKey.empty()) spareKeys.push_back(byKey.extract(byKey.begin()));
  for (auto& actor : spareActors) next.spareActors.push_back(std::move(actor));
  for (auto& node : spareKeys) next.spareKeys.push_back(std::move(node));
  spareActors.clear();
  spareKeys.clear();
  // The lists' storage too: the next level fills them about as far as this one did.
  const auto handOver = [](auto& from, auto& to) {
    from.clear();
    if (from.capacity() > to.capacity()) std::swap(from, to);
  };
  handOver(actors, next.actors);
  handOver(order, next.order);
  handOver(gathered, next.gathered);
  handOver(dynamicOrder, next.dynamicOrder);
  handOver(kinematicBodies, next.kinematicBodies);
  handOver(riders, next.riders);
  handOver(forced, next.forced);
  handOver(previousPairs, next.previousPairs);
  handOver(currentPairs, next.currentPairs);
  handOver(pendingEntries, next.pendingEntries);
  handOver(previousContacts, next.previousContacts);
  handOver(currentContacts, next.currentContacts);
  handOver(pendingContacts, next.pendingContacts);
  handOver(pendingContactKeys, next.pendingContactKeys);
  handOver(ownScratch, next.ownScratch);
  handOver(waiting, next.waiting);
  handOver(scratch.parts, next.scratch.parts);
}

void World::Sync(const PhysicsWorld& scene, bool forStep) {
  if (scene.Gravity() != gravity) {
    gravity = scene.Gravity();
    dynamics->setGravity(ToBt(gravity));
    for (auto& actor : actors)
      if (btRigidBody* rigid = actor->Rigid(); rigid != nullptr && !actor->kinematic && actor->body &&
                                               actor->body->UseGravity())
        rigid->setGravity(ToBt(gravity));
  }

  // Which actors there are, and all about them but placements, changes only with the layout: most
  // steps find it as it was and look at placements alone.
  const std::uint64_t layout = scene.LayoutRevision();
  const bool sameLayout = gatheredLayout == layout;
  bool resigned = false;
  if (!sameLayout) {
    GatherColliders(scene);
    // Gone actors leave first, in first-seen order, so the world's order is the same every run.
    for (auto& actor : actors)
      if (actor->epoch != epoch) Destroy(*actor);
    // An actor gone may have been another's carrier or host: their skipped pairs are looked at again.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < actors.size(); ++i) {
      if (actors[i]->epoch == epoch) {
        if (kept != i) actors[kept] = std::move(actors[i]);
        ++kept;
        continue;
      }
      Recycle(*actors[i]);
      spareActors.push_back(std::move(actors[i]));
    }
    resigned = kept != actors.size();
    actors.resize(kept);
    if (resigned) std::fill(gathered.begin(), gathered.end(), Gathered{});
    // A frame gone and another made at its address must not pass for unmoved.
    for (Actor* actor : order) actor->read.Forget();
  }
  for (Actor* actor : order) {
    if (sameLayout && PlacementsHold(*actor)) continue;
    const Kind kind = actor->kind == Kind::Body ? Kind::Body : (actor->colliders.front()->IsTrigger() ? Kind::Trigger : Kind::Static);
    // Only what changed is looked at again: most actors are as they were last step.
    if (SignatureHolds(*actor, kind)) continue;
    resigned = true;
    BuildSignature(*actor, kind, scratch);
    const bool same = actor->built && scratch == actor->signature && scratch.kind == actor->kind;
    if (same) {
      NoteSignatureSources(*actor);
      continue;
    }
    {
      const bool justCreated = !actor->built;
      if (scratch.kind != actor->kind) {
        RemoveFromWorld(*actor);
        actor->object.reset();
        actor->kind = scratch.kind;
      }
      actor->signature = scratch;
      Build(*actor, justCreated);
      NoteSignatureSources(*actor);
    }
  }

  // After this sync's own builds, which would otherwise take the blocks made ready.
  if (!sameLayout) PrepareForWaiting();
  gatheredLayout = layout;
  if (forStep) forced.clear();
  if (sameLayout && !resigned) {
    // Riders and what they skip are as they were; only a rider's place on its body may have moved.
    for (Actor* actor : riders)
      if (actor->followsBody) RefreshRelative(*actor, *actor->body.Get());
    for (Actor* actor : order) Place(*actor, forStep);
    return;
  }
  dynamicOrderStale = true;

  // Triggers on dynamic bodies ride on them; the rest follow their own transforms.
  for (Actor* actor : order) {
    if (actor->kind == Kind::Body) {
      actor->following = actor->kinematic;
      if (resigned) SkipCarrier(*actor);
      continue;
    }
    if (actor->kind != Kind::Trigger) continue;
    actor->host = nullptr;
    actor->followsBody = false;
    actor->following = actor->body.Get() != nullptr;
    if (RigidBody* body = actor->body.Get(); body != nullptr && !body->IsKinematic()) {
      auto it = byKey.find(KeyOf(body->Id()));
      if (it != byKey.end() && it->second->kind == Kind::Body && !it->second->kinematic) {
        actor->host = it->second;
        actor->followsBody = true;
        // The hierarchy may be another now: taken again whatever the revisions say.
        actor->relativeChain = ~std::uint64_t{0};
        RefreshRelative(*actor, *body);
      }
    }
    const btCollisionObject* rider = nullptr;
    if (RigidBody* body = actor->body.Get()) {
      auto it = byKey.find(KeyOf(body->Id()));
      if (it != byKey.end() && it->second->kind == Kind::Body) rider = it->second->object.get();
    }
    if (actor->ignored != rider) {
      if (actor->ignored != nullptr) SkipPair(*actor->object, actor->ignored, false);
      if (rider != nullptr) SkipPair(*actor->object, rider, true);
      actor->ignored = rider;
      resigned = true;
    }
    if (resigned) IgnoreOwnBodies(*actor);
  }
  riders.clear();
  for (Actor* actor : order)
    if (actor->kind == Kind::Trigger && actor->following) riders.push_back(actor);

  for (Actor* actor : order) Place(*actor, forStep);
}

// A trigger's place on the body it rides, taken again when a transform between them or the
// body's scale changed.
void World::RefreshRelative(Actor& rider, const RigidBody& body) {
  const Transform& t = rider.colliders.front()->GetTransform();
  const std::uint64_t chain = t.LocalRevisionsUpTo(&body.GetTransform());
  const glm::vec3 scale = body.GetTransform().LossyScale();
  if (chain == rider.relativeChain && scale == rider.relativeScale) return;
  const Decomposed d = Decompose(RelativeMatrix(t, body.GetTransform()));
  rider.relative = Pose(d.position, d.rotation);
  rider.relativeChain = chain;
  rider.relativeScale = scale;
}

// A trigger riding on a body is not tested against the bodies below that body (a character's
// limbs and hands): their pairs would never be reported, and each costs a narrow-phase test.
void World::IgnoreOwnBodies(Actor& trigger) {
  ownScratch.clear();
  const RigidBody* body = trigger.body.Get();
  if (body != nullptr) {
    const Transform& root = body->GetTransform();
    for (Actor* other : order)
      if (other->kind == Kind::Body && other->object && other->object.get() != trigger.ignored && other->body &&
          &other->body->GetTransform() != &root && other->body->GetTransform().IsChildOf(root))
        ownScratch.push_back(other->object.get());
  }
  for (const btCollisionObject* was : trigger.ownIgnored)
    if (std::find(ownScratch.begin(), ownScratch.end(), was) == ownScratch.end()) SkipPair(*trigger.object, was, false);
  for (const btCollisionObject* now : ownScratch)
    if (std::find(trigger.ownIgnored.begin(), trigger.ownIgnored.end(), now) == trigger.ownIgnored.end())
      SkipPair(*trigger.object, now, true);
  trigger.ownIgnored = ownScratch;
}

// A kinematic body below a dynamic one (a standing limb, a hand's bat) is carried by it: their
// contact could only push the body with its own parts, so the pair is never tested.
void World::SkipCarrier(Actor& rider) {
  const btCollisionObject* carrier = nullptr;
  if (rider.kinematic && rider.body)
    for (const Transform* t = rider.body->GetTransform().Parent(); t != nullptr; t = t->Parent())
      if (const RigidBody* above = t->GetGameObject().GetComponent<RigidBody>()) {
        auto it = byKey.find(KeyOf(above->Id()));
        if (it != byKey.end() && it->second->kind == Kind::Body && !it->second->kinematic && it->second->inWorld)
          carrier = it->second->object.get();
        break;
      }
  if (carrier == rider.carrier) return;
  if (rider.carrier != nullptr) SkipPair(*rider.object, rider.carrier, false);
  if (carrier != nullptr) SkipPair(*rider.object, carrier, true);
  rider.carrier = carrier;
}

// Bullet skips a pair in the narrow phase only; the pair filter keeps it out of the pair cache
// too, and a pair skipped from now on leaves the cache at once. `other` may be gone already: it
// is only compared, never read.
void World::SkipPair(btCollisionObject& object, const btCollisionObject* other, bool skip) {
  object.setIgnoreCollisionCheck(other, skip);
  btBroadphaseProxy* proxy = object.getBroadphaseHandle();
  if (proxy == nullptr) return;
  if (skip) {
    // Bullet's pair cache takes its proxies mutable; the other object itself is not changed.
    if (auto* otherProxy = const_cast<btBroadphaseProxy*>(other->getBroadphaseHandle()))
      broadphase->getOverlappingPairCache()->removeOverlappingPair(proxy, otherProxy, dispatcher.get());
  } else {
    // The broad phase reports an overlap it already knows only when a proxy moves: made anew,
    // the object's proxy finds every overlap again.
    dynamics->refreshBroadphaseProxy(&object);
  }
}

void World::Place(Actor& actor, bool forStep) {
  const Transform& frame = *actor.signedFrame;
  // Most frames are where they were when last read (a cup, a ball just written back): nothing to
  // read or compare.
  const bool unmoved = actor.read.Holds(frame);
  glm::vec3 position = actor.lastPosition;
  glm::quat rotation = actor.lastRotation;
  if (!unmoved && !actor.followsBody) {
    position = frame.Position();
    rotation = frame.Rotation();
    actor.read.Note(frame);
  }
  btRigidBody* rigid = actor.Rigid();
  if (actor.kind == Kind::Body && !actor.kinematic) {
    RigidBody* body = actor.body.Get();
    if (!unmoved && (position != actor.lastPosition || rotation != actor.lastRotation)) {
      // The game moved it: put it there, keeping its velocity.
      rigid->setWorldTransform(Pose(position, rotation));
      rigid->setInterpolationWorldTransform(rigid->getWorldTransform());
      rigid->activate(true);
      dynamics->updateSingleAabb(rigid);
      actor.lastPosition = position;
      actor.lastRotation = rotation;
    }
    if (forStep) {
      if (RigidBodyAccess::ConsumeVelocityDirty(*body)) {
        rigid->setLinearVelocity(ToBt(body->Velocity()));
        rigid->setAngularVelocity(ToBt(body->AngularVelocity()));
        rigid->activate(true);
      }
      actor.force = RigidBodyAccess::ConsumePendingForce(*body) + RigidBodyAccess::ConsumePendingAcceleration(*body) * body->Mass();
      if (actor.force != glm::vec3(0.0f)) {
        rigid->activate(true);
        forced.push_back(&actor);
      }
    }
    return;
  }
  if (actor.kind == Kind::Body && forStep) {
    // Kinematic bodies move as their transforms do; what the game sets on them has no effect.
    RigidBody* body = actor.body.Get();
    RigidBodyAccess::ConsumeVelocityDirty(*body);
    RigidBodyAccess::ConsumePendingForce(*body);
    RigidBodyAccess::ConsumePendingAcceleration(*body);
    actor.force = glm::vec3(0.0f);
  }
  if (actor.kind == Kind::Static || (actor.kind == Kind::Trigger && !actor.following)) {
    if (!unmoved && (position != actor.lastPosition || rotation != actor.lastRotation)) {
      actor.object->setWorldTransform(Pose(position, rotation));
      dynamics->updateSingleAabb(actor.object.get());
      actor.lastPosition = position;
      actor.lastRotation = rotation;
    }
    return;
  }
  if (actor.followsBody) return;
  // Following: sweep from where it was to where the scene has it now, or jump there.
  if (!unmoved) {
    actor.toPosition = position;
    actor.toRotation = rotation;
  }
  if (glm::length(actor.toPosition - actor.fromPosition) > kTeleportDistance) {
    actor.fromPosition = actor.toPosition;
    actor.fromRotation = actor.toRotation;
    const btTransform pose = Pose(actor.toPosition, actor.toRotation);
    actor.object->setWorldTransform(pose);
    actor.object->setInterpolationWorldTransform(pose);
    dynamics->updateSingleAabb(actor.object.get());
  }
  if (glm::dot(actor.fromRotation, actor.toRotation) < 0.0f) actor.fromRotation = -actor.fromRotation;
  actor.PrepareSweep();
  if (actor.kind == Kind::Body && forStep) RestIfStill(actor);
}

// A kinematic body that stands still (a board's ball) sleeps, as a static collider would: Bullet
// then neither reads its placement nor updates its box in every substep. It has stood still for a
// whole step first, so that the velocity Bullet last took from its moves is zero; it wakes as soon
// as it moves.
void World::RestIfStill(Actor& actor) {
  btRigidBody* rigid = actor.Rigid();
  const bool still = actor.toPosition == actor.fromPosition && actor.toRotation == actor.fromRotation;
  if (!still) {
    actor.stillSteps = 0;
    if (rigid->getActivationState() == ISLAND_SLEEPING) rigid->forceActivationState(DISABLE_DEACTIVATION);
    return;
  }
  if (++actor.stillSteps >= 2 && rigid->getActivationState() != ISLAND_SLEEPING) rigid->forceActivationState(ISLAND_SLEEPING);
}

void World::PlaceFollowers() {
  for (Actor* actor : riders) {
    const btTransform pose = actor->followsBody ? actor->host->object->getWorldTransform() * actor->relative : actor->PoseAt(fraction);
    actor->object->setWorldTransform(pose);
  }
}

void World::EndStep() {
  // Which bodies are kinematic and which dynamic, and how deep those sit, changes only with the
  // layout. Dynamic ones are written back parents first, so that a child's world placement is set
  // under its parent's final one.
  if (dynamicOrderStale) {
    dynamicOrder.clear();
    kinematicBodies.clear();
    for (Actor* actor : order) {
      if (actor->kind != Kind::Body) continue;
      if (actor->kinematic) {
        kinematicBodies.push_back(actor);
        continue;
      }
      actor->depth = Depth(actor->body->GetTransform());
      dynamicOrder.push_back(actor);
    }
    // Stable by depth; an insertion sort needs no buffer, and the order is nearly sorted already.
    for (std::size_t i = 1; i < dynamicOrder.size(); ++i) {
      Actor* actor = dynamicOrder[i];
      std::size_t j = i;
      for (; j > 0 && dynamicOrder[j - 1]->depth > actor->depth; --j) dynamicOrder[j] = dynamicOrder[j - 1];
      dynamicOrder[j] = actor;
    }
    dynamicOrderStale = false;
  }
  for (Actor* actor : kinematicBodies) {
    btRigidBody* rigid = actor->Rigid();
    actor->fromPosition = actor->toPosition;
    actor->fromRotation = actor->toRotation;
    RigidBodyAccess::WriteBackVelocity(*actor->body.Get(), ToGlm(rigid->getLinearVelocity()), ToGlm(rigid->getAngularVelocity()));
  }
  for (Actor* actor : dynamicOrder) {
    btRigidBody* rigid = actor->Rigid();
    RigidBody* body = actor->body.Get();
    if (rigid->isActive()) {
      Transform& t = body->GetTransform();
      const btTransform& pose = rigid->getWorldTransform();
      t.SetPositionAndRotation(ToGlm(pose.getOrigin()), ToGlm(pose.getRotation()));
    }
    RigidBodyAccess::WriteBackVelocity(*body, ToGlm(rigid->getLinearVelocity()), ToGlm(rigid->getAngularVelocity()));
  }
  // Read back only once all are written: a parent's write moves its children.
  for (Actor* actor : dynamicOrder) {
    const Transform& frame = *actor->signedFrame;
    actor->lastPosition = frame.Position();
    actor->lastRotation = frame.Rotation();
    actor->read.Note(frame);
  }
  for (Actor* actor : riders) {
    if (actor->followsBody) continue;
    actor->fromPosition = actor->toPosition;
    actor->fromRotation = actor->toRotation;
  }
}

}  // namespace engine::bullet
