// The camera's framing: for a fixed view direction and field of view, the closest placement that
// keeps every point inside the margins, seen through the camera's own projection; the spare
// room along the free side placed as asked; refits when the screen's shape changes; the shake
// still on top of the fitted placement.
#include <algorithm>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "platform/render/camera_framing.h"
#include "platform/render/rendering.h"
#include "support/engine_fixture.h"

namespace {

using engine::FramingMargins;

// A wide, shallow scene like a level: a row along x, some height, a little depth.
std::vector<glm::vec3> WideRow() {
  return {{-6, 4.8f, 0.5f}, {6, 4.8f, 0.5f}, {-5.4f, -0.6f, 1.1f}, {5.4f, -0.6f, 1.1f},
          {0, 3.2f, 0}, {0, 0.6f, 0.6f}, {-1.2f, 4.85f, -2.5f}, {1.2f, 4.85f, -2.5f}};
}

// A tall, narrow one.
std::vector<glm::vec3> Tower() { return {{-0.5f, 0, 0}, {0.5f, 0, 0}, {-0.5f, 9, -1}, {0.5f, 9, 1}}; }

struct Extent {
  float left = std::numeric_limits<float>::infinity(), right = -left, bottom = left, top = -left;
  bool allInFront = true;
};

class CameraFramingTest : public EngineFixture {
 protected:
  CameraFramingTest() {
    engine::GameObject& main = Make("main");
    camera = main.AddComponent<engine::Camera>();
    camera->SetFieldOfView(35.0f);
    camera->SetClipPlanes(0.3f, 200.0f);
    engine::GameObject& placed = Make("level camera");
    placed.GetTransform().SetPosition({0, 9, 20});
    placed.GetTransform().SetRotation(glm::quat(glm::radians(glm::vec3(22, 180, 0))));
    virtualCamera = placed.AddComponent<engine::VirtualCamera>();
  }

  // Where the points land as the main camera draws them, in fractions of the screen.
  Extent Seen(const std::vector<glm::vec3>& points) const {
    Extent e;
    const float w = world->Settings().screenWidth, h = world->Settings().screenHeight;
    for (const glm::vec3& p : points) {
      const auto s = camera->WorldToScreenPoint(p);
      if (!s) {
        e.allInFront = false;
        continue;
      }
      e.left = std::min(e.left, s->x / w);
      e.right = std::max(e.right, s->x / w);
      e.bottom = std::min(e.bottom, s->y / h);
      e.top = std::max(e.top, s->y / h);
    }
    return e;
  }

  engine::FramingLens Lens() const {
    engine::FramingLens lens;
    lens.rotation = virtualCamera->GetTransform().Rotation();
    lens.fieldOfView = camera->FieldOfView();
    lens.aspect = camera->Aspect();
    lens.nearClip = camera->NearClip();
    return lens;
  }

  engine::Camera* camera = nullptr;
  engine::VirtualCamera* virtualCamera = nullptr;
};

TEST_F(CameraFramingTest, FitsAsCloseAsTheMarginsAllowOnEveryScreenShape) {
  constexpr float kTolerance = 2e-3f;
  const FramingMargins margins{0.03f, 0.05f, 0.04f, 0.12f};
  struct Case {
    const char* what;
    std::vector<glm::vec3> points;
    float width, height;
    glm::vec2 slack;
    bool widthBinds;
  };
  const Case cases[] = {
      {"a wide row on a 3:4 tablet, low", WideRow(), 1080, 1440, {0.5f, 0.0f}, true},
      {"a wide row on a 9:16 phone, a little above the foot", WideRow(), 1080, 1920, {0.5f, 0.15f}, true},
      {"a wide row on a 9:21 phone, high", WideRow(), 900, 2100, {0.5f, 1.0f}, true},
      {"a wide row in a 21:9 window, at the left", WideRow(), 2520, 1080, {0.0f, 0.5f}, false},
      {"a tower on a 9:16 phone, at the right", Tower(), 1080, 1920, {1.0f, 0.5f}, false},
      {"a tower in a 16:9 window", Tower(), 1920, 1080, {0.5f, 0.5f}, false},
  };
  for (const Case& c : cases) {
    world->SetScreenSize(c.width, c.height);
    const std::optional<glm::vec3> position = engine::FitCamera(c.points, Lens(), margins, c.slack);
    ASSERT_TRUE(position.has_value()) << c.what;
    virtualCamera->GetTransform().SetPosition(*position);
    const Extent e = Seen(c.points);
    ASSERT_TRUE(e.allInFront) << c.what;
    // Inside the margins...
    EXPECT_GE(e.left, margins.left - kTolerance) << c.what;
    EXPECT_LE(e.right, 1.0f - margins.right + kTolerance) << c.what;
    EXPECT_GE(e.bottom, margins.bottom - kTolerance) << c.what;
    EXPECT_LE(e.top, 1.0f - margins.top + kTolerance) << c.what;
    // ...touching both on the side that binds: no closer camera would do.
    const float freeWidth = 1.0f - margins.left - margins.right, freeHeight = 1.0f - margins.bottom - margins.top;
    if (c.widthBinds) {
      EXPECT_NEAR(e.right - e.left, freeWidth, kTolerance) << c.what;
      EXPECT_LT(e.top - e.bottom, freeHeight) << c.what;
      // About where asked: points at other depths shift by other amounts as the camera moves.
      const float spare = freeHeight - (e.top - e.bottom);
      EXPECT_NEAR(e.bottom - margins.bottom, c.slack.y * spare, 0.04f) << c.what << ": the room below";
    } else {
      EXPECT_NEAR(e.top - e.bottom, freeHeight, kTolerance) << c.what;
      EXPECT_LT(e.right - e.left, freeWidth) << c.what;
      const float spare = freeWidth - (e.right - e.left);
      EXPECT_NEAR(e.left - margins.left, c.slack.x * spare, 0.04f) << c.what << ": the room at the left";
    }
    // The view direction is the authored one.
    EXPECT_EQ(virtualCamera->GetTransform().Rotation(), Lens().rotation) << c.what;
  }
}

TEST_F(CameraFramingTest, KeepsEveryPointBeyondTheNearPlane) {
  // Points spread in depth, not across: the near plane binds, not the sides.
  const std::vector<glm::vec3> points{{0, 0, 0}, {0, -0.1f, -30}};
  engine::FramingLens lens = Lens();
  lens.nearClip = 2.0f;
  const std::optional<glm::vec3> position = engine::FitCamera(points, lens, {}, glm::vec2(0.5f));
  ASSERT_TRUE(position.has_value());
  const glm::vec3 forward = lens.rotation * glm::vec3(0, 0, 1);
  for (const glm::vec3& p : points) EXPECT_GE(glm::dot(p - *position, forward), 2.0f - 1e-3f);
}

TEST_F(CameraFramingTest, NoPlacementWithoutPointsOrWithMarginsThatLeaveNoPicture) {
  EXPECT_FALSE(engine::FitCamera({}, Lens(), {}).has_value());
  EXPECT_FALSE(engine::FitCamera(WideRow(), Lens(), {0.5f, 0.5f, 0.0f, 0.0f}).has_value());
  EXPECT_FALSE(engine::FitCamera(WideRow(), Lens(), {0.0f, 0.0f, 0.6f, 0.4f}).has_value());
}

TEST_F(CameraFramingTest, TheComponentRefitsWhenTheScreenTurnsAndGoesHomeWithoutTargets) {
  world->SetScreenSize(1080, 1920);
  auto* framing = virtualCamera->GetGameObject().AddComponent<engine::CameraFraming>();
  const glm::vec3 home = virtualCamera->GetTransform().Position();
  const FramingMargins margins{0.03f, 0.03f, 0.03f, 0.1f};
  framing->SetTargets(WideRow(), margins, {0.5f, 0.0f});
  Frames(1);
  const glm::vec3 portrait = virtualCamera->GetTransform().Position();
  EXPECT_NE(portrait, home);
  EXPECT_EQ(portrait, *engine::FitCamera(WideRow(), Lens(), margins, {0.5f, 0.0f}));
  EXPECT_FALSE(framing->Refit()) << "nothing changed";

  world->SetScreenSize(1920, 1080);  // the phone turned
  Frames(1);
  const glm::vec3 landscape = virtualCamera->GetTransform().Position();
  EXPECT_EQ(landscape, *engine::FitCamera(WideRow(), Lens(), margins, {0.5f, 0.0f}));
  EXPECT_GT(glm::distance(landscape, portrait), 1.0f);
  const Extent e = Seen(WideRow());
  EXPECT_GE(e.left, 0.03f - 2e-3f);
  EXPECT_LE(e.right, 0.97f + 2e-3f);

  framing->ClearTargets();
  Frames(1);
  EXPECT_EQ(virtualCamera->GetTransform().Position(), home);
}

TEST_F(CameraFramingTest, TheShakeStillMovesTheFittedCamera) {
  world->SetScreenSize(1080, 1920);
  auto* framing = virtualCamera->GetGameObject().AddComponent<engine::CameraFraming>();
  framing->SetTargets(WideRow(), {0.03f, 0.03f, 0.03f, 0.1f}, {0.5f, 0.0f});
  Frames(1);
  engine::CameraNoise* noise = virtualCamera->AddNoise();
  noise->SetProfile(0.05f, 0.01f, 8.0f);
  const glm::vec3 fitted = virtualCamera->GetTransform().Position();
  EXPECT_EQ(camera->ViewPosition(), fitted) << "no gain, no shake";
  noise->SetAmplitudeGain(5.0f);
  Frames(3);
  EXPECT_EQ(virtualCamera->GetTransform().Position(), fitted) << "the framing does not chase the shake";
  EXPECT_GT(glm::distance(camera->ViewPosition(), fitted), 1e-4f);
}

}  // namespace
