// The camera: its placement (its own, or the live virtual camera's), projection, screen rays, and
// screen presses cast from it into the scene.
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include "platform/render/rendering.h"
#include "support/physics_fixture.h"

namespace {

using engine::Camera;

class CameraTest : public EngineFixture {
 protected:
  // A portrait screen, whose centre (540, 960) and edges the expected values below are written
  // for.
  CameraTest() { world->SetScreenSize(1080.0f, 1920.0f); }

  Camera& MakeCamera(const glm::vec3& position, const glm::vec3& eulerDegrees, const char* name = "camera") {
    engine::GameObject& object = Make(name);
    object.GetTransform().SetPosition(position);
    // The angles are pitch, yaw and roll; glm builds the quaternion from radians, hence the
    // conversion.
    object.GetTransform().SetRotation(glm::quat(glm::radians(eulerDegrees)));
    return *object.AddComponent<Camera>();
  }
};

void ExpectNear(const glm::vec3& actual, const glm::vec3& expected, float tolerance, const char* what) {
  EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
  EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
  EXPECT_NEAR(actual.z, expected.z, tolerance) << what;
}

TEST_F(CameraTest, ProjectsThePointsInFrontOfItWhereAPlayerSeesThem) {
  // At the origin looking along +z: +x is on the right, +y at the top.
  const Camera& camera = MakeCamera({0, 0, 0}, {0, 0, 0});
  // Half of a 60 degree vertical field of view, which the camera has without being told. The view
  // reaches 0.577 up and down for each unit of distance.
  const float halfHeight = std::tan(glm::radians(30.0f));
  const float aspect = 1080.0f / 1920.0f;
  struct Row {
    const char* what;
    glm::vec3 world;
    glm::vec3 screen;
  };
  // At distance 5 the half width is 5 * 0.577 * 0.5625, about 1.62, and that x lands on the right
  // edge, 1080. Screen y grows upwards, and the third component is the distance along the view.
  const Row rows[] = {
      {"straight ahead is the centre", {0, 0, 5}, {540, 960, 5}},
      {"right", {5 * halfHeight * aspect, 0, 5}, {1080, 960, 5}},
      {"left", {-5 * halfHeight * aspect, 0, 5}, {0, 960, 5}},
      {"top", {0, 2 * halfHeight, 2}, {540, 1920, 2}},
      {"bottom", {0, -2 * halfHeight, 2}, {540, 0, 2}},
  };
  for (const Row& row : rows) {
    const auto screen = camera.WorldToScreenPoint(row.world);
    ASSERT_TRUE(screen.has_value()) << row.what;
    ExpectNear(*screen, row.screen, 0.01f, row.what);
  }
  // There is no screen point at or behind the eye, where the perspective divide has no meaning, so
  // callers must check the result before using it.
  EXPECT_FALSE(camera.WorldToScreenPoint({0, 0, -1}).has_value()) << "behind";
  EXPECT_FALSE(camera.WorldToScreenPoint({0, 0, 0}).has_value()) << "at the eye";
}

TEST_F(CameraTest, AScreenRayPassesThroughEveryPointThatProjectsThere) {
  // The shipped view: raised, turned to face -z and tilted down.
  const Camera& camera = MakeCamera({0, 5, 9}, {20, 180, 0});
  for (const glm::vec3& point : {glm::vec3(0, 2.2f, 0), glm::vec3(1.2f, 0.3f, 1.6f), glm::vec3(-2, 4, -2.5f)}) {
    const auto screen = camera.WorldToScreenPoint(point);
    ASSERT_TRUE(screen.has_value());
    const engine::Ray ray = camera.ScreenPointToRay(glm::vec2(*screen));
    // The length matters below: only with a unit direction is the dot product a distance along the
    // ray.
    EXPECT_NEAR(glm::length(ray.direction), 1.0f, 1e-5f);
    // The point is on the ray, in front of its origin.
    const float along = glm::dot(point - ray.origin, ray.direction);
    EXPECT_GT(along, 0.0f);
    // This is the foot of the perpendicular from the point to the ray; it coincides with the point
    // only when the ray really passes through it.
    ExpectNear(ray.origin + ray.direction * along, point, 1e-3f, "on the ray");
  }
  // The ray starts on the near plane.
  const engine::Ray centre = camera.ScreenPointToRay({540, 960});
  ExpectNear(centre.origin, glm::vec3(0, 5, 9) + camera.GetTransform().Forward() * camera.NearClip(), 1e-5f,
             "near plane");
  ExpectNear(centre.direction, camera.GetTransform().Forward(), 1e-5f, "through the centre");
}

TEST_F(CameraTest, MatricesAgreeWithTheScreenProjection) {
  Camera& camera = MakeCamera({1, 2, 3}, {10, 150, 5});
  // Set explicitly because the two depth checks at the end are taken at exactly these distances.
  camera.SetClipPlanes(0.5f, 40.0f);
  const glm::vec3 point(0.5f, 1.0f, -2.0f);
  const glm::vec4 clip = camera.ProjectionMatrix() * camera.ViewMatrix() * glm::vec4(point, 1.0f);
  // The perspective divide brings what is in view into -1 to 1 on each axis.
  const glm::vec3 ndc = glm::vec3(clip) / clip.w;
  const auto screen = camera.WorldToScreenPoint(point);
  ASSERT_TRUE(screen.has_value());
  // Maps -1 to 0 and 1 to 1080, using half the fixture's screen width; the next line does the same
  // with its height.
  EXPECT_NEAR((ndc.x + 1) * 540.0f, screen->x, 0.01f);
  EXPECT_NEAR((ndc.y + 1) * 960.0f, screen->y, 0.01f);
  // Depth runs from -1 on the near plane to 1 on the far one.
  const auto depthAt = [&](float distance) {
    const glm::vec3 p = camera.GetTransform().Position() + camera.GetTransform().Forward() * distance;
    const glm::vec4 c = camera.ProjectionMatrix() * camera.ViewMatrix() * glm::vec4(p, 1.0f);
    return c.z / c.w;
  };
  EXPECT_NEAR(depthAt(0.5f), -1.0f, 1e-4f);
  EXPECT_NEAR(depthAt(40.0f), 1.0f, 1e-4f);
}

TEST_F(CameraTest, AspectFollowsTheScreenUntilSet) {
  Camera& camera = MakeCamera({0, 0, 0}, {0, 0, 0});
  EXPECT_FLOAT_EQ(camera.Aspect(), 1080.0f / 1920.0f);
  // No call on the camera follows, so it has to read the screen's size when asked and not keep the
  // one it was created with.
  world->SetScreenSize(800.0f, 400.0f);
  EXPECT_FLOAT_EQ(camera.Aspect(), 2.0f);
  camera.SetAspect(1.5f);
  EXPECT_FLOAT_EQ(camera.Aspect(), 1.5f);
  // Zero is no aspect of its own: it hands the choice back to the screen, here 800 / 400.
  camera.SetAspect(0.0f);
  EXPECT_FLOAT_EQ(camera.Aspect(), 2.0f);
  // A projected point follows the screen it is projected on.
  const auto screen = camera.WorldToScreenPoint({0, 0, 1});
  ASSERT_TRUE(screen.has_value());
  // Half of 800 by 400, so the projection uses the new size as well.
  EXPECT_NEAR(screen->x, 400.0f, 1e-3f);
  EXPECT_NEAR(screen->y, 200.0f, 1e-3f);
}

TEST_F(CameraTest, ClipPlanesStayInOrder) {
  Camera& camera = MakeCamera({0, 0, 0}, {0, 0, 0});
  // Given in reverse, the near plane is kept and the far one is moved beyond it, so the projection
  // never divides by a zero or negative depth range.
  camera.SetClipPlanes(2.0f, 1.0f);
  EXPECT_FLOAT_EQ(camera.NearClip(), 2.0f);
  EXPECT_GT(camera.FarClip(), camera.NearClip());
  // A near plane at or behind the eye cannot be projected, so it is raised above zero.
  camera.SetClipPlanes(-1.0f, 10.0f);
  EXPECT_GT(camera.NearClip(), 0.0f);
}

TEST_F(CameraTest, LooksFromTheLiveVirtualCameraOfTheHighestPriority) {
  Camera& camera = MakeCamera({0, 0, 0}, {0, 0, 0});
  const auto makeVirtual = [&](const glm::vec3& position, int priority) -> engine::VirtualCamera& {
    engine::GameObject& object = Make("virtual");
    object.GetTransform().SetPosition(position);
    auto* vcam = object.AddComponent<engine::VirtualCamera>();
    vcam->SetPriority(priority);
    return *vcam;
  };
  // Made first but with the lowest priority, so priority has to win over order of creation; order
  // only settles the tie between the other two.
  engine::VirtualCamera& low = makeVirtual({1, 0, 0}, 5);
  engine::VirtualCamera& high = makeVirtual({2, 0, 0}, 10);
  engine::VirtualCamera& tied = makeVirtual({3, 0, 0}, 10);
  EXPECT_EQ(camera.ViewPosition(), glm::vec3(2, 0, 0)) << "the first of equals";
  // No frame runs between switching a camera off and asking again, so the choice is made at the
  // time of the call.
  high.GetGameObject().SetActive(false);
  EXPECT_EQ(camera.ViewPosition(), glm::vec3(3, 0, 0));
  tied.GetGameObject().SetActive(false);
  EXPECT_EQ(camera.ViewPosition(), glm::vec3(1, 0, 0));
  // The shake moves what is seen, and the rays cast from it.
  engine::CameraNoise* noise = low.AddNoise();
  // A new noise does not move the camera until it has a gain.
  noise->SetAmplitudeGain(5.0f);
  Frames(3);
  EXPECT_EQ(camera.ViewPosition(), low.ShakenPosition());
  EXPECT_EQ(camera.ViewRotation(), low.ShakenRotation());
  EXPECT_NE(camera.ViewPosition(), glm::vec3(1, 0, 0));
  low.GetGameObject().SetActive(false);
  // The noise is still attached to the inactive camera and must have no part in the result.
  EXPECT_EQ(camera.ViewPosition(), glm::vec3(0, 0, 0)) << "none live: its own transform";
}

TEST_F(CameraTest, TheMainCameraIsTheFirstActiveOne) {
  // Callers have to expect null when the scene has no camera.
  EXPECT_EQ(Camera::Main(), nullptr);
  Camera& first = MakeCamera({0, 0, 0}, {0, 0, 0}, "first");
  Camera& second = MakeCamera({0, 0, 0}, {0, 0, 0}, "second");
  EXPECT_EQ(Camera::Main(), &first);
  // The second camera takes over at once, without a frame in between.
  first.GetGameObject().SetActive(false);
  EXPECT_EQ(Camera::Main(), &second);
}

// Stands on the same object as the collider and counts the presses that are delivered to it.
class PressCounter final : public engine::Component {
 public:
  int presses = 0;

 protected:
  void OnPointerDown() override { ++presses; }
};

class ScreenPressTest : public PhysicsFixture {
 protected:
  ScreenPressTest() {
    world->SetScreenSize(1080.0f, 1920.0f);
    engine::GameObject& object = Make("Main Camera");
    object.GetTransform().SetPosition({0, 5, 9});
    object.GetTransform().SetRotation(glm::quat(glm::radians(glm::vec3(20, 180, 0))));
    camera = object.AddComponent<Camera>();
  }

  PressCounter& Target(const glm::vec3& position) {
    engine::Collider& box = Box(position, glm::vec3(0.4f));
    return *box.GetGameObject().AddComponent<PressCounter>();
  }

  // Presses where a point of the scene is seen. The assertion needs a function that returns
  // nothing, and on failure it leaves only this helper, not the test.
  void Press(const glm::vec3& point) {
    const auto screen = camera->WorldToScreenPoint(point);
    ASSERT_TRUE(screen.has_value());
    Press(glm::vec2(*screen));
  }
  void Press(const glm::vec2& screen) {
    // Press and release are queued together before the one frame runs, so each call is a complete
    // tap and the next one starts from a released pointer.
    world->Input().QueuePress(screen);
    world->Input().QueueRelease();
    Frames(1);
  }

  Camera* camera = nullptr;
};

TEST_F(ScreenPressTest, APressReachesTheColliderDrawnUnderIt) {
  PressCounter& left = Target({-1.5f, 0.5f, 2.5f});
  PressCounter& right = Target({1.5f, 0.5f, 2.5f});
  Frames(1);
  Press(glm::vec3(-1.5f, 0.5f, 2.5f));
  EXPECT_EQ(left.presses, 1);
  EXPECT_EQ(right.presses, 0);
  Press(glm::vec3(1.5f, 0.5f, 2.5f));
  EXPECT_EQ(right.presses, 1);
  // Between them, nothing.
  Press(glm::vec3(0.0f, 0.5f, 2.5f));
  EXPECT_EQ(left.presses + right.presses, 2);
}

TEST_F(ScreenPressTest, TheNearestColliderTakesThePress) {
  PressCounter& near = Target({0.0f, 1.0f, 2.0f});
  PressCounter& far = Target({0.0f, 0.5f, -3.0f});
  Frames(1);
  // The far box lies behind the near one on this line of sight.
  const glm::vec3 eye(0, 5, 9);
  Press(eye + (glm::vec3(0.0f, 1.0f, 2.0f) - eye) * 1.01f);
  EXPECT_EQ(near.presses, 1);
  EXPECT_EQ(far.presses, 0);
}

TEST_F(ScreenPressTest, APressTheUiTakesDoesNotReachTheScene) {
  PressCounter& target = Target({0.0f, 0.5f, 2.5f});
  Frames(1);
  // The box is seen at a height of about 524, under the 1000 below which the hit test claims the
  // press.
  const glm::vec2 at = glm::vec2(*camera->WorldToScreenPoint({0.0f, 0.5f, 2.5f}));
  std::vector<glm::vec2> asked;
  world->Physics().SetUiHitTest([&](const glm::vec2& point) {
    asked.push_back(point);
    return point.y < 1000.0f;  // a button over the lower half
  });
  Press(at);
  EXPECT_EQ(target.presses, 0);
  // One question for the whole tap: the release in the same frame does not ask again.
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0], at);
  // With no hit test set, the same press at the same spot reaches the box. This shows that the
  // UI's claim, and not a bad aim, stopped it before.
  world->Physics().SetUiHitTest(nullptr);
  Press(at);
  EXPECT_EQ(target.presses, 1);
  // Frames without a press ask nothing.
  asked.clear();
  world->Physics().SetUiHitTest([&](const glm::vec2& point) {
    asked.push_back(point);
    return false;
  });
  Frames(3);
  EXPECT_TRUE(asked.empty());
}

TEST_F(ScreenPressTest, WithoutAnActiveCameraAPressReachesNothing) {
  PressCounter& target = Target({0.0f, 0.5f, 2.5f});
  Frames(1);
  // The same box and spot as in the UI test, where the press does arrive, so the zero below comes
  // from the inactive camera.
  const glm::vec2 at = glm::vec2(*camera->WorldToScreenPoint({0.0f, 0.5f, 2.5f}));
  camera->GetGameObject().SetActive(false);
  Press(at);
  EXPECT_EQ(target.presses, 0);
}

}  // namespace
