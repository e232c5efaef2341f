/*
 * Checks that transforms keep local and world placement consistent through moves, turns, scaling
 * and reparenting. World values come from the chain of parents and are cached, so much of the code
 * reads values, changes something above or at the transform, and reads again. Results that pass
 * through conversions are compared with a tolerance; the cached, composed and combined forms must
 * match their plain counterparts exactly. Revision counters let a holder find out later whether a
 * transform has moved, and they must miss no move, read or unread.
 */
#include <cstdint>
#include <ostream>
#include <vector>

#include <gmock/gmock.h>
#include <glm/gtc/epsilon.hpp>

#include "support/engine_fixture.h"

namespace {

// The tolerance is absolute and applies to each component on its own, which suits the small
// coordinates used here.
bool Near(const glm::vec3& a, const glm::vec3& b, float eps = 1e-4f) { return glm::all(glm::epsilonEqual(a, b, eps)); }

class TransformTest : public EngineFixture {};

// The scales in the table are the same on all axes. A turned child under an unevenly scaled parent
// would be sheared, which a position, a rotation and a scale cannot express, so its world
// placement could not be kept.
struct ParentCase {
  const char* what;
  glm::vec3 position;
  float yawDegrees;
  glm::vec3 scale;
};

// SetParent without a second argument keeps the world placement by changing the local values.
// Under the parent scaled by 2 the child at (1, 2, 3) gets the local position (0.5, 1, 1.5) and
// half the local scale.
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
    // Turned away from the default direction, so that a rotation lost in reparenting would show.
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
  // A quarter turn about Y takes the local offset (0, 0, 1) to (1, 0, 0), and the parent's x of 10
  // makes it 11.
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
  // The links have skewed axes, uneven scales and one negative scale, so a shortcut that holds
  // only for plain rotations or even scales would give different numbers.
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
    // Read from the right: scale first, then turn, then move. Another order would let the scale or
    // the turn act on the position as well.
    const glm::mat4 local = glm::translate(glm::mat4(1.0f), link.position) * glm::mat4_cast(rotation) *
                            glm::scale(glm::mat4(1.0f), link.scale);
    // Multiplied from the root downwards, one link at a time. Rounding makes the grouping matter,
    // so the exact comparison holds only for this order.
    expected = parent != nullptr ? expected * local : local;
    EXPECT_EQ(t.LocalToWorld(), expected) << "link " << (parent != nullptr ? "below a parent" : "at the root");
    parent = &t;
  }
}

// A chain of three whose cached world values were all read, then one change somewhere: the child's
// values are what a chain built afresh with the same local values gives, to the bit.
struct ChangeCase {
  const char* what;
  int link;  // 0 the root, 2 the child
  enum { Move, Turn, Scale, Reparent } kind;
};

// GoogleTest finds this by the argument's type and prints the case's name in its messages instead
// of the raw bytes. It has to stay in the same namespace as the type.
void PrintTo(const ChangeCase& c, std::ostream* os) { *os << c.what; }

class TransformChange : public TransformTest, public ::testing::WithParamInterface<ChangeCase> {
 protected:
  // Gives the same local values on each call, so two chains differ only in what was read and when.
  // The last link, with i = 2, sits at (3, 0.5, -0.5), is turned by 50 degrees and is scaled by
  // (2, 1, 0.75). The root comes first in the result.
  std::vector<engine::Transform*> Chain() {
    std::vector<engine::Transform*> chain;
    engine::Transform* parent = nullptr;
    for (int i = 0; i < 3; ++i) {
      engine::Transform& t = Make("link", parent).GetTransform();
      t.SetLocalPosition({1.0f + static_cast<float>(i), 0.5f, -0.25f * static_cast<float>(i)});
      t.SetLocalRotation(glm::angleAxis(glm::radians(20.0f + 15.0f * static_cast<float>(i)), glm::normalize(glm::vec3(0.2f, 1.0f, 0.1f))));
      t.SetLocalScale({1.0f + 0.5f * static_cast<float>(i), 1.0f, 0.75f});
      chain.push_back(&t);
      parent = &t;
    }
    return chain;
  }
  // The changes to position, rotation and scale start from the current values, so both chains must
  // have equal local values beforehand to end up equal.
  static void Apply(const ChangeCase& c, engine::Transform& t, engine::Transform* elsewhere) {
    switch (c.kind) {
      case ChangeCase::Move: t.SetLocalPosition(t.LocalPosition() + glm::vec3(0.3f, -0.2f, 0.1f)); break;
      case ChangeCase::Turn: t.SetLocalRotation(glm::angleAxis(0.4f, glm::vec3(1.0f, 0.0f, 0.0f)) * t.LocalRotation()); break;
      case ChangeCase::Scale: t.SetLocalScale(t.LocalScale() * 1.5f); break;
      // With false the local values stay and the world placement changes, which is what a cached
      // world value has to notice.
      case ChangeCase::Reparent: t.SetParent(elsewhere, false); break;
    }
  }
};

TEST_P(TransformChange, CachedWorldValuesFollowIt) {
  const ChangeCase& c = GetParam();
  engine::Transform& elsewhere = Make("elsewhere").GetTransform();
  elsewhere.SetLocalPosition({-2.0f, 1.0f, 0.5f});
  std::vector<engine::Transform*> chain = Chain();
  engine::Transform& child = *chain[2];
  // This read and the next one fill the cached values before the change. Without them there would
  // be nothing stale to catch.
  const std::uint32_t before = child.WorldRevision();
  static_cast<void>(child.LossyScale());
  Apply(c, *chain[static_cast<std::size_t>(c.link)], &elsewhere);

  // The same local values, never read before the change.
  std::vector<engine::Transform*> fresh = Chain();
  Apply(c, *fresh[static_cast<std::size_t>(c.link)], &elsewhere);
  EXPECT_EQ(child.LocalToWorld(), fresh[2]->LocalToWorld()) << c.what;
  EXPECT_EQ(child.Rotation(), fresh[2]->Rotation()) << c.what;
  EXPECT_EQ(child.LossyScale(), fresh[2]->LossyScale()) << c.what;
  // Scaling the child itself leaves its own position and rotation where they were, so the revision
  // is free to stay. Scaling a link above it does move the child, and then the revision must
  // differ.
  const bool placementMayChange = !(c.kind == ChangeCase::Scale && c.link == 2);
  if (placementMayChange) {
    EXPECT_NE(child.WorldRevision(), before) << c.what;
  }
}

INSTANTIATE_TEST_SUITE_P(Changes, TransformChange,
                         ::testing::Values(ChangeCase{"root moved", 0, ChangeCase::Move}, ChangeCase{"root turned", 0, ChangeCase::Turn},
                                           ChangeCase{"root scaled", 0, ChangeCase::Scale},
                                           ChangeCase{"middle moved", 1, ChangeCase::Move},
                                           ChangeCase{"middle turned", 1, ChangeCase::Turn},
                                           ChangeCase{"middle scaled", 1, ChangeCase::Scale},
                                           ChangeCase{"middle reparented", 1, ChangeCase::Reparent},
                                           ChangeCase{"child moved", 2, ChangeCase::Move},
                                           ChangeCase{"child turned", 2, ChangeCase::Turn},
                                           ChangeCase{"child scaled", 2, ChangeCase::Scale}));

// A count taken once is compared much later: every move above in between must show, however many
// came without a read, and nothing that leaves the placement as it was may.
TEST_F(TransformTest, TheWorldRevisionShowsEveryMoveSinceItWasTaken) {
  engine::Transform& root = Make("root").GetTransform();
  engine::Transform& middle = Make("middle", &root).GetTransform();
  engine::Transform& leaf = Make("leaf", &middle).GetTransform();
  // Hangs under the leaf being watched, to show that a move below does not count as a move of the
  // leaf.
  engine::Transform& below = Make("below", &leaf).GetTransform();

  // Asked without settling first, then with the count itself: both must tell the same.
  std::uint32_t taken = leaf.WorldRevision();
  const auto expectMoved = [&](bool moved, const char* what) {
    EXPECT_EQ(leaf.MovedSince(taken), moved) << what;
    EXPECT_EQ(leaf.WorldRevision() != taken, moved) << what;
    // Takes a new count for the next step, so each call answers only for what happened since the
    // previous one.
    taken = leaf.WorldRevision();
  };
  static_cast<void>(leaf.Position());
  below.SetLocalPosition({1.0f, 0.0f, 0.0f});
  expectMoved(false, "a child moved, or the leaf was only read");

  // Two moves of the root, the middle never read: the second must show as well as the first.
  root.SetLocalPosition({1.0f, 0.0f, 0.0f});
  expectMoved(true, "the root moved");
  root.SetLocalRotation(glm::angleAxis(0.5f, glm::vec3(0.0f, 1.0f, 0.0f)));
  root.SetLocalPosition({2.0f, 0.0f, 0.0f});
  expectMoved(true, "moves above, none of them read");
  middle.SetLocalPosition({0.0f, 1.0f, 0.0f});
  // Reading the root brings only the root up to date, while the links below it still have an
  // unread move. The next move of the root must reach them all the same.
  static_cast<void>(root.Position());
  root.SetLocalPosition({3.0f, 0.0f, 0.0f});
  expectMoved(true, "the root read between two moves");
  // The middle sits one unit up, so doubling the root's scale lifts the leaf from a height of 1 to
  // 2. Scaling something above is a move for what hangs below it.
  root.SetLocalScale({2.0f, 2.0f, 2.0f});
  expectMoved(true, "the root scaled, which carries the leaf");
  expectMoved(false, "nothing since");
}

// The physics writes each body back with both at once; it must be the pair of calls, to the bit,
// for the object and for what hangs below it.
TEST_F(TransformTest, PlacingPositionAndRotationAtOnceIsThePairOfCalls) {
  // The parent is moved, turned and unevenly scaled, so turning the world values into local ones
  // takes real arithmetic in which a different order of steps would show in the last bits.
  engine::Transform& parent = Make("parent").GetTransform();
  parent.SetLocalPosition({0.4f, -1.3f, 2.2f});
  parent.SetLocalRotation(glm::angleAxis(0.7f, glm::normalize(glm::vec3(0.3f, 1.0f, -0.2f))));
  parent.SetLocalScale({1.5f, 0.75f, 2.0f});
  engine::Transform& once = Make("once", &parent).GetTransform();
  engine::Transform& twice = Make("twice", &parent).GetTransform();
  engine::Transform& belowOnce = Make("below", &once).GetTransform();
  engine::Transform& belowTwice = Make("below", &twice).GetTransform();
  belowOnce.SetLocalPosition({0.0f, 0.5f, 1.0f});
  belowTwice.SetLocalPosition({0.0f, 0.5f, 1.0f});
  // Reading both lower objects first gives them cached values, which each way of placing the
  // object above must then drop.
  static_cast<void>(belowOnce.Position());
  static_cast<void>(belowTwice.Position());

  const glm::vec3 position{3.1f, 0.2f, -4.7f};
  const glm::quat rotation = glm::angleAxis(-1.9f, glm::normalize(glm::vec3(1.0f, 0.2f, 0.5f)));
  once.SetPositionAndRotation(position, rotation);
  twice.SetPosition(position);
  twice.SetRotation(rotation);
  EXPECT_EQ(once.LocalPosition(), twice.LocalPosition());
  EXPECT_EQ(once.LocalRotation(), twice.LocalRotation());
  // The combined call has to advance the count by as much as the two single calls together.
  EXPECT_EQ(once.LocalRevision(), twice.LocalRevision());
  EXPECT_EQ(belowOnce.LocalToWorld(), belowTwice.LocalToWorld());
  EXPECT_EQ(belowOnce.Rotation(), belowTwice.Rotation());
}

// Straight up and straight down are the hard cases: a rotation built from a direction and the
// usual up axis has no sideways axis to work with when the two are parallel. Some directions are
// not of unit length, so the result is compared with the normalized one.
TEST_F(TransformTest, ForwardCanPointAnywhereIncludingStraightUp) {
  for (const glm::vec3 dir : {glm::vec3(0, 0, 1), glm::vec3(0, 0, -1), glm::vec3(1, 1, 0), glm::vec3(0, 1, 0),
                              glm::vec3(0, -1, 0), glm::vec3(-0.2f, 0.3f, 0.9f)}) {
    auto& o = Make("o");
    o.GetTransform().SetForward(dir);
    EXPECT_TRUE(Near(o.GetTransform().Forward(), glm::normalize(dir))) << dir.x << "," << dir.y << "," << dir.z;
  }
}

// Accepting the parent would close a loop, and a walk up the parents would never reach a root. The
// call leaves the tree as it was and logs a single error instead of throwing.
TEST_F(TransformTest, ParentingUnderADescendantIsRefused) {
  auto& root = Make("root");
  auto& child = Make("child", &root.GetTransform());
  root.GetTransform().SetParent(&child.GetTransform());
  EXPECT_EQ(root.GetTransform().Parent(), nullptr);
  EXPECT_EQ(log->Messages(engine::LogLevel::Error).size(), 1u);
}

}  // namespace
