// Small fast things against thin ones: nothing passes through.
#include <gtest/gtest.h>

#include "support/physics_fixture.h"

namespace {

using engine::Collider;
using engine::GameObject;
using engine::RigidBody;

class PhysicsTunnellingTest : public PhysicsFixture {};

TEST_F(PhysicsTunnellingTest, SmallFastBallDoesNotPassAThinWall) {
  Box({0.0f, 0.0f, 0.0f}, {0.01f, 1.0f, 1.0f});
  for (float speed : {10.0f, 30.0f, 60.0f}) {
    for (int phase = 0; phase < 10; ++phase) {
      // Starts spread over one frame's travel: the wall falls at every point of a step.
      const float start = -1.0f - static_cast<float>(phase) / 10.0f * speed / 60.0f;
      SCOPED_TRACE(testing::Message() << speed << " u/s from " << start);
      GameObject& ball = Ball({start, 0.0f, 0.0f}, 0.05f);
      BodyOf(ball).SetUseGravity(false);
      BodyOf(ball).SetVelocity({speed, 0.0f, 0.0f});
      Frames(30);
      EXPECT_LT(PositionOf(ball).x, 0.0f);
      engine::Destroy(ball);
      Frames(1);
    }
  }
}

// A thin kinematic paddle swept at speed hits a resting ball wherever the ball sits in the
// paddle's step.
TEST_F(PhysicsTunnellingTest, FastKinematicPaddleHitsARestingBallInEveryTrial) {
  GameObject& paddle = Make("paddle");
  paddle.AddComponent<RigidBody>()->SetKinematic(true);
  paddle.AddComponent<Collider>()->SetShape(engine::BoxShape{{0.05f, 0.4f, 0.4f}});
  int trials = 0, hits = 0;
  for (float speed : {15.0f, 20.0f, 25.0f, 30.0f}) {
    for (int phase = 0; phase < 5; ++phase) {
      ++trials;
      // Spread over one frame's travel of the paddle.
      const float ballX = 0.5f + static_cast<float>(phase) / 5.0f * speed / 60.0f;
      GameObject& ball = Ball({ballX, 0.0f, 0.0f}, 0.1f);
      BodyOf(ball).SetUseGravity(false);
      paddle.GetTransform().SetPosition({-1.0f, 0.0f, 0.0f});
      Frames(2);
      for (int i = 1; i <= 20; ++i) {
        paddle.GetTransform().SetPosition({-1.0f + speed * static_cast<float>(i) / 60.0f, 0.0f, 0.0f});
        Frames(1);
      }
      const bool hit = BodyOf(ball).Velocity().x > 0.5f * speed;
      hits += hit ? 1 : 0;
      EXPECT_TRUE(hit) << speed << " u/s, ball at " << ballX << ": ball speed " << BodyOf(ball).Velocity().x;
      engine::Destroy(ball);
      Frames(1);
    }
  }
  EXPECT_EQ(hits, trials);
}

}  // namespace
