// The play volume: dynamic bodies that leave every play volume are reported once per exit, and
// nothing is reported in a scene without one.
#include <vector>

#include <gtest/gtest.h>

#include "platform/core/game_object.h"
#include "platform/physics/physics.h"
#include "support/engine_fixture.h"

namespace {

// Collects each reported body in order, so the tests can check both how many exits were seen and
// whose they were.
class PlayVolumeTest : public EngineFixture {
 protected:
  PlayVolumeTest() {
    sub = world->Physics().BodyLeftPlay.SubscribeScoped([this](engine::RigidBody& body) { left.emplace_back(&body); });
  }

  engine::PlayVolume& Volume(const glm::vec3& position, const glm::vec3& half) {
    engine::GameObject& object = Make("volume");
    object.GetTransform().SetPosition(position);
    auto* volume = object.AddComponent<engine::PlayVolume>();
    volume->SetBox(engine::BoxShape{half});
    return *volume;
  }

  engine::RigidBody& Body(const glm::vec3& position, bool kinematic = false) {
    engine::GameObject& object = Make("body");
    object.GetTransform().SetPosition(position);
    auto* body = object.AddComponent<engine::RigidBody>();
    body->SetKinematic(kinematic);
    object.AddComponent<engine::Collider>()->SetShape(engine::SphereShape{0.1f});
    return *body;
  }

  std::vector<engine::Ref<engine::RigidBody>> left;
  // Declared after the list its callback writes to, so it is destroyed first and no late report
  // can reach a dead vector.
  engine::ScopedSubscription sub;
};

TEST_F(PlayVolumeTest, ABodyThatLeavesIsReportedOnceAndAgainAfterComingBack) {
  // Spans y 0 to 10 and x -5 to 5: the body starts inside at y 1, leaves through the floor at -0.5
  // and later through the side at x 6.
  Volume({0.0f, 5.0f, 0.0f}, {5.0f, 5.0f, 5.0f});
  engine::RigidBody& body = Body({0.0f, 1.0f, 0.0f});
  Frames(3);
  EXPECT_TRUE(left.empty()) << "inside";

  body.GetTransform().SetPosition({0.0f, -0.5f, 0.0f});
  Frames(3);
  ASSERT_EQ(left.size(), 1u) << "once, however long it stays out";
  EXPECT_EQ(left[0].Get(), &body);

  body.GetTransform().SetPosition({0.0f, 2.0f, 0.0f});
  // Frames have to run while the body is back inside, or the next exit would look like the same
  // stay outside.
  Frames(2);
  body.GetTransform().SetPosition({6.0f, 2.0f, 0.0f});
  Frames(2);
  EXPECT_EQ(left.size(), 2u) << "each exit counts";
}

TEST_F(PlayVolumeTest, OnlyDynamicBodiesOutsideEveryActiveVolumeCount) {
  Volume({0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f});
  engine::PlayVolume& second = Volume({10.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f});
  // Outside the first box (x -1 to 1) but inside the second (x 9 to 11), so being outside one
  // volume must not count.
  engine::RigidBody& inSecond = Body({10.0f, 0.0f, 0.0f});
  Body({20.0f, 0.0f, 0.0f}, true);  // kinematic: the game moves it, nothing is out of play
  engine::RigidBody& nowhere = Body({20.0f, 5.0f, 0.0f});
  Frames(1);
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].Get(), &nowhere);

  second.GetGameObject().SetActive(false);
  // The body at x 20 is still outside and is not reported again, so the second entry can only come
  // from the switched-off volume.
  Frames(1);
  ASSERT_EQ(left.size(), 2u) << "an inactive volume holds nothing";
  EXPECT_EQ(left[1].Get(), &inSecond);
}

TEST_F(PlayVolumeTest, TheBoxIsInTheVolumesOwnFrame) {
  engine::PlayVolume& volume = Volume({0.0f, 0.0f, 0.0f}, {2.0f, 0.5f, 0.5f});
  // Local x turns to world y, so the half length of 2 covers y 1.9, while world x reaches only
  // 0.5.
  volume.GetTransform().SetRotation(glm::angleAxis(glm::radians(90.0f), glm::vec3(0.0f, 0.0f, 1.0f)));
  volume.SetBox(engine::BoxShape{{2.0f, 0.5f, 0.5f}, {0.0f, 0.0f, 0.0f}});
  EXPECT_TRUE(volume.Contains({0.0f, 1.9f, 0.0f})) << "the long side stands up";
  EXPECT_FALSE(volume.Contains({1.9f, 0.0f, 0.0f}));
  // The local centre (1, 0, 0) lands at world (0, 1, 0), so the box covers y -1 to 3.
  volume.SetBox(engine::BoxShape{{2.0f, 0.5f, 0.5f}, {1.0f, 0.0f, 0.0f}});
  EXPECT_TRUE(volume.Contains({0.0f, 2.9f, 0.0f})) << "the centre is in the volume's frame too";
}

TEST_F(PlayVolumeTest, WithoutAVolumeNothingIsOutOfPlay) {
  Body({0.0f, -1000.0f, 0.0f});
  Frames(3);
  EXPECT_TRUE(left.empty());
}

}  // namespace
