#include <gmock/gmock.h>
#include <glm/gtc/epsilon.hpp>

#include "support/engine_fixture.h"

namespace {

bool Near(const glm::vec3& a, const glm::vec3& b, float eps = 1e-4f) { return glm::all(glm::epsilonEqual(a, b, eps)); }

class TransformTest : public EngineFixture {};

struct ParentCase {
  const char* what;
  glm::vec3 position;
  float yawDegrees;
  glm::vec3 scale;
};

TEST_F(TransformTest, ReparentingKeepsTheWorldPlacement) {
  const ParentCase cases[] = {
      {"identity", {0, 0, 0}, 0.0f, {1, 1, 1}},
      {"moved", {3, -1, 2}, 0.0f, {1, 1, 1}},
      {"turned", {0, 0, 0}, 90.0f, {1, 1, 1}},
      {"scaled", {0, 0, 0}, 0.0f, {2, 2, 2}},
      {"all three", {5, 1, -4}, 37.0f, {0.5f, 0.5f, 0.5f}},
  };
  for (const auto& c : cases) {
    auto& parent = Make("parent");
    parent.GetTransform().SetPosition(c.position);
    parent.GetTransform().SetRotation(glm::angleAxis(glm::radians(c.yawDegrees), glm::vec3(0, 1, 0)));
    parent.GetTransform().SetLocalScale(c.scale);
    auto& child = Make("child");
    child.GetTransform().SetPosition({1, 2, 3});
    child.GetTransform().SetForward({1, 0, 0});
    const glm::vec3 forward = child.GetTransform().Forward();

    child.GetTransform().SetParent(&parent.GetTransform());
    EXPECT_TRUE(Near(child.GetTransform().Position(), {1, 2, 3})) << c.what;
    EXPECT_TRUE(Near(child.GetTransform().Forward(), forward)) << c.what;
    EXPECT_TRUE(Near(child.GetTransform().LossyScale(), {1, 1, 1})) << c.what;

    child.GetTransform().SetParent(nullptr);
    EXPECT_TRUE(Near(child.GetTransform().Position(), {1, 2, 3})) << c.what << " (back to the root)";
  }
}

TEST_F(TransformTest, MovingAParentMovesItsChildrenAndLocalValuesStayLocal) {
  auto& parent = Make("parent");
  auto& child = Make("child", &parent.GetTransform());
  child.GetTransform().SetLocalPosition({0, 0, 1});
  parent.GetTransform().SetPosition({10, 0, 0});
  parent.GetTransform().SetRotation(glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 1, 0)));
  EXPECT_TRUE(Near(child.GetTransform().Position(), {11, 0, 0}));
  EXPECT_TRUE(Near(child.GetTransform().Forward(), {1, 0, 0}));
  EXPECT_TRUE(Near(child.GetTransform().LocalPosition(), {0, 0, 1}));
}

TEST_F(TransformTest, ForwardCanPointAnywhereIncludingStraightUp) {
  for (const glm::vec3 dir : {glm::vec3(0, 0, 1), glm::vec3(0, 0, -1), glm::vec3(1, 1, 0), glm::vec3(0, 1, 0),
                              glm::vec3(0, -1, 0), glm::vec3(-0.2f, 0.3f, 0.9f)}) {
    auto& o = Make("o");
    o.GetTransform().SetForward(dir);
    EXPECT_TRUE(Near(o.GetTransform().Forward(), glm::normalize(dir))) << dir.x << "," << dir.y << "," << dir.z;
  }
}

TEST_F(TransformTest, ParentingUnderADescendantIsRefused) {
  auto& root = Make("root");
  auto& child = Make("child", &root.GetTransform());
  root.GetTransform().SetParent(&child.GetTransform());
  EXPECT_EQ(root.GetTransform().Parent(), nullptr);
  EXPECT_EQ(log->Messages(engine::LogLevel::Error).size(), 1u);
}

}  // namespace
