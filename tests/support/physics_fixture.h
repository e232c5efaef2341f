/*
 * Swaps the world's physics backend for Bullet in the fixture's constructor, then lets a test
 * assemble a scene from helper calls. Balls get a rigid body and a sphere collider, while boxes,
 * floors and cups are colliders without a body. A cup's counter sits on the same object as its
 * trigger, so a test reads there what has entered.
 */
#pragma once
// An engine with the Bullet backend, and small scenes built from components: balls, boxes, cups
// of walls with a trigger inside, and a component that counts trigger entries.
#include <memory>
#include <vector>

#include "platform/physics/bullet/bullet_physics.h"
#include "platform/core/game_object.h"
#include "platform/physics/physics.h"
#include "support/engine_fixture.h"

class TriggerCounter final : public engine::Component {
 public:
  int entries = 0;
  // One reference for each entry, in order of arrival, so a collider that enters twice is listed
  // twice.
  std::vector<engine::Ref<engine::Collider>> others;

 protected:
  void OnTriggerEnter(engine::Collider& other) override {
    ++entries;
    others.emplace_back(other);
  }
};

class PhysicsFixture : public EngineFixture {
 protected:
  explicit PhysicsFixture(engine::BulletPhysicsSettings settings = {}) {
    auto backend = std::make_unique<engine::BulletPhysicsBackend>(settings);
    // Taken before the move, which leaves `backend` empty; the world's physics owns the object
    // from then on.
    bullet = backend.get();
    world->Physics().SetBackend(std::move(backend));
  }

  engine::GameObject& Ball(const glm::vec3& position, float radius = 0.1f, float mass = 1.0f,
                           engine::Transform* parent = nullptr) {
    engine::GameObject& ball = Make("ball", parent);
    ball.GetTransform().SetPosition(position);
    auto* body = ball.AddComponent<engine::RigidBody>();
    body->SetMass(mass);
    ball.AddComponent<engine::Collider>()->SetShape(engine::SphereShape{radius});
    return ball;
  }

  // Extents are measured from the centre, so {1, 1, 1} makes a box 2 wide. The default rotation is
  // the identity, as glm takes w first.
  engine::Collider& Box(const glm::vec3& position, const glm::vec3& halfExtents,
                        const glm::quat& rotation = glm::quat(1.0f, 0.0f, 0.0f, 0.0f), bool trigger = false) {
    engine::GameObject& box = Make(trigger ? "trigger" : "box");
    box.GetTransform().SetPosition(position);
    box.GetTransform().SetRotation(rotation);
    auto* collider = box.AddComponent<engine::Collider>();
    collider->SetShape(engine::BoxShape{halfExtents});
    collider->SetTrigger(trigger);
    return *collider;
  }

  // `y` is the height of the top surface: for 0 the box is centred at -0.5 and reaches from -1 to
  // 0.
  engine::Collider& Floor(float y = 0.0f) { return Box({0.0f, y - 0.5f, 0.0f}, {20.0f, 0.5f, 20.0f}); }

  // A cup open at the top: a floor and four walls in one compound collider, with a trigger
  // filling the inside on a child object.
  struct Cup {
    engine::GameObject* object = nullptr;
    engine::Collider* walls = nullptr;
    engine::Collider* trigger = nullptr;
    TriggerCounter* counter = nullptr;
  };
  // `position` is the middle of the cup's underside. `half` runs to the middle of a side wall and
  // `wall` is half a thickness: by default the inner faces lie at 0.27 and the outer ones at 0.33.
  Cup MakeCup(const glm::vec3& position, float half = 0.3f, float height = 0.6f, float wall = 0.03f) {
    Cup cup;
    cup.object = &Make("cup");
    cup.object->GetTransform().SetPosition(position);
    using engine::BoxShape;
    using engine::CompoundChild;
    engine::CompoundShape shape;
    shape.children.push_back(CompoundChild{BoxShape{{half, wall, half}}, {0.0f, wall, 0.0f}});
    shape.children.push_back(CompoundChild{BoxShape{{wall, height / 2, half}}, {-half, height / 2, 0.0f}});
    shape.children.push_back(CompoundChild{BoxShape{{wall, height / 2, half}}, {half, height / 2, 0.0f}});
    shape.children.push_back(CompoundChild{BoxShape{{half, height / 2, wall}}, {0.0f, height / 2, -half}});
    shape.children.push_back(CompoundChild{BoxShape{{half, height / 2, wall}}, {0.0f, height / 2, half}});
    cup.walls = cup.object->AddComponent<engine::Collider>();
    cup.walls->SetShape(shape);
    engine::GameObject& inside = Make("cup-trigger", &cup.object->GetTransform());
    // With the defaults the centre is at 0.33 and the half height 0.27, so the trigger spans 0.06,
    // the floor's top, to 0.6, the rim. Its size stays positive only while `half` exceeds `wall`
    // and `height` exceeds twice `wall`.
    inside.GetTransform().SetLocalPosition({0.0f, height / 2 + wall, 0.0f});
    cup.trigger = inside.AddComponent<engine::Collider>();
    cup.trigger->SetShape(BoxShape{{half - wall, height / 2 - wall, half - wall}});
    cup.trigger->SetTrigger(true);
    cup.counter = inside.AddComponent<TriggerCounter>();
    return cup;
  }

  // The object must have a rigid body, as those from Ball do; the result is dereferenced
  // unchecked.
  static engine::RigidBody& BodyOf(engine::GameObject& object) { return *object.GetComponent<engine::RigidBody>(); }
  static glm::vec3 PositionOf(engine::GameObject& object) { return object.GetTransform().Position(); }

  engine::BulletPhysicsBackend* bullet = nullptr;
};
