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

// The world matrix is put together without full matrix products; it must be what they give, to
// the bit, down a chain of turned, unevenly scaled and moved transforms.
TEST_F(TransformTest, TheWorldMatrixIsTheProductOfTheLocalOnesExactly) {
  struct Link {
    glm::vec3 position;
    glm::vec3 axis;
    float degrees;
    glm::vec3 scale;
  };
  const Link chain[] = {
      {{1.5f, -2.25f, 0.3f}, {0.0f, 1.0f, 0.0f}, 30.0f, {1.0f, 1.0f, 1.0f}},
      {{0.1f, 0.7f, -3.0f}, {1.0f, 0.5f, -0.2f}, -71.0f, {2.0f, 0.5f, 1.25f}},
      {{-0.33f, 0.0f, 4.1f}, {0.3f, -1.0f, 0.8f}, 123.0f, {0.75f, 3.0f, -1.0f}},
      {{0.0f, -0.01f, 0.02f}, {0.0f, 0.0f, 1.0f}, 0.5f, {1.0f, 1.0f, 1.0f}},
  };
  engine::Transform* parent = nullptr;
  glm::mat4 expected(1.0f);
  for (const Link& link : chain) {
    engine::GameObject& object = Make("link", parent);
    engine::Transform& t = object.GetTransform();
    const glm::quat rotation = glm::angleAxis(glm::radians(link.degrees), glm::normalize(link.axis));
    t.SetLocalPosition(link.position);
    t.SetLocalRotation(rotation);
    t.SetLocalScale(link.scale);
    const glm::mat4 local = glm::translate(glm::mat4(1.0f), link.position) * glm::mat4_cast(rotation) *
                            glm::scale(glm::mat4(1.0f), link.scale);
    expected = parent != nullptr ? expected * local : local;
    EXPECT_EQ(t.LocalToWorld(), expected) << "link " << (parent != nullptr ? "below a parent" : "at the root");
    parent = &t;
  }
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
