// Particle ropes: a weight hanging from two ropes, reeled in, and let go.
#include <gtest/gtest.h>

#include "platform/rig/rig.h"
#include "platform/physics/rope_simulation.h"
#include "support/physics_fixture.h"

namespace {

using engine::GameObject;
using engine::ParticleAttachment;
using engine::Rope;

class PhysicsRopeTest : public PhysicsFixture {
 protected:
  struct Hanging {
    GameObject* weight = nullptr;
    Rope* ropes[2] = {nullptr, nullptr};
    ParticleAttachment* handles[2] = {nullptr, nullptr};  // the ends on the weight
  };

  // A 5 kg box hanging from two anchors by ropes of `length`, fixed at their first particle and
  // holding the box by hooks at their last.
  Hanging HangWeight(float length, float mass = 5.0f) {
    Hanging h;
    h.weight = &Make("weight");
    h.weight->GetTransform().SetPosition({0.0f, 1.0f, 0.0f});
    h.weight->AddComponent<engine::RigidBody>()->SetMass(mass);
    h.weight->AddComponent<engine::Collider>()->SetShape(engine::BoxShape{{0.3f, 0.1f, 0.2f}});
    for (int side = 0; side < 2; ++side) {
      const float x = side == 0 ? -1.0f : 1.0f;
      GameObject& anchor = Make("anchor");
      anchor.GetTransform().SetPosition({0.5f * x, 2.9f, 0.0f});
      GameObject& hook = Make("hook", &h.weight->GetTransform());
      hook.GetTransform().SetLocalPosition({0.2f * x, 0.1f, 0.0f});
      GameObject& rope = Make("rope");
      h.ropes[side] = rope.AddComponent<Rope>();
      h.ropes[side]->SetRestLength(length);
      rope.AddComponent<engine::RopeCursor>();
      auto* top = Make("top-handle", &rope.GetTransform()).AddComponent<ParticleAttachment>();
      top->SetRope(h.ropes[side]);
      top->SetTarget(&anchor.GetTransform());
      top->SetParticles({0});
      h.handles[side] = Make("bottom-handle", &rope.GetTransform()).AddComponent<ParticleAttachment>();
      h.handles[side]->SetRope(h.ropes[side]);
      h.handles[side]->SetTarget(&hook.GetTransform());
      h.handles[side]->SetParticles({-1});
    }
    return h;
  }

  static float LengthOf(const Rope& rope) {
    float length = 0.0f;
    const auto& p = rope.Particles();
    for (std::size_t i = 1; i < p.size(); ++i) length += glm::length(p[i] - p[i - 1]);
    return length;
  }
};

TEST_F(PhysicsRopeTest, WeightHangsFromTwoRopesWithinAFewPercentOfTheirLength) {
  Hanging h = HangWeight(2.0f);
  EXPECT_EQ(h.handles[0]->PulledBody(), h.weight->GetComponent<engine::RigidBody>());
  float worst = 0.0f;
  for (int frame = 0; frame < 180; ++frame) {
    Frames(1);
    for (Rope* rope : h.ropes) worst = std::max(worst, LengthOf(*rope) / rope->RestLength());
  }
  EXPECT_LT(worst, 1.03f);
  // Hanging still below the anchors, the hooks at the ropes' ends.
  EXPECT_LT(glm::length(BodyOf(*h.weight).Velocity()), 0.1f);
  const float y = PositionOf(*h.weight).y;
  EXPECT_GT(y, 2.9f - 2.0f - 0.1f - 0.05f);
  EXPECT_LT(y, 1.0f);
  for (int side = 0; side < 2; ++side) {
    const glm::vec3 hook = h.handles[side]->Target()->Position();
    EXPECT_LT(glm::length(h.ropes[side]->Particles().back() - hook), 0.02f);
  }
}

// Hanging ropes are solved with few passes, reeling ones with all: either way they keep to their
// length, hanging within 1% even under a heavy load swinging from a shove.
TEST_F(PhysicsRopeTest, RopesKeepTheirLengthHangingAndWhileReeling) {
  const struct {
    const char* name;
    float mass;
    float reelTo;  // 0: it only hangs
    float worstStretch;
  } cases[] = {
      {"5 kg hanging", 5.0f, 0.0f, 1.01f},
      {"50 kg hanging", 50.0f, 0.0f, 1.01f},
      {"5 kg reeled in", 5.0f, 1.5f, 1.06f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Hanging h = HangWeight(2.0f, c.mass);
    Frames(120);  // settled
    if (c.reelTo > 0.0f) {
      for (Rope* rope : h.ropes) rope->SetRestLength(c.reelTo);
    } else {
      BodyOf(*h.weight).SetVelocity({1.5f, 0.0f, 0.5f});
    }
    float worst = 0.0f;
    for (int frame = 0; frame < 300; ++frame) {
      Frames(1);
      // Against the length reeled to so far: where the rope is meant to be now.
      for (Rope* rope : h.ropes) worst = std::max(worst, LengthOf(*rope) / rope->ReeledLength());
    }
    EXPECT_LT(worst, c.worstStretch);
    if (c.reelTo > 0.0f) {
      for (Rope* rope : h.ropes) EXPECT_FLOAT_EQ(rope->ReeledLength(), c.reelTo) << "reeled all the way";
    }
    h.weight->Scene().Destroy(*h.weight);
    Frames(1);
  }
}

TEST_F(PhysicsRopeTest, ShorterRestLengthLiftsTheWeight) {
  Hanging h = HangWeight(2.0f);
  Frames(120);
  const float hanging = PositionOf(*h.weight).y;
  for (Rope* rope : h.ropes) rope->GetComponent<engine::RopeCursor>()->ChangeLength(1.5f);
  Frames(1);
  EXPECT_GT(h.ropes[0]->ReeledLength(), 1.5f) << "reeled in over time, not at once";
  Frames(180);
  EXPECT_FLOAT_EQ(h.ropes[0]->ReeledLength(), 1.5f);
  EXPECT_GT(PositionOf(*h.weight).y, hanging + 0.4f);
  for (Rope* rope : h.ropes) EXPECT_LT(LengthOf(*rope), 1.5f * 1.03f);
}

TEST_F(PhysicsRopeTest, DisablingBothAttachmentsLetsTheWeightFall) {
  Hanging h = HangWeight(2.0f);
  Frames(120);
  const float hanging = PositionOf(*h.weight).y;
  h.handles[0]->SetEnabled(false);
  Frames(30);
  EXPECT_GT(PositionOf(*h.weight).y, hanging - 0.5f) << "one rope still holds it";
  h.handles[1]->SetEnabled(false);
  Frames(30);
  EXPECT_LT(PositionOf(*h.weight).y, hanging - 1.0f);
  // The ropes hang from their anchors.
  for (Rope* rope : h.ropes) EXPECT_LT(LengthOf(*rope), 2.0f * 1.03f);
}

// A held end is where its holder is at the end of every step: carried along by one that moves,
// kept by one that stands still.
TEST_F(PhysicsRopeTest, HeldEndsFollowAMovingAnchorAndStayOnAStillOne) {
  Hanging h = HangWeight(2.0f);
  Frames(60);
  GameObject* anchors[2] = {nullptr, nullptr};
  for (int side = 0; side < 2; ++side)
    for (engine::Transform* child : h.ropes[side]->GetTransform().Children())
      if (auto* handle = child->GetGameObject().GetComponent<ParticleAttachment>(); handle != nullptr && handle != h.handles[side])
        anchors[side] = &handle->Target()->GetGameObject();
  ASSERT_NE(anchors[0], nullptr);
  ASSERT_NE(anchors[1], nullptr);
  const glm::vec3 still = anchors[1]->GetTransform().Position();
  for (int frame = 0; frame < 30; ++frame) {
    SCOPED_TRACE(frame);
    anchors[0]->GetTransform().SetPosition(anchors[0]->GetTransform().Position() + glm::vec3(0.01f, 0.0f, 0.005f));
    Frames(1);
    EXPECT_LT(glm::length(h.ropes[0]->Particles().front() - anchors[0]->GetTransform().Position()), 1e-4f);
    EXPECT_LT(glm::length(h.ropes[1]->Particles().front() - still), 1e-4f);
  }
}

// The solver alone: a heavy end stretches no rope however few iterations run.
TEST(RopeSolverTest, TethersHoldAHeavyLoadAtAnyIterationCount) {
  for (int iterations : {1, 4, 20}) {
    SCOPED_TRACE(testing::Message() << iterations << " iterations");
    engine::RopeState rope;
    rope.Lay({0.0f, 0.0f, 0.0f}, {0.0f, -1.0f, 0.0f}, 10);
    rope.segmentLength = 1.0f / 9.0f;
    rope.particleMass = 0.001f;
    rope.pins = {{0, -1, {0.0f, 0.0f, 0.0f}}, {9, 0, {0.0f, 0.0f, 0.0f}}};
    engine::RopeBody load;
    load.position = {0.0f, -1.0f, 0.0f};
    load.inverseMass = 1.0f / 100.0f;
    engine::RopeStepSettings settings;
    settings.iterations = iterations;
    std::vector<engine::RopeState*> ropes{&rope};
    glm::vec3 velocity(0.0f);
    for (int step = 0; step < 240; ++step) {
      // The load falls freely between substeps; the rope's corrections are its velocity change.
      engine::RopeBody predicted = load;
      predicted.position = load.position + (velocity + settings.gravity * settings.dt) * settings.dt;
      predicted.linearCorrection = glm::vec3(0.0f);
      engine::StepRopes(ropes, std::span<engine::RopeBody>(&predicted, 1), settings);
      velocity = (predicted.position - load.position) / settings.dt;
      load.position = predicted.position;
    }
    EXPECT_LE(glm::length(load.position), 1.0f + 1e-4f);
    EXPECT_GT(glm::length(load.position), 0.99f);
  }
}

}  // namespace
