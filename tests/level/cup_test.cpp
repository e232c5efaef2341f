/*
 * Drops balls straight into the cups of a spawned level and checks what the cup shows, what the
 * controller lists and who still holds the ball. Each drop goes from the cup's trigger to the cup,
 * which recolours itself, and on to the controller, which updates its five-slot list and raises
 * CupColorsChanged. A cup holds the last ball it took and switches it off when the next one
 * arrives. The controller has to be initialised before a drop, which Cups does. The later tests
 * cover the cup's bounce, its allocations and the marks for right and wrong colours.
 */
#include <algorithm>
#include <string>
#include <vector>

#include "level/asset_controller.h"
#include "platform/core/authoring.h"
#include "level_test.h"
#include "support/allocation_count.h"

using engine::GameObject;
using engine::LogLevel;
using ::testing::ElementsAre;

namespace {

constexpr BallColor N = BallColor::None;

class CupTest : public LevelTest {
 protected:
  // Despite its name, cupIndices holds one flag per cup, by position: {true, false, true} marks
  // cups 0 and 2.
  LevelParts Cups(const std::vector<bool>& cupIndices, int cups = 5) {
    LevelParts level = PartsOf(SpawnLevel(MakeLevelTemplate({.cups = cups, .launchers = 1, .name = "level"})));
    level.cupController->Initialize(cupIndices);
    return level;
  }
  BallBehaviour& Ball(BallColor color) { return *content.ballFactory->GetBall(color); }
  // Keeps a copy of the list, because the controller goes on changing its own, and also the
  // address it was raised with, to tell that list from a copy. Tests call this after Cups, so
  // nothing raised while initialising is counted.
  void RecordChanges() {
    CupController::CupColorsChanged.Subscribe([this](const std::vector<BallColor>& colors) {
      changes.push_back(colors);
      raisedWith.push_back(&colors);
    });
  }
  std::vector<std::vector<BallColor>> changes;
  std::vector<const std::vector<BallColor>*> raisedWith;
};

TEST_F(CupTest, OnlyTheMarkedCupsAreShownEmptyAndOpen) {
  LevelParts level = Cups({true, false, true, false, false});
  for (std::size_t i = 0; i < 5; ++i) {
    SCOPED_TRACE("cup " + std::to_string(i));
    CupBehaviour& cup = *level.cups[i];
    const bool marked = i == 0 || i == 2;
    EXPECT_EQ(cup.GetGameObject().ActiveSelf(), marked);
    EXPECT_EQ(TriggerOf(cup).Enabled(), marked);
    if (marked) {
      EXPECT_EQ(RendererOf(cup).GetMaterial(), content.defaultCupMaterial);
    } else {
      // An unmarked cup is not given the default material; it keeps the one from its template.
      EXPECT_EQ(RendererOf(cup).GetMaterial()->name, "authored cup");
    }
  }
  EXPECT_THAT(level.cupController->CupColors(), ElementsAre(N, N, N, N, N));
}

TEST_F(CupTest, EachBallRecoloursItsCupAndTheLastOneInIsKept) {
  LevelParts level = Cups({true, false, true, false, false});
  RecordChanges();
  CupBehaviour& cup = *level.cups[2];

  BallBehaviour& red = Ball(BallColor::Red);
  DropIntoCup(cup, red);
  EXPECT_EQ(RendererOf(cup).GetMaterial(), content.materials[BallColor::Red]);
  EXPECT_EQ(GlowOf(cup).PlayCount(), 1);
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_THAT(changes[0], ElementsAre(N, N, BallColor::Red, N, N));
  EXPECT_EQ(raisedWith[0], &level.cupController->CupColors()) << "the controller's own list, not a copy";
  EXPECT_TRUE(red.GetGameObject().ActiveSelf()) << "the cup leaves the ball to physics";

  BallBehaviour& blue = Ball(BallColor::Blue);
  DropIntoCup(cup, blue);
  // The red ball is switched off when its successor arrives, not when it fell in, so a cup shows
  // at most its last ball.
  EXPECT_FALSE(red.GetGameObject().ActiveSelf());
  EXPECT_FALSE(ColliderOf(red).Enabled());
  EXPECT_EQ(RendererOf(cup).GetMaterial(), content.materials[BallColor::Blue]);
  EXPECT_THAT(changes.back(), ElementsAre(N, N, BallColor::Blue, N, N));

  // The same ball again (it bounced out and back): it switches itself off, the cup stays blue.
  DropIntoCup(cup, blue);
  EXPECT_FALSE(blue.GetGameObject().ActiveSelf());
  EXPECT_EQ(RendererOf(cup).GetMaterial(), content.materials[BallColor::Blue]);
  EXPECT_EQ(GlowOf(cup).PlayCount(), 3);
  // Three drops raise three changes, although the third leaves the list as it was: a listener
  // cannot take a change to mean that a colour differs.
  ASSERT_EQ(changes.size(), 3u);
  EXPECT_THAT(changes[2], ElementsAre(N, N, BallColor::Blue, N, N));
}

TEST_F(CupTest, ABallInTwoCupsIsHeldByBothAndSwitchedOffByEither) {
  LevelParts level = Cups(AllCups());
  // Two of each colour, because a second green ball is taken below while the first is still held.
  content.ballFactory->FillPools(2);  // pooled, as a level's balls are
  BallBehaviour& green = Ball(BallColor::Green);
  DropIntoCup(*level.cups[0], green);
  DropIntoCup(*level.cups[3], green);
  EXPECT_THAT(level.cupController->CupColors(), ElementsAre(BallColor::Green, N, N, BallColor::Green, N));
  EXPECT_TRUE(green.GetGameObject().ActiveSelf());
  DropIntoCup(*level.cups[0], Ball(BallColor::Yellow));
  EXPECT_FALSE(green.GetGameObject().ActiveSelf());
  // Cup 3 keeps its green entry although the ball is now switched off: a cup's colour lasts until
  // another ball replaces it.
  EXPECT_THAT(level.cupController->CupColors(), ElementsAre(BallColor::Yellow, N, N, BallColor::Green, N));
  // Cup 3 still holds it: were it back in the pool, the next green shot would be this very ball,
  // and a ball into cup 3 would switch that shot off in flight.
  EXPECT_TRUE(engine::ObjectPool::Instance().IsHandedOut(green.GetGameObject()));
  EXPECT_NE(&Ball(BallColor::Green), &green);
  // The last hold ends here. The ball goes back to the pool when neither cup holds it, not when it
  // is first switched off.
  DropIntoCup(*level.cups[3], Ball(BallColor::Blue));
  EXPECT_FALSE(engine::ObjectPool::Instance().IsHandedOut(green.GetGameObject())) << "let go by both, it is back";
}

TEST_F(CupTest, APartOfABallCountsAsTheBall) {
  LevelParts level = Cups(AllCups());
  GameObject& ball = Make("compound ball");
  ball.AddComponent<BallBehaviour>()->BallColor = BallColor::Orange;
  GameObject& shell = Make("shell", &ball.GetTransform());
  engine::Collider& part = *shell.AddComponent<engine::Collider>();
  // The collider sits on the child and the BallBehaviour on its parent, so the cup has to look up
  // the hierarchy from whatever touched it.
  engine::PhysicsWorld::DeliverTriggerEnter(TriggerOf(*level.cups[1]), part);
  EXPECT_THAT(level.cupController->CupColors(), ElementsAre(N, BallColor::Orange, N, N, N));
}

TEST_F(CupTest, SomethingElseInACupIsReportedAndChangesNothing) {
  LevelParts level = Cups(AllCups());
  RecordChanges();
  GameObject& stone = Make("stone");
  engine::Collider& collider = *stone.AddComponent<engine::Collider>();
  engine::PhysicsWorld::DeliverTriggerEnter(TriggerOf(*level.cups[1]), collider);
  // Delivered twice to show that each entry is reported, not just the first.
  engine::PhysicsWorld::DeliverTriggerEnter(TriggerOf(*level.cups[1]), collider);
  EXPECT_EQ(log->Count(LogLevel::Error, "Something dropped into the cup that is not a ball."), 2);
  EXPECT_EQ(RendererOf(*level.cups[1]).GetMaterial(), content.defaultCupMaterial);
  EXPECT_EQ(GlowOf(*level.cups[1]).PlayCount(), 0);
  EXPECT_TRUE(changes.empty());
}

TEST_F(CupTest, TheListIsKeptWithNobodyListening) {
  LevelParts level = Cups(AllCups());
  // RecordChanges is not called, so the event has no subscriber from this test, and the list must
  // be updated all the same.
  DropIntoCup(*level.cups[4], Ball(BallColor::Purple));
  EXPECT_THAT(level.cupController->CupColors(), ElementsAre(N, N, N, N, BallColor::Purple));
}

TEST_F(CupTest, AFewerCupRowStillKeepsFiveSlots) {
  LevelParts level = Cups({true, true, true}, 3);
  RecordChanges();
  DropIntoCup(*level.cups[2], Ball(BallColor::Red));
  ASSERT_EQ(changes.size(), 1u);
  // The list is five long whatever the row: cups 0 to 2 fill the first three slots, and slots 3
  // and 4 stay None.
  EXPECT_THAT(changes[0], ElementsAre(N, N, BallColor::Red, N, N));
}

TEST_F(CupTest, DisposeStopsListeningToEveryCup) {
  LevelParts level = Cups({true, false, true, false, false});
  RecordChanges();
  level.cupController->Dispose();
  DropIntoCup(*level.cups[0], Ball(BallColor::Red));
  EXPECT_EQ(RendererOf(*level.cups[0]).GetMaterial(), content.materials[BallColor::Red]) << "the cup itself still works";
  EXPECT_TRUE(changes.empty());
  // The cup took the ball and its colour, but the controller no longer hears of it, so the slot
  // stays None.
  EXPECT_THAT(level.cupController->CupColors(), ElementsAre(N, N, N, N, N));
  EXPECT_TRUE(level.cups[0]->GetGameObject().ActiveSelf()) << "cups are neither hidden nor disposed";
}

TEST_F(CupTest, ABallColourWithoutAMaterialLeavesTheCupAsItWas) {
  LevelParts level = Cups(AllCups());
  RecordChanges();
  // Cleared after the cups were initialised, so they already wear the default material and the
  // drop is what fails to find one.
  content.assets->ColorMatPairs.Clear();
  DropIntoCup(*level.cups[0], Ball(BallColor::Red));
  EXPECT_TRUE(log->Contains(LogLevel::Error, "Cup 'cup 0' has no material for a Red ball."));
  EXPECT_EQ(RendererOf(*level.cups[0]).GetMaterial(), content.defaultCupMaterial);
  EXPECT_TRUE(changes.empty());
}

struct RowCase {
  const char* name;
  int cups;
  std::vector<bool> cupIndices;
  std::vector<bool> shown;
};

class CupRowContentTest : public CupTest, public ::testing::WithParamInterface<RowCase> {};

// Rows the level refuses to start with; the row itself must still not read or write out of range.
TEST_P(CupRowContentTest, CupsWithoutAnEntryOrASlotStayHidden) {
  LevelParts level = Cups(GetParam().cupIndices, GetParam().cups);
  std::vector<bool> shown;
  for (const auto& cup : level.cups) shown.push_back(cup->GetGameObject().ActiveSelf());
  EXPECT_EQ(shown, GetParam().shown);
  EXPECT_EQ(level.cupController->CupColors().size(), 5u);
}

// In ShortCupIndices, cups 2 and 3 have no flag and count as unmarked. In SixCups, cup 5 is
// marked, but the colour list ends at slot 4, so it stays hidden too.
INSTANTIATE_TEST_SUITE_P(
    CupRows, CupRowContentTest,
    ::testing::Values(RowCase{"ShortCupIndices", 4, {true, true}, {true, true, false, false}},
                      RowCase{"SixCups", 6, {true, true, true, true, true, true}, {true, true, true, true, true, false}}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

}  // namespace

// The cup's look bounces at every ball and comes back to its rest; its transform, which the
// trigger and the walls a ball meets follow, never changes.
TEST_F(CupTest, ABallBouncesTheCupsLookButNotItsColliders) {
  LevelParts level = Cups(AllCups());
  CupBehaviour& cup = *level.cups[1];
  // Copied before the drop, because the bounce changes the renderer's mesh and the rest shape
  // could not be read from it afterwards.
  const engine::MeshShape rest = RendererOf(cup).Mesh();
  DropIntoCup(cup, Ball(BallColor::Red));
  float largest = 0.0f;
  for (int i = 0; i < 30; ++i) {
    Frames(1);
    // The peak is sought over the whole half second, so the test does not fix the frame on which
    // the cup is largest.
    largest = std::max(largest, RendererOf(cup).Mesh().size.x / rest.size.x);
    EXPECT_EQ(cup.GetTransform().LocalScale(), glm::vec3(1.0f));
  }
  EXPECT_GT(largest, 1.15f) << "the cup did not bounce";
  EXPECT_EQ(RendererOf(cup).Mesh().size, rest.size);
  EXPECT_EQ(RendererOf(cup).Mesh().center, rest.center);

  // A second ball mid-bounce starts it again from the rest, not from the grown look.
  DropIntoCup(cup, Ball(BallColor::Blue));
  Frames(3);
  DropIntoCup(cup, Ball(BallColor::Green));
  Frames(30);
  // A bounce that took the grown look of the third frame as its rest would settle at that size and
  // fail here.
  EXPECT_EQ(RendererOf(cup).Mesh().size, rest.size);
}

// A ball drops into a cup many times in a level: once the cup has bounced and marked a ball
// before, the next one's burst, bounce and mark allocate nothing.
TEST_F(CupTest, ABallIntoACupAllocatesNothingOnceTheCupHasTakenOne) {
  LevelParts level = Cups(AllCups());
  CupBehaviour& cup = *level.cups[1];
  // With red wanted, the red ball takes the right-colour path and the blue one the wrong-colour
  // path, so both are exercised before counting and again during it.
  cup.SetWantedColor(BallColor::Red);
  for (BallColor color : {BallColor::Red, BallColor::Blue}) {
    DropIntoCup(cup, Ball(color));
    // 90 frames let the effects of one ball finish before the next is dropped.
    Frames(90);
  }
  for (BallColor color : {BallColor::Red, BallColor::Blue}) {
    SCOPED_TRACE(ToString(color));
    // Fetched before the counter starts, so that whatever the factory allocates to hand out a ball
    // is not charged to the cup.
    BallBehaviour& ball = Ball(color);
    const allocation_count::Since counted;
    DropIntoCup(cup, ball);
    Frames(90);
    EXPECT_EQ(counted.Taken().count, 0u);
  }
}

// A ball of the colour the goal wants of its cup shows the right mark for a moment, any other
// the wrong one; a cup the goal wants nothing of shows neither.
TEST_F(CupTest, ABallShowsWhetherItIsTheColourTheGoalWants) {
  struct Case {
    const char* name;
    BallColor wanted;
    BallColor dropped;
    bool right;
    bool wrong;
  };
  const Case cases[] = {
      {"the wanted colour", BallColor::Red, BallColor::Red, true, false},
      {"another colour", BallColor::Red, BallColor::Blue, false, true},
      {"nothing wanted", BallColor::None, BallColor::Blue, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LevelParts level = PartsOf(SpawnLevel(MakeLevelTemplate({.cups = 2, .launchers = 1, .name = c.name})));
    CupBehaviour& cup = *level.cups[0];
    GameObject& right = Make("right", &cup.GetTransform());
    GameObject& wrong = Make("wrong", &cup.GetTransform());
    // An authored size other than 1 shows whether the mark returns to its own scale or merely to
    // 1.
    right.GetTransform().SetLocalScale(glm::vec3(2.0f));
    engine::SetField(cup, "_rightMark", engine::Ref<GameObject>(&right));
    engine::SetField(cup, "_wrongMark", engine::Ref<GameObject>(&wrong));
    // The second list gives the wanted colour by cup, so cup 0 gets the case's colour. The marks
    // were created active, and initialising has to hide them, which is why they are set on the cup
    // first.
    level.cupController->Initialize({true, true}, {c.wanted, BallColor::Green});
    EXPECT_FALSE(right.ActiveSelf());
    EXPECT_FALSE(wrong.ActiveSelf());

    DropIntoCup(cup, Ball(c.dropped));
    Frames(20);
    EXPECT_EQ(right.ActiveSelf(), c.right);
    EXPECT_EQ(wrong.ActiveSelf(), c.wrong);
    // The mark is looked for at frame 20 and must be gone by frame 80.
    Frames(60);
    EXPECT_FALSE(right.ActiveSelf()) << "a mark is only shown for a moment";
    EXPECT_FALSE(wrong.ActiveSelf());
    EXPECT_EQ(right.GetTransform().LocalScale(), glm::vec3(2.0f)) << "the mark is left at its authored size";
  }
}
