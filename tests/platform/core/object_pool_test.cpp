/*
 * Checks how the pool hands out, takes back and reuses instances of a template. Registration
 * decides what recycling does: instances of a registered template wait under the pool for the next
 * spawn, others are destroyed at the end of the frame. The fixture makes the ball template but
 * leaves it unregistered, so a test that wants reuse registers it first. Reuse returns the same
 * object with a new identity: references and tweens of the earlier holder end, while the
 * instance's own references, subscriptions and listeners go on.
 */
#include <gmock/gmock.h>

#include "platform/core/object_pool.h"
#include "platform/core/authoring.h"
#include "platform/core/event.h"
#include "platform/core/tween.h"
#include "platform/ui/ui_widgets.h"
#include "support/engine_fixture.h"

using engine::GameObject;
using engine::ObjectPool;
using engine::Ref;

namespace {

// Holds a reference into its own tree, as authored templates do.
class Ball final : public engine::Component {
 public:
  Ref<GameObject> mesh;
  // Stays 0 through the first spawn and counts only later ones, so it reads 1 after one recycle
  // and one respawn.
  int reuses = 0;

 protected:
  // References taken before a reuse stop answering, the ball's own among them. The ball reflects
  // no fields, so it swaps its reference by hand for one that is valid in the new life.
  void OnPoolReuse(const engine::PoolRemap& remap) override {
    ++reuses;
    mesh = remap(mesh);
  }
};

engine::StaticEvent<int> g_poolEvent;

// Wired the plain way: an authored reference into its own tree, a subscription made once at
// creation, a child button bound to it; no reuse hook of its own.
class Crate final : public engine::Component {
 public:
  // The crate template fills these private fields by the same names, so a rename has to be made in
  // both places.
  template <class Visit>
  void Reflect(Visit&& visit) {
    visit("_lid", _lid);
    visit("_slats", _slats);
  }
  engine::Transform* Lid() const { return _lid.Get(); }
  // A dead reference stays in the list but is not counted, so the result tells whether the
  // references survived a reuse, which the length of the list would not.
  std::size_t LiveSlats() const {
    std::size_t n = 0;
    for (const auto& s : _slats) n += s.IsAlive() ? 1u : 0u;
    return n;
  }
  std::vector<int> heard;
  int clicks = 0;

 protected:
  // Creation happens once per instance and is not repeated on reuse. A value heard exactly once
  // after a respawn therefore shows that the subscription was neither lost nor doubled.
  void OnCreate() override {
    g_poolEvent.Subscribe([this](int v) { heard.push_back(v); }, this);
  }

 private:
  Ref<engine::Transform> _lid;
  std::vector<Ref<GameObject>> _slats;
};

class ObjectPoolTest : public EngineFixture {
 protected:
  // The mesh is the root's only child, which lets a test find it again as the first child and
  // compare it with the ball's reference.
  ObjectPoolTest() {
    ballTemplate = engine::MakeTemplate("ball", [](engine::Scene& s) -> GameObject& {
      GameObject& root = s.CreateObject("ball");
      auto* ball = root.AddComponent<Ball>();
      ball->mesh = Ref<GameObject>(s.CreateObject("mesh", &root.GetTransform()));
      return root;
    });
  }
  // The quaternion is given with w first, so this is no rotation. Without a parent the instance
  // lands at the scene's root.
  GameObject& Spawn(const glm::vec3& at = glm::vec3(0.0f), engine::Transform* parent = nullptr) {
    return pool().Spawn(ballTemplate, parent, at, glm::quat(1, 0, 0, 0));
  }
  ObjectPool& pool() { return ObjectPool::Instance(); }
  engine::TemplatePtr ballTemplate;
};

// Goes through both outcomes with one template: destroyed while it is unregistered, then kept and
// handed out again once it is registered.
TEST_F(ObjectPoolTest, RegisteredTemplateIsReusedUnregisteredIsDestroyed) {
  GameObject& loose = Spawn();
  Ref<GameObject> looseRef(loose);
  pool().Recycle(loose);
  Frames(1);
  EXPECT_FALSE(looseRef.IsAlive()) << "not registered: recycling destroys";

  // A start size of 0 makes nothing in advance, so what waits afterwards can only have come from a
  // recycle.
  pool().Register(ballTemplate, 0);
  GameObject& first = Spawn();
  pool().Recycle(first);
  EXPECT_FALSE(first.ActiveSelf());
  // A waiting instance is inactive and hangs under the pool's own object, away from the parent it
  // was spawned with.
  EXPECT_EQ(first.GetTransform().Parent(), &pool().GetTransform());
  EXPECT_EQ(pool().WaitingCount(*ballTemplate), 1);

  GameObject& anchor = Make("anchor");
  GameObject& again = Spawn({1.0f, 2.0f, 3.0f}, &anchor.GetTransform());
  EXPECT_EQ(&again, &first) << "the waiting instance is handed out again";
  EXPECT_TRUE(again.ActiveSelf());
  EXPECT_EQ(again.GetTransform().Parent(), &anchor.GetTransform());
  EXPECT_EQ(again.GetTransform().Position(), glm::vec3(1.0f, 2.0f, 3.0f));
  EXPECT_EQ(pool().WaitingCount(*ballTemplate), 0);
}

// Registering only notes the size. The three instances are made when the pool starts on the first
// frame, and one spawn then leaves two waiting.
TEST_F(ObjectPoolTest, StartSizeIsMadeWhenThePoolStarts) {
  pool().Register(ballTemplate, 3);
  EXPECT_EQ(pool().WaitingCount(*ballTemplate), 0);
  Frames(1);
  EXPECT_EQ(pool().WaitingCount(*ballTemplate), 3);
  GameObject& spawned = Spawn();
  EXPECT_EQ(spawned.GetTransform().Parent(), nullptr);
  EXPECT_EQ(pool().WaitingCount(*ballTemplate), 2);
}

TEST_F(ObjectPoolTest, SecondRecycleOfAWaitingInstanceDestroysItAndNeverHandsItOutAgain) {
  pool().Register(ballTemplate, 0);
  GameObject& ball = Spawn();
  Ref<GameObject> ref(ball);
  pool().Recycle(ball);
  pool().Recycle(ball);  // already waiting: destroyed
  Frames(1);
  EXPECT_FALSE(ref.IsAlive());
  EXPECT_EQ(pool().WaitingCount(*ballTemplate), 0);
  // Spawning after the destruction has been carried out shows that the pool kept no entry for the
  // dead instance and built a new one.
  GameObject& fresh = Spawn();
  EXPECT_FALSE(fresh.IsDestroyRequested());
  EXPECT_TRUE(fresh.ActiveInHierarchy());
}

TEST_F(ObjectPoolTest, AReusedInstanceNoLongerAnswersItsEarlierHolder) {
  pool().Register(ballTemplate, 0);
  GameObject& ball = Spawn();
  Ref<GameObject> earlierHolder(ball);
  Ref<Ball> earlierComponent(ball.GetComponent<Ball>());
  bool shrinkCompleted = false;
  // The tween is left running across the recycle. The 120 frames further down are two seconds,
  // long enough for it to finish if it were still alive.
  engine::Tweens::Scale(ball.GetTransform(), 0.0f, 1.0f).OnComplete([&] { shrinkCompleted = true; });
  pool().Recycle(ball);
  EXPECT_TRUE(earlierHolder.IsAlive()) << "while waiting it is still the same instance";

  GameObject& reused = Spawn();
  // The checks after this mean something only when the very same object came back, so the test
  // stops here otherwise.
  ASSERT_EQ(&reused, &ball);
  EXPECT_FALSE(earlierHolder.IsAlive());
  EXPECT_FALSE(earlierComponent.IsAlive());
  Frames(120);
  EXPECT_FALSE(shrinkCompleted) << "the earlier holder's tween stops";
  EXPECT_EQ(reused.GetTransform().LocalScale(), glm::vec3(1.0f));
  EXPECT_TRUE(pool().IsHandedOut(reused));
  auto* component = reused.GetComponent<Ball>();
  EXPECT_EQ(component->reuses, 1);
  EXPECT_EQ(component->mesh.Get(), &reused.GetTransform().Children()[0]->GetGameObject()) << "its own references carry over";
}

// Covers the three kinds of wiring a component can have without doing anything about reuse:
// reflected references, an event subscription and a listener on a child.
TEST_F(ObjectPoolTest, AReusedInstanceKeepsItsOwnWiringWithoutAReuseHook) {
  auto crateTemplate = engine::MakeTemplate("crate", [](engine::Scene& s) -> GameObject& {
    GameObject& root = s.CreateObject("crate");
    auto* crate = root.AddComponent<Crate>();
    GameObject& lid = s.CreateObject("lid", &root.GetTransform());
    GameObject& slat = s.CreateObject("slat", &root.GetTransform());
    // The fields are private, so they are set through reflection by name.
    engine::SetField(*crate, "_lid", Ref<engine::Transform>(lid.GetTransform()));
    engine::SetField(*crate, "_slats", std::vector<Ref<GameObject>>{Ref<GameObject>(slat)});
    auto* button = lid.AddComponent<engine::Button>();
    // The builder runs for each new instance, so the captured pointer is that instance's own
    // crate. It is also passed as the listener's owner.
    button->onClick.AddListener([crate] { ++crate->clicks; }, crate);
    return root;
  });
  pool().Register(crateTemplate, 0);
  GameObject& crate = pool().Spawn(crateTemplate, nullptr, glm::vec3(0.0f), glm::quat(1, 0, 0, 0));
  pool().Recycle(crate);
  GameObject& reused = pool().Spawn(crateTemplate, nullptr, glm::vec3(0.0f), glm::quat(1, 0, 0, 0));
  ASSERT_EQ(&reused, &crate);

  auto* component = reused.GetComponent<Crate>();
  // The lid was created before the slat, so it is the first child.
  EXPECT_EQ(component->Lid(), &reused.GetTransform().Children()[0]->GetTransform()) << "authored reference";
  EXPECT_EQ(component->LiveSlats(), 1u) << "authored list of references";
  g_poolEvent.Raise(7);
  EXPECT_THAT(component->heard, ::testing::ElementsAre(7)) << "its own subscription";
  reused.GetTransform().Children()[0]->GetGameObject().GetComponent<engine::Button>()->Click();
  EXPECT_EQ(component->clicks, 1) << "its own bound listener";
}

// The ball is destroyed through its parent, without a recycle, so the pool has to cope with an
// instance that vanished while handed out. The next spawn must give a live object, with nothing
// left waiting.
TEST_F(ObjectPoolTest, InstancesDestroyedWithTheirHolderAreForgotten) {
  pool().Register(ballTemplate, 0);
  GameObject& level = Make("level");
  GameObject& ball = Spawn(glm::vec3(0.0f), &level.GetTransform());
  Ref<GameObject> ref(ball);
  engine::Destroy(level);
  Frames(1);
  EXPECT_FALSE(ref.IsAlive());
  GameObject& next = Spawn();
  EXPECT_TRUE(next.ActiveInHierarchy());
  EXPECT_EQ(pool().WaitingCount(*ballTemplate), 0);
}

}  // namespace
