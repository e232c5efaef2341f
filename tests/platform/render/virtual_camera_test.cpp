// Which virtual camera the main camera follows: the answer kept between lookups must follow every
// change that could make another one live, and a scene left as it was is not searched again.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/core/object_pool.h"
#include "platform/render/rendering.h"
#include "support/engine_fixture.h"

namespace {

using engine::VirtualCamera;

// Builds cameras of a given priority in the fixture's scene and asks which one is live, so that
// each test can set up a contest and repeat the lookup after changing something.
class VirtualCameraTest : public EngineFixture {
 public:
  // The changes below are made from outside the fixture.
  using EngineFixture::Frames;
  using EngineFixture::scene;
  VirtualCamera& MakeVirtual(const char* name, int priority, engine::Transform* parent = nullptr) {
    auto* camera = Make(name, parent).AddComponent<VirtualCamera>();
    camera->SetPriority(priority);
    return *camera;
  }
  // Null when no camera is active, as the last of the changes below expects.
  VirtualCamera* Live() { return VirtualCamera::Live(scene()); }
};

// A rig of two cameras, `high` live over `low`, and a change made after the live one was looked
// up once: the lookup after it must see what the change made.
struct Rig {
  engine::GameObject& holder;  // an active object with no camera, under which `high` hangs
  VirtualCamera& high;
  VirtualCamera& low;
  engine::GameObject& inactive;  // an inactive object with no camera
};

// The change is applied after a first lookup has settled on `high`. Its return value is the
// expected answer, worked out from the rig and not by asking for the live camera.
struct Change {
  const char* name;
  std::function<VirtualCamera*(Rig&, VirtualCameraTest&)> apply;  // returns the camera now live
};

// Each change gets a fresh rig, a lookup that must give `high`, the change itself and a second
// lookup. An answer kept from the first lookup by mistake would show up in the second.
TEST_F(VirtualCameraTest, TheLiveCameraFollowsEveryChangeThatCouldMakeAnotherOneLive) {
  const std::vector<Change> changes = {
      {"the live one's object deactivated",
       [](Rig& r, VirtualCameraTest&) { r.high.GetGameObject().SetActive(false); return &r.low; }},
      {"the live one's parent deactivated",
       [](Rig& r, VirtualCameraTest&) { r.holder.SetActive(false); return &r.low; }},
      {"the live one moved under an inactive object",
       [](Rig& r, VirtualCameraTest&) { r.high.GetTransform().SetParent(&r.inactive.GetTransform(), false); return &r.low; }},
      {"the live one destroyed, at the end of the frame",
       [](Rig& r, VirtualCameraTest& t) {
         t.scene().Destroy(r.high.GetGameObject());
         // Running the frame completes the destruction. After it `r.high` refers to an object that
         // is gone, so only `r.low` may be used.
         t.Frames(1);
         return &r.low;
       }},
      {"a camera of higher priority made",
       [](Rig&, VirtualCameraTest& t) { return &t.MakeVirtual("higher", 30); }},
      {"a camera of higher priority added to an object that had none",
       [](Rig& r, VirtualCameraTest&) {
         auto* added = r.holder.AddComponent<VirtualCamera>();
         // The holder is already active, so 30 against the 20 of `high` makes this camera live
         // without any object being switched on.
         added->SetPriority(30);
         return added;
       }},
      {"an inactive camera of higher priority activated",
       [](Rig& r, VirtualCameraTest&) {
         auto* waiting = r.inactive.AddComponent<VirtualCamera>();
         // The priority is set while the object is still inactive, which leaves the activation as
         // the step that makes this camera live.
         waiting->SetPriority(30);
         r.inactive.SetActive(true);
         return waiting;
       }},
      {"the live one's priority lowered", [](Rig& r, VirtualCameraTest&) { r.high.SetPriority(1); return &r.low; }},
      {"another's priority raised", [](Rig& r, VirtualCameraTest&) { r.low.SetPriority(30); return &r.low; }},
      {"another's priority raised to a tie, which the one made first wins",
       [](Rig& r, VirtualCameraTest&) { r.low.SetPriority(20); return &r.low; }},
      {"every camera deactivated",
       [](Rig& r, VirtualCameraTest&) {
         r.holder.SetActive(false);
         r.low.GetGameObject().SetActive(false);
         return static_cast<VirtualCamera*>(nullptr);
       }},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.name);
    // Clears the previous row's objects; a camera of priority 30 left from one would win over this
    // rig's 20.
    scene().DestroyAll();
    engine::GameObject& holder = Make("holder");
    engine::GameObject& inactive = Make("inactive");
    inactive.SetActive(false);
    // `low` must be made before `high`: when its priority is raised from 10 to 20, the tie goes to
    // it for being the older.
    VirtualCamera& low = MakeVirtual("low", 10);
    VirtualCamera& high = MakeVirtual("high", 20, &holder.GetTransform());
    Rig rig{holder, high, low, inactive};
    ASSERT_EQ(Live(), &high);
    VirtualCamera* expected = change.apply(rig, *this);
    EXPECT_EQ(Live(), expected);
  }
}

// Spawns a camera, recycles it and spawns it again, with a lookup after each step. With priority
// 30 against 10 the pooled camera wins while it is out, and "fixed" takes over while it is back in
// the pool.
TEST_F(VirtualCameraTest, ACameraThePoolHandsOutAgainIsFoundUnderItsNewIdentity) {
  const engine::TemplatePtr source = engine::MakeTemplate("pooled", [](engine::Scene& s) -> engine::GameObject& {
    engine::GameObject& root = s.CreateObject("pooled");
    root.AddComponent<VirtualCamera>()->SetPriority(30);
    return root;
  });
  MakeVirtual("fixed", 10);
  engine::ObjectPool& pool = engine::ObjectPool::Instance();
  pool.Register(source, 1);
  engine::GameObject& first = pool.Spawn(source, nullptr, glm::vec3(0.0f), glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
  const engine::Ref<VirtualCamera> before(first.GetComponent<VirtualCamera>());
  ASSERT_EQ(Live(), before.Get());
  pool.Recycle(first);
  EXPECT_EQ(Live()->GetGameObject().Name(), "fixed");
  engine::GameObject& again = pool.Spawn(source, nullptr, glm::vec3(0.0f), glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
  // Without the same address coming back, the checks below would say nothing about telling a
  // reused camera from its earlier life.
  ASSERT_EQ(&again, &first) << "the same instance, handed out again";
  EXPECT_FALSE(before) << "under a new identity";
  EXPECT_EQ(Live(), again.GetComponent<VirtualCamera>());
}

TEST_F(VirtualCameraTest, AScenePlayedOnWithoutCameraChangesIsNotSearchedAgain) {
  VirtualCamera& live = MakeVirtual("live", 20);
  MakeVirtual("other", 10);
  engine::GameObject& mover = Make("mover");
  ASSERT_EQ(Live(), &live);
  // Read after the first lookup, so that the search which found `live` is not counted.
  const std::uint64_t searches = VirtualCamera::Searches();
  for (int frame = 0; frame < 10; ++frame) {
    mover.GetTransform().SetPosition(glm::vec3(static_cast<float>(frame), 0.0f, 0.0f));
    live.GetTransform().SetPosition(glm::vec3(0.0f, static_cast<float>(frame), 0.0f));
    Frames(1);
    EXPECT_EQ(Live(), &live);
    // The second lookup in the same frame must be answered without a search too: twenty lookups in
    // the loop, and the count stays where it was.
    EXPECT_EQ(Live(), &live);
  }
  EXPECT_EQ(VirtualCamera::Searches(), searches) << "moving objects changes no camera";
  // Dropping from 20 to 1 puts `live` below the 10 of the other camera, so the kept answer no
  // longer holds and the next lookup costs exactly one search.
  live.SetPriority(1);
  EXPECT_NE(Live(), &live);
  EXPECT_EQ(VirtualCamera::Searches(), searches + 1);
}

}  // namespace
