/*
 * Builds small object trees, steps the engine by frames and compares what happened with an exact
 * expectation. Most of the order checks work through one shared log: the fixture points a global
 * at its list, recorder components append tagged entries from their lifecycle callbacks, and a
 * test clears the list after its setup so that only the step under study is left. Other helper
 * components act from inside a callback, to change the scene while a frame or a destruction is
 * under way. Destruction takes effect at the end of a frame, so a test must step one before it
 * looks for the result.
 */
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <glm/gtc/epsilon.hpp>

#include "platform/engine/engine.h"
#include "support/engine_fixture.h"

using engine::GameObject;
using engine::Ref;
using ::testing::ElementsAre;

namespace {

// Components are made by the scene and cannot be handed the test's list, so they reach it through
// this pointer. It is null when no SceneTest exists.
std::vector<std::string>* g_calls = nullptr;

// Records its callbacks as "<tag>:<callback>".
class Recorder : public engine::Component {
 public:
  std::string tag = "r";
  Ref<GameObject> wired;  // set by a template builder before creation callbacks run
  bool sawWiredAtCreate = false;

 protected:
  void OnCreate() override {
    // Captured here because a later look at the reference could not tell whether it was set before
    // creation or after.
    sawWiredAtCreate = wired.IsAlive();
    Note("create");
  }
  void OnStart() override { Note("start"); }
  void OnUpdate() override { Note("update"); }
  void OnEnable() override { Note("enable"); }
  void OnDisable() override { Note("disable"); }
  void OnDestroy() override { Note("destroy"); }

 private:
  void Note(const char* what) {
    // The null check matters at teardown: the fixture's own destructor clears the pointer before
    // its base is destroyed, so a callback that arrives then writes nothing into a dead list.
    if (g_calls) g_calls->push_back(tag + ":" + what);
  }
};

// Two siblings with one base let the lookups tell a search for the base from a search for an exact
// type.
class DerivedRecorder final : public Recorder {};
class OtherRecorder final : public Recorder {};
class Plain final : public engine::Component {};

class SceneTest : public EngineFixture {
 protected:
  SceneTest() { g_calls = &calls; }
  ~SceneTest() override { g_calls = nullptr; }
  std::vector<std::string> calls;
};

TEST_F(SceneTest, ComponentLifecycleRunsInOrderAndSkipsInactiveFrames) {
  GameObject& object = Make("a");
  object.AddComponent<Recorder>();
  // Both callbacks run inside AddComponent, before any frame; start waits for the first frame.
  EXPECT_THAT(calls, ElementsAre("r:create", "r:enable"));
  calls.clear();

  Frames(2);
  EXPECT_THAT(calls, ElementsAre("r:start", "r:update", "r:update"));
  calls.clear();

  object.SetActive(false);
  Frames(3);
  EXPECT_THAT(calls, ElementsAre("r:disable"));
  calls.clear();

  object.SetActive(true);
  Frames(1);
  // Enabling again does not repeat start, which comes once in a component's life.
  EXPECT_THAT(calls, ElementsAre("r:enable", "r:update"));
  calls.clear();

  engine::Destroy(object);
  EXPECT_THAT(calls, ::testing::IsEmpty()) << "destruction waits for the end of the frame";
  Frames(1);
  // The object still gets its update in the frame that destroys it, and is disabled before it is
  // destroyed.
  EXPECT_THAT(calls, ElementsAre("r:update", "r:disable", "r:destroy"));
}

TEST_F(SceneTest, ParentActivationReachesChildrenButNotInactiveOnes) {
  GameObject& parent = Make("parent");
  GameObject& child = Make("child", &parent.GetTransform());
  GameObject& hidden = Make("hidden", &parent.GetTransform());
  hidden.SetActive(false);
  child.AddComponent<Recorder>()->tag = "child";
  hidden.AddComponent<Recorder>()->tag = "hidden";
  calls.clear();

  parent.SetActive(false);
  EXPECT_FALSE(child.ActiveInHierarchy());
  EXPECT_TRUE(child.ActiveSelf());
  parent.SetActive(true);
  // The hidden child gets neither callback, since its own flag keeps it inactive whatever the
  // parent does.
  EXPECT_THAT(calls, ElementsAre("child:disable", "child:enable"));
  EXPECT_FALSE(hidden.ActiveInHierarchy());
}

TEST_F(SceneTest, ComponentStartedLateStartsNextFrameBeforeItsFirstUpdate) {
  GameObject& object = Make("a");
  Frames(1);
  object.AddComponent<Recorder>()->tag = "late";
  calls.clear();
  Frames(1);
  EXPECT_THAT(calls, ElementsAre("late:start", "late:update"));
}

// Adds a recorder to its object in its first update: one made while the frame's updates run.
class Spawner final : public engine::Component {
 protected:
  void OnUpdate() override {
    // AddComponent has already run the creation callbacks when the tag is set, so those two are
    // logged under the default "r".
    if (!_spawned) GetGameObject().AddComponent<Recorder>()->tag = "spawned";
    _spawned = true;
  }

 private:
  bool _spawned = false;
};

// Whenever each becomes active, components start and update in the order they were made, among
// components with nothing to do each frame; one made during the updates waits for the next frame.
TEST_F(SceneTest, StartsAndUpdatesKeepCreationOrderWhicheverFrameEachShows) {
  GameObject& a = Make("a");
  a.AddComponent<Plain>();
  a.AddComponent<Recorder>()->tag = "a";
  GameObject& b = Make("b");
  b.SetActive(false);
  b.AddComponent<Recorder>()->tag = "b";
  GameObject& c = Make("c");
  c.AddComponent<Plain>();
  c.AddComponent<Recorder>()->tag = "c";
  calls.clear();
  Frames(2);
  // Within a frame the waiting starts all come before the updates. The inactive object has no
  // entry here.
  EXPECT_THAT(calls, ElementsAre("a:start", "c:start", "a:update", "c:update", "a:update", "c:update"));
  calls.clear();

  // This recorder was made between those of the other two objects, so its update must land between
  // theirs although it joins two frames late.
  b.SetActive(true);
  // Made after the last recorder, so its update follows c's, and the recorder it adds comes later
  // still.
  b.AddComponent<Spawner>();
  calls.clear();
  Frames(2);
  // The spawner's recorder is made (still untagged) after the others' first update.
  EXPECT_THAT(calls, ElementsAre("b:start", "a:update", "b:update", "c:update", "r:create", "r:enable", "spawned:start",
                                 "a:update", "b:update", "c:update", "spawned:update"));
}

// Activates its target in its first update, as a pool hands out a waiting object mid-frame.
class Activator final : public engine::Component {
 public:
  Ref<GameObject> target;

 protected:
  void OnUpdate() override {
    if (GameObject* t = target.Get()) t->SetActive(true);
    // Makes the activation happen once; later updates find an empty reference and do nothing.
    target.Reset();
  }
};

// Frames with nothing new to start look at nothing; a component waiting on an inactive object
// still starts as soon as the frame after its object is activated, however long it waited.
TEST_F(SceneTest, AComponentWaitingOnAnInactiveObjectStartsOnceItIsActivated) {
  GameObject& parent = Make("parent");
  parent.SetActive(false);
  GameObject& waiting = Make("waiting", &parent.GetTransform());
  waiting.AddComponent<Recorder>()->tag = "w";
  calls.clear();
  Frames(5);
  EXPECT_THAT(calls, ::testing::IsEmpty());

  Make("activator").AddComponent<Activator>()->target = Ref<GameObject>(&parent);
  Frames(2);
  // The target is activated during the first frame's updates, after that frame's starts, so start
  // and update come in the second.
  EXPECT_THAT(calls, ElementsAre("w:enable", "w:start", "w:update"));
}

TEST_F(SceneTest, DestructionIsOnceAndTakesChildren) {
  GameObject& parent = Make("parent");
  GameObject& child = Make("child", &parent.GetTransform());
  parent.AddComponent<Recorder>()->tag = "p";
  child.AddComponent<Recorder>()->tag = "c";
  Ref<GameObject> parentRef(parent), childRef(child);
  Frames(1);
  calls.clear();

  // The repeated call and the call for a child that already goes with its parent must not destroy
  // anything twice.
  engine::Destroy(parent);
  engine::Destroy(parent);
  engine::Destroy(child);
  EXPECT_TRUE(parentRef.IsAlive()) << "alive until the end of the frame";
  Frames(1);

  EXPECT_FALSE(parentRef.IsAlive());
  EXPECT_FALSE(childRef.IsAlive());
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "p:destroy"), 1);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "c:destroy"), 1);
  EXPECT_EQ(scene().ObjectCount(), 0u);
}

class Saver final : public engine::Component {
 public:
  Ref<GameObject> rescue;
  // A plain pointer, so the transform must still exist when OnDestroy runs.
  engine::Transform* into = nullptr;

 protected:
  void OnDestroy() override {
    // Moves a live object under this dying one: it must die too, not dangle.
    if (auto* r = rescue.Get()) r->GetTransform().SetParent(into, false);
  }
};

// The rescue runs while the dying tree is already being taken down and hangs the outsider one
// level deeper, under the child. Destruction therefore has to pick up descendants that were not
// there when it was asked for.
TEST_F(SceneTest, ObjectMovedUnderADyingParentDuringItsDestructionGoesWithIt) {
  GameObject& dying = Make("dying");
  GameObject& dyingChild = Make("dying child", &dying.GetTransform());
  GameObject& outsider = Make("outsider");
  auto* saver = dying.AddComponent<Saver>();
  saver->rescue = Ref<GameObject>(outsider);
  saver->into = &dyingChild.GetTransform();
  Ref<GameObject> outsiderRef(outsider);

  engine::Destroy(dying);
  Frames(1);
  EXPECT_FALSE(outsiderRef.IsAlive());
  EXPECT_EQ(scene().ObjectCount(), 0u);
}

TEST_F(SceneTest, ReferenceToDestroyedComponentReadsAbsentAndArrowIsAnInvariant) {
  GameObject& object = Make("a");
  Ref<Recorder> ref(object.AddComponent<Recorder>());
  ASSERT_TRUE(ref);
  engine::Destroy(object);
  Frames(1);
  EXPECT_EQ(ref.Get(), nullptr);
  // Get reports a dead target as null, while the arrow throws instead of following it.
  EXPECT_THROW((void)ref->tag, engine::InvariantBroken);
}

TEST_F(SceneTest, FindObjectOfTypeFindsDerivedActiveObjectsOnly) {
  GameObject& inactive = Make("inactive");
  inactive.AddComponent<DerivedRecorder>();
  inactive.SetActive(false);
  // The type matches through its base, so only the inactive object can explain the null.
  EXPECT_EQ(scene().FindObjectOfType<Recorder>(), nullptr);

  GameObject& active = Make("active");
  auto* derived = active.AddComponent<DerivedRecorder>();
  EXPECT_EQ(scene().FindObjectOfType<Recorder>(), derived);
}

// Type tests go by the identity of a component's type, with what a base covers learnt once per
// type: asked again and again, each answer stays what a full cast would say.
TEST_F(SceneTest, ComponentsAreFoundByTheirTypeAndTheirBases) {
  GameObject& object = Make("object");
  auto* derived = object.AddComponent<DerivedRecorder>();
  auto* other = object.AddComponent<OtherRecorder>();
  auto* plain = object.AddComponent<Plain>();
  GameObject& base = Make("base");
  auto* recorder = base.AddComponent<Recorder>();
  // The second pass asks the same questions again, so an answer that was remembered wrongly would
  // show.
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass == 0 ? "first asked" : "asked again");
    EXPECT_EQ(object.GetComponent<engine::Transform>(), &object.GetTransform());
    // Two components match the base; the one added first is returned.
    EXPECT_EQ(object.GetComponent<Recorder>(), derived);
    EXPECT_EQ(object.GetComponent<DerivedRecorder>(), derived);
    EXPECT_EQ(object.GetComponent<OtherRecorder>(), other);
    EXPECT_EQ(object.GetComponent<Plain>(), plain);
    EXPECT_THAT(object.GetComponents<Recorder>(), ElementsAre(derived, other));
    // Three were added by hand, and each object has a transform that counts as a component.
    EXPECT_THAT(object.GetComponents<engine::Component>().size(), 4u) << "the transform too";
    EXPECT_EQ(base.GetComponent<Recorder>(), recorder);
    EXPECT_EQ(base.GetComponent<DerivedRecorder>(), nullptr) << "a base is not its derived type";
    EXPECT_EQ(base.GetComponent<Plain>(), nullptr);
  }
}

TEST_F(SceneTest, ComponentLookupFallsBackToTheNearestAncestor) {
  GameObject& root = Make("root");
  GameObject& middle = Make("middle", &root.GetTransform());
  GameObject& leaf = Make("leaf", &middle.GetTransform());
  auto* atRoot = root.AddComponent<Recorder>();
  EXPECT_EQ(leaf.GetComponentInParent<Recorder>(), atRoot);
  auto* atMiddle = middle.AddComponent<Recorder>();
  // The root's recorder is still there, but the nearer one wins.
  EXPECT_EQ(leaf.GetComponentInParent<Recorder>(), atMiddle);
  // The plain lookup stays on the object and does not climb.
  EXPECT_EQ(leaf.GetComponent<Recorder>(), nullptr);
}

TEST_F(SceneTest, TemplateIsWiredBeforeCreationAndPlacedAsAsked) {
  auto recipe = engine::MakeTemplate("thing", [](engine::Scene& s) -> GameObject& {
    GameObject& root = s.CreateObject("thing");
    GameObject& part = s.CreateObject("part", &root.GetTransform());
    // A position set by the builder stands when Instantiate is given none, and is replaced when it
    // is.
    root.GetTransform().SetLocalPosition({1.0f, 2.0f, 3.0f});
    auto* r = root.AddComponent<Recorder>();
    r->wired = Ref<GameObject>(part);
    return root;
  });

  GameObject& first = scene().Instantiate(*recipe);
  EXPECT_TRUE(first.GetComponent<Recorder>()->sawWiredAtCreate);
  EXPECT_EQ(first.GetTransform().Position(), glm::vec3(1.0f, 2.0f, 3.0f));
  EXPECT_EQ(first.GetTransform().Parent(), nullptr);

  GameObject& anchor = Make("anchor");
  anchor.GetTransform().SetPosition({10.0f, 0.0f, 0.0f});
  GameObject& second = scene().Instantiate(*recipe, &anchor.GetTransform(), {0.0f, 5.0f, 0.0f},
                                           glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 1, 0)));
  EXPECT_EQ(second.GetTransform().Parent(), &anchor.GetTransform());
  // The position asked for is in world space: with the anchor at x = 10 the object still ends at x
  // = 0, not 10. The comparison allows for rounding on the way through the parent.
  EXPECT_TRUE(glm::all(glm::epsilonEqual(second.GetTransform().Position(), glm::vec3(0.0f, 5.0f, 0.0f), 1e-5f)));
  EXPECT_NE(&first, &second) << "each instantiation builds a fresh tree";
}

}  // namespace
