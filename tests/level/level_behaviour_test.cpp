/*
 * Plays whole levels on a stepped clock and checks the outcome: how the board and cups are set up,
 * when balls are shot, when a win or loss is reported, what disposal takes away and which records
 * are refused. Typically a test builds a record, starts it with Play and runs Frames until delayed
 * work comes due, while DropIntoCup and HitPlayer stand in for physics contacts. RecordResults has
 * to be called before the result of interest, since it hears only what is raised after it
 * subscribes. Times are differences of Now() at 60 frames per second, so 90 frames make 1.5 s.
 */
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "level_test.h"
#include "platform/physics/physics.h"

using engine::GameObject;
using engine::LogLevel;
using engine::Ref;
using ::testing::ElementsAre;

namespace {

// Short names let the records and case tables below read as rows. T and F fill the cup masks,
// where entry i tells whether cup i is marked.
constexpr BallColor R = BallColor::Red;
constexpr BallColor G = BallColor::Green;
constexpr BallColor B = BallColor::Blue;
constexpr BallColor Y = BallColor::Yellow;
constexpr bool T = true;
constexpr bool F = false;

// The six-colour cycle expected of a tutorial record. Orange comes twice, and shot k is checked
// against entry k % 6, so shot 7 must be Green again.
const std::vector<BallColor> kTutorialColors{B, G, BallColor::Orange, Y, R, BallColor::Orange};

class LevelBehaviourTest : public LevelTest {
 protected:
  // The flag goes on to LevelTest, which installs the content while it is being constructed. A
  // test body is too late to change it, so a fixture that needs true passes it from its own
  // constructor.
  explicit LevelBehaviourTest(bool registerBalls = false) : LevelTest(registerBalls) {}

  // Takes a ball straight from the factory, so it belongs to no launcher and is not counted by
  // Shots. The result is dereferenced at once, so the catalogue must have a ball of that colour.
  // Two calls with one colour give two different balls.
  BallBehaviour& Ball(BallColor color) { return *content.ballFactory->GetBall(color); }
  // Only queues the press and its release. Callers run Frames afterwards before they look at the
  // hands.
  void Tap() {
    world->Input().QueuePress({1.0f, 1.0f});
    world->Input().QueueRelease();
  }
  // Adds up the lists the launchers keep, which hold their entries after a ball was cleared away
  // but are emptied by Dispose. The sum is the number of shots only while the level has not been
  // disposed.
  std::size_t Shots(const LevelParts& level) {
    std::size_t shots = 0;
    for (const auto& launcher : level.launchers) shots += launcher->LaunchedBalls().size();
    return shots;
  }
  // Leaves out the times, so that a test can compare just the order of wins and losses with
  // ElementsAre.
  std::vector<bool> Outcomes() const {
    std::vector<bool> out;
    for (const Report& r : results) out.push_back(r.isSuccess);
    return out;
  }
};

// Marks cups 0, 2 and 3, one for each of the three colours. No frame is run between Play and the
// checks up to the tap, so the seating, the hidden cups and the rope lengths must be finished when
// Initialize returns.
TEST_F(LevelBehaviourTest, InitializeSeatsTheBoardShowsTheMarkedCupsAndPreparesTheCharacter) {
  LevelParts level = Play(MakeRecord(BallCountType::Triple, {R, G, B}, {T, F, T, T, F}));

  BallBoardBehaviour* board = BoardOf(*level.level);
  ASSERT_NE(board, nullptr);
  EXPECT_EQ(board->GetGameObject().Name(), "board x3");
  EXPECT_EQ(board->GetTransform().LocalPosition(), glm::vec3(0.0f));
  // The slots are reached by field name, so renaming _ballPositions in the board breaks this
  // lookup.
  const auto& slots = engine::GetField<std::vector<Ref<engine::Transform>>>(*board, "_ballPositions");
  const auto balls = Balls(board->Balls());
  ASSERT_EQ(balls.size(), 3u);
  const std::vector<BallColor> colors{R, G, B};
  for (std::size_t k = 0; k < 3; ++k) {
    SCOPED_TRACE("board ball " + std::to_string(k));
    EXPECT_EQ(balls[k]->BallColor, colors[k]);
    // Parented to its slot with no offset and unit scale, a ball takes its place from the slot
    // alone. Ball k must sit in slot k, because the order of the slots carries the order of the
    // colours.
    EXPECT_EQ(balls[k]->GetTransform().Parent(), slots[k].Get());
    EXPECT_EQ(balls[k]->GetTransform().LocalPosition(), glm::vec3(0.0f));
    EXPECT_EQ(balls[k]->GetTransform().LocalScale(), glm::vec3(1.0f));
    // A kinematic body is moved by neither gravity nor contacts, which keeps a seated ball in its
    // slot.
    EXPECT_TRUE(BodyOf(*balls[k]).IsKinematic());
  }

  for (std::size_t i = 0; i < 5; ++i) {
    SCOPED_TRACE("cup " + std::to_string(i));
    const bool marked = i == 0 || i == 2 || i == 3;
    EXPECT_EQ(level.cups[i]->GetGameObject().ActiveSelf(), marked);
    if (marked) {
      EXPECT_EQ(RendererOf(*level.cups[i]).GetMaterial(), content.defaultCupMaterial);
    }
  }
  // Set by Initialize: a level that refuses to start still has its left rope at 12, as
  // LevelContentTest checks.
  EXPECT_FLOAT_EQ(level.leftRope->RestLength(), 7.0f);
  EXPECT_FLOAT_EQ(level.rightRope->RestLength(), 4.0f);

  const float startX = level.rightHandTarget->LocalPosition().x;
  Tap();
  Frames(10);
  EXPECT_GT(level.rightHandTarget->LocalPosition().x, startX) << "the hands may move from the start";
  EXPECT_TRUE(log->Messages().empty());
}

// One launch schedule: how many launchers take turns, whether the colours are fixed by a tutorial
// record, and how many shots to wait for.
struct ScheduleCase {
  const char* name;
  int launchers;
  bool tutorial;
  // Also sets how long the test runs. Shot k is due at 0.5 + 3k seconds, so four shots take 9.5 s.
  int shots;
};

class LaunchScheduleTest : public LevelBehaviourTest, public ::testing::WithParamInterface<ScheduleCase> {};

// Looks at the launchers after every frame, because their lists carry no times: the time of a shot
// is that of the frame in which a list grew. With three launchers, shot 4 must come from launcher
// 1 at 12.5 s.
TEST_P(LaunchScheduleTest, ShotKLeavesLauncherKModLAtHalfASecondPlusThreeK) {
  const ScheduleCase& c = GetParam();
  LevelDataPtr record = c.tutorial ? LevelDataPtr(MakeTutorialRecord(BallCountType::Single, {R}, {T, F, F, F, F}))
                                   : MakeRecord(BallCountType::Single, {R}, {T, F, F, F, F});
  // Read before Play, because the schedule counts from Initialize, which runs inside it.
  const double start = Now();
  LevelParts level = Play(record, {.cups = 5, .launchers = c.launchers, .name = "level"});

  struct Shot {
    int launcher;
    double at;
    BallColor color;
  };
  std::vector<Shot> shots;
  // Entry l is how many balls of launcher l are already recorded. The inner loop goes on from
  // there, so a ball is recorded once, in the frame it first appears.
  std::vector<std::size_t> seen(level.launchers.size(), 0);
  // Four shots give (0.5 + 9) * 60 = 570 frames, plus 5 to spare for rounding. The next shot would
  // be 180 frames after the last, so the spare frames cannot let an extra one in.
  const int lastFrame = static_cast<int>((0.5 + 3.0 * (c.shots - 1)) * 60.0) + 5;
  for (int frame = 0; frame < lastFrame; ++frame) {
    Frames(1);
    int firedThisFrame = 0;
    for (std::size_t l = 0; l < level.launchers.size(); ++l) {
      const auto& launched = level.launchers[l]->LaunchedBalls();
      for (; seen[l] < launched.size(); ++seen[l]) {
        shots.push_back({static_cast<int>(l), Now() - start, launched[seen[l]]->BallColor});
        ++firedThisFrame;
      }
    }
    // With two shots in one frame their order in the list would come from the loop over the
    // launchers and not from time, and the check of turns below would prove nothing.
    ASSERT_LE(firedThisFrame, 1);
  }
  ASSERT_EQ(shots.size(), static_cast<std::size_t>(c.shots));
  for (std::size_t k = 0; k < shots.size(); ++k) {
    SCOPED_TRACE("shot " + std::to_string(k));
    EXPECT_EQ(shots[k].launcher, static_cast<int>(k % level.launchers.size()));
    EXPECT_NEAR(shots[k].at, 0.5 + 3.0 * static_cast<double>(k), 1e-4);
    if (c.tutorial) {
      EXPECT_EQ(shots[k].color, kTutorialColors[k % 6]);
    } else {
      // Without a tutorial the colours follow no fixed sequence, so all that can be asked is that
      // a real colour was shot.
      EXPECT_NE(shots[k].color, BallColor::None);
    }
  }
  if (c.tutorial && c.launchers == 4) {
    // Launcher and colour pairs repeat every 12 shots, and not sooner.
    std::set<std::pair<int, BallColor>> pairs;
    // Launchers repeat every 4 shots and colours every 6, which gives 12 together. The double
    // Orange does not shorten this: it falls on shots 2, 5, 8 and 11, which belong to launchers 2,
    // 1, 0 and 3.
    for (std::size_t k = 0; k < 12; ++k) pairs.insert({shots[k].launcher, shots[k].color});
    EXPECT_EQ(pairs.size(), 12u);
    for (std::size_t k = 12; k < shots.size(); ++k) {
      EXPECT_EQ(shots[k].launcher, shots[k - 12].launcher);
      EXPECT_EQ(shots[k].color, shots[k - 12].color);
    }
  }
}

// Seven tutorial shots run into the second round of the six colours, and twenty-four hold two full
// periods of twelve, which the comparison with shots[k - 12] needs.
INSTANTIATE_TEST_SUITE_P(LaunchSchedules, LaunchScheduleTest,
                         ::testing::Values(ScheduleCase{"OneLauncher", 1, false, 4},
                                           ScheduleCase{"ThreeLaunchers", 3, false, 7},
                                           ScheduleCase{"TutorialOneLauncher", 1, true, 7},
                                           ScheduleCase{"TutorialFourLaunchers", 4, true, 24}),
                         [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

// One set of drops into the cups of a level and whether it wins.
struct WinCase {
  const char* name;
  int cups;
  BallCountType type;
  // Belongs to the marked cups in order: the k-th marked cup wants entry k. Entries beyond the
  // number of marked cups play no part in winning.
  std::vector<BallColor> colors;
  std::vector<bool> cupIndices;
  // Cup index and colour, dropped in this order with no frame run in between.
  std::vector<std::pair<int, BallColor>> drops;
  // False means that no report comes at all; a wrong cup list is not a loss.
  bool won;
};

class LevelWinTest : public LevelBehaviourTest, public ::testing::WithParamInterface<WinCase> {};

// In the first case cups 1, 2 and 4 are marked and the colours are Red, Blue, Green, so cup 1
// wants Red, cup 2 Blue and cup 4 Green.
TEST_P(LevelWinTest, AMatchingCupListIsReportedAsAWinOneAndAHalfSecondsLater) {
  const WinCase& c = GetParam();
  RecordResults();
  LevelParts level = Play(MakeRecord(c.type, c.colors, c.cupIndices), {.cups = c.cups, .launchers = 1, .name = "level"});
  Frames(5);
  for (const auto& [cup, color] : c.drops) DropIntoCup(*level.cups[static_cast<std::size_t>(cup)], Ball(color));
  const double changedAt = Now();
  // One frame short of the 90 that make 1.5 s, so a report by now would be early. The next single
  // frame must bring it.
  Frames(89);
  EXPECT_TRUE(results.empty());
  Frames(1);
  if (!c.won) {
    // Five more seconds rule out a report that is merely late.
    Frames(300);
    EXPECT_TRUE(results.empty());
    return;
  }
  // In each winning case only the last drop completes the match, so exactly one report is due.
  ASSERT_EQ(results.size(), 1u);
  EXPECT_TRUE(results[0].isSuccess);
  EXPECT_NEAR(results[0].at - changedAt, 1.5, 1e-4);
}

// Two marked cups with four colours need only Red and Blue, the first two. The case with the wrong
// cups holds the right set of colours but has Blue and Red swapped, so it is lost on position
// alone. With no cup marked there is nothing left to compare, and that must count as never won and
// not as won from the start.
INSTANTIATE_TEST_SUITE_P(
    WinTargets, LevelWinTest,
    ::testing::Values(
        WinCase{"MarkedCupsTakeTheColoursInOrder", 5, BallCountType::Triple, {R, B, G}, {F, T, T, F, T},
                {{1, R}, {2, B}, {4, G}}, true},
        WinCase{"FewerThanFiveCups", 3, BallCountType::Triple, {R, B, G}, {T, T, T}, {{0, R}, {1, B}, {2, G}}, true},
        WinCase{"MoreColoursThanMarkedCups", 5, BallCountType::Quadruple, {R, B, G, Y}, {F, T, F, T, F},
                {{1, R}, {3, B}}, true},
        WinCase{"RepeatedColoursAreMatchedBySlot", 5, BallCountType::Triple, {R, R, B}, {T, F, T, T, F},
                {{0, R}, {2, R}, {3, B}}, true},
        WinCase{"TheRightColoursInTheWrongCups", 5, BallCountType::Triple, {R, B, G}, {T, T, T, F, F},
                {{0, B}, {1, R}, {2, G}}, false},
        WinCase{"NotEveryMarkedCupFilled", 5, BallCountType::Triple, {R, B, G}, {T, T, T, F, F}, {{0, R}, {1, B}}, false},
        WinCase{"AllCupsHiddenIsNeverWon", 5, BallCountType::Single, {R}, {F, F, F, F, F}, {{0, R}, {2, R}}, false}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

// Each change that leaves the cups equal to the target starts a delay of 1.5 s of its own. The
// drops come at 0, 0.5 and 1 s, so the two Red ones report at 1.5 and 2 s, although Blue has
// broken the match before either is due.
TEST_F(LevelBehaviourTest, EveryMatchingChangeReportsAndALaterMismatchCancelsNothing) {
  RecordResults();
  LevelParts level = Play(MakeRecord(BallCountType::Single, {R}, {T, F, F, F, F}));
  const double start = Now();
  DropIntoCup(*level.cups[0], Ball(R));
  Frames(30);
  DropIntoCup(*level.cups[0], Ball(R));  // still equal: another report
  Frames(30);
  DropIntoCup(*level.cups[0], Ball(B));  // breaks the match
  // Runs on to 3 s. A report caused by the Blue drop would have come at 2.5 s and so would show up
  // here.
  Frames(120);
  EXPECT_THAT(Outcomes(), ElementsAre(true, true));
  ASSERT_EQ(results.size(), 2u);
  EXPECT_NEAR(results[0].at - start, 1.5, 1e-4);
  EXPECT_NEAR(results[1].at - start, 2.0, 1e-4);
}

// Follows one shot through its whole life: launched at 0.5 s, in contact with the player, still
// out when the loss is reported, and finally back in the pool.
TEST_F(LevelBehaviourTest, AHitReportsALossTwoAndAHalfSecondsLaterAndTheBallsAreClearedAway) {
  RecordResults();
  LevelParts level = Play(MakeRecord(BallCountType::Single, {R}, {T, F, F, F, F}));
  Frames(40);  // the first shot is out
  ASSERT_EQ(Shots(level), 1u);
  // Held as a Ref and not as a pointer, so that IsAlive can still be asked after the ball has been
  // cleared away.
  Ref<BallBehaviour> shot = level.launchers[0]->LaunchedBalls()[0];
  HitPlayer(*level.player, *shot);
  const double hitAt = Now();
  EXPECT_EQ(log->Count(LogLevel::Info, "Player hit by ball"), 1);
  EXPECT_TRUE(level.ragdoll->IsRagdoll());
  // The loss is due 150 frames after the hit, so these 149 must stay silent.
  Frames(149);
  EXPECT_TRUE(results.empty());
  Frames(1);
  ASSERT_THAT(Outcomes(), ElementsAre(false));
  EXPECT_NEAR(results[0].at - hitAt, 2.5, 1e-4);

  // Clearing away ends 105 frames, or 1.75 s, after the report. The ball is still handed out after
  // 104 of them and is back one frame later.
  Frames(104);
  EXPECT_TRUE(pool().IsHandedOut(shot->GetGameObject()));
  Frames(1);
  // The level's start registered its balls with the pool: the shot waits there.
  ASSERT_TRUE(shot.IsAlive());
  EXPECT_FALSE(pool().IsHandedOut(shot->GetGameObject()));
  EXPECT_FALSE(shot->GetGameObject().ActiveSelf());
}

// The hit at 0 s and the matching drop at 0.5 s run separate delays of 2.5 and 1.5 s. The win
// overtakes the loss, and reporting it does not call off the loss already on its way.
TEST_F(LevelBehaviourTest, AWonLevelThatIsAlsoHitReportsBothInTheOrderTheyComeDue) {
  RecordResults();
  LevelParts level = Play(MakeRecord(BallCountType::Single, {R}, {T, F, F, F, F}));
  HitPlayer(*level.player, Ball(G));
  Frames(30);
  DropIntoCup(*level.cups[0], Ball(R));
  Frames(200);
  EXPECT_THAT(Outcomes(), ElementsAre(true, false)) << "the win is due at 2 s, the loss at 2.5 s";
}

TEST_F(LevelBehaviourTest, ShotsStopAtTheFirstReportWhileBallsInFlightFlyOn) {
  RecordResults();
  LevelParts level = Play(MakeRecord(BallCountType::Single, {R}, {T, F, F, F, F}));
  Frames(270);  // 4.5 s: shots at 0.5 and 3.5 are out
  HitPlayer(*level.player, Ball(G));
  Frames(150);  // the loss at 7 s; a shot left at 6.5
  ASSERT_EQ(results.size(), 1u);
  ASSERT_EQ(Shots(level), 3u);
  // The third shot, half a second in the air when the loss was reported.
  BallBehaviour& flying = *level.launchers[0]->LaunchedBalls()[2];
  const glm::vec3 velocity = BodyOf(flying).Velocity();
  // Stays well inside the 105 frames after which balls are cleared away, so the ball must still be
  // active, at the speed it had.
  Frames(30);
  EXPECT_TRUE(flying.GetGameObject().ActiveSelf());
  EXPECT_EQ(BodyOf(flying).Velocity(), velocity);
  // Ten more seconds would have held the shots due at 9.5, 12.5 and 15.5 s.
  Frames(600);
  EXPECT_EQ(Shots(level), 3u);
}

class LevelResultOrderTest : public LevelBehaviourTest {
 protected:
  // The balls are registered with the pool from the start, because the test ends by reading the
  // order in which the pool gives them back.
  LevelResultOrderTest() : LevelBehaviourTest(true) {}
};

// Subscribers are called in the order they subscribed. One probe subscribes before the level's own
// parts and one after them, and each shoots a Yellow ball: the level must clear away the first
// probe's ball and stop the hands it started, while the second probe's ball is left alone.
TEST_F(LevelResultOrderTest, TheResultReachesEarlierSubscribersFirstAndTheLaunchersInListOrder) {
  LevelBehaviour& levelObject = SpawnLevel(MakeLevelTemplate({.cups = 5, .launchers = 2, .name = "level"}));
  LevelParts level = PartsOf(levelObject);
  Ref<BallBehaviour> before;
  Ref<BallBehaviour> after;
  // Made before Initialize, as the scene controller is: it runs ahead of the level's own parts.
  LevelBehaviour::LevelCompleted.Subscribe([&](bool) {
    level.launchers[0]->ShootBall(Y);
    before = level.launchers[0]->LaunchedBalls().back();
    level.hands->StartMovement();
  });
  levelObject.Initialize(MakeRecord(BallCountType::Single, {R}, {T, F, F, F, F}));
  LevelBehaviour::LevelCompleted.Subscribe([&](bool) {
    level.launchers[1]->ShootBall(Y);
    after = level.launchers[1]->LaunchedBalls().back();
  });
  // One Red ball in each launcher before the result, so that each has a shrink to start and the
  // order of the two can be seen in the pool.
  level.launchers[0]->ShootBall(R);
  level.launchers[1]->ShootBall(R);
  GameObject* first = &level.launchers[0]->LaunchedBalls()[0]->GetGameObject();
  GameObject* second = &level.launchers[1]->LaunchedBalls()[0]->GetGameObject();

  // Raises the result directly, ahead of the first scheduled shot at 0.5 s, so the launchers hold
  // only balls shot by hand.
  levelObject.CompleteLevel(true);
  const float startX = level.rightHandTarget->LocalPosition().x;
  Tap();
  // The same 105 frames that clearing away takes after any report.
  Frames(105);
  EXPECT_EQ(level.rightHandTarget->LocalPosition().x, startX) << "the hands stopped after the earlier subscriber";
  EXPECT_FALSE(before.IsAlive() && before->GetGameObject().ActiveSelf()) << "the launchers shrank its ball";
  ASSERT_TRUE(after.IsAlive());
  EXPECT_EQ(after->GetTransform().LocalScale(), glm::vec3(1.0f)) << "the later subscriber came after the launchers";

  // Recycled in the order the launchers started their shrinks; the pool hands out the latest first.
  EXPECT_EQ(&Ball(R).GetGameObject(), second);
  EXPECT_EQ(&Ball(R).GetGameObject(), first);
}

class LevelDisposeTest : public LevelBehaviourTest {
 protected:
  LevelDisposeTest() : LevelBehaviourTest(true) {}
};

// Separates what Dispose does at once from what waits for the end of the frame. Board balls,
// launcher lists and subscriptions are gone when the call returns; the level object itself goes
// with the next frame.
TEST_F(LevelDisposeTest, DisposeReturnsTheBoardBallsStopsEveryListenerAndDestroysTheLevel) {
  RecordResults();
  LevelParts level = Play(MakeRecord(BallCountType::Triple, {R, G, B}, {T, T, T, F, F}));
  Frames(40);
  ASSERT_EQ(Shots(level), 1u);
  Ref<BallBehaviour> shot = level.launchers[0]->LaunchedBalls()[0];
  const auto boardBalls = Balls(BoardOf(*level.level)->Balls());

  level.level->Dispose();
  for (BallBehaviour* ball : boardBalls) EXPECT_FALSE(pool().IsHandedOut(ball->GetGameObject()));
  EXPECT_TRUE(level.launchers[0]->LaunchedBalls().empty());
  EXPECT_EQ(LevelBehaviour::LevelCompleted.SubscriberCount(), 1) << "only this test's recorder is left";
  EXPECT_EQ(CupController::CupColorsChanged.SubscriberCount(), 0);
  EXPECT_EQ(PlayerBehaviour::PlayerDied.SubscriberCount(), 0);
  // Until the end of the frame the cups still exist, but nobody listens to them.
  DropIntoCup(*level.cups[0], Ball(Y));
  // Would read Yellow if the controller were still subscribed to the cup.
  EXPECT_EQ(level.cupController->CupColors()[0], BallColor::None);
  // Disposing again while the level waits to be destroyed must be harmless and log no error.
  level.level->Dispose();
  EXPECT_TRUE(log->Messages(LogLevel::Error).empty());

  Frames(1);
  EXPECT_FALSE(level.level.IsAlive());
  EXPECT_FALSE(shot.IsAlive()) << "a launched ball still under its launcher goes with the level";
  // These plain pointers are still good, because the board balls went back to the pool and were
  // not destroyed with the level.
  for (BallBehaviour* ball : boardBalls) {
    EXPECT_FALSE(ball->GetGameObject().ActiveSelf());
    EXPECT_FALSE(ball->GetGameObject().IsDestroyRequested()) << "back in the pool, not destroyed";
  }
  // A launch schedule or delayed report still running here would act on a level that no longer
  // exists.
  EXPECT_EQ(world->Routines().RunningCount(), 0u);
  Frames(600);
  EXPECT_TRUE(results.empty());
}

// Initialize without an argument is a quiet start that does nothing and logs nothing. A null
// record passed in is different: LevelContentTest expects an error for it.
TEST_F(LevelBehaviourTest, ALevelStartedWithoutARecordStandsIdleUntilDisposed) {
  LevelBehaviour& levelObject = SpawnLevel(MakeLevelTemplate());
  LevelParts level = PartsOf(levelObject);
  levelObject.Initialize();
  Frames(600);
  EXPECT_EQ(BoardOf(levelObject), nullptr);
  EXPECT_EQ(Shots(level), 0u);
  EXPECT_EQ(LevelBehaviour::LevelCompleted.SubscriberCount(), 0);
  levelObject.Dispose();
  Frames(1);
  EXPECT_FALSE(level.level.IsAlive());
  EXPECT_TRUE(log->Messages().empty());
}

class LateLevelReportTest : public LevelBehaviourTest, public ::testing::WithParamInterface<int> {};

// A report that comes due after its level was disposed, also in the very frame whose end destroys
// the level, does nothing.
TEST_P(LateLevelReportTest, AReportDueAfterDisposeDoesNothing) {
  RecordResults();
  LevelParts level = Play(MakeRecord(BallCountType::Single, {R}, {T, F, F, F, F}));
  HitPlayer(*level.player, Ball(G));
  Frames(GetParam());
  level.level->Dispose();
  Frames(200);
  EXPECT_TRUE(results.empty());
  EXPECT_TRUE(log->Messages(LogLevel::Error).empty());
}

// The number is the frames from the hit to Dispose. The loss is due at frame 150, so 60 leaves it
// far off and 149 disposes the level just before the frame that would report it.
INSTANTIATE_TEST_SUITE_P(LevelDisposedAt, LateLevelReportTest, ::testing::Values(60, 149),
                         [](const auto& paramInfo) { return "Frame" + std::to_string(paramInfo.param); });

// One level that must refuse to start, together with the text it must log.
struct BadContentCase {
  const char* name;
  LevelShape shape;
  // A function, because the case values are made before the fixture exists; the record is then
  // built only when its test runs.
  std::function<LevelDataPtr()> record;
  // Damages this test's own content before the level is made from it. Null leaves the content
  // whole, for cases where the record or the shape is at fault.
  std::function<void(LevelContent&)> spoil;
  std::string error;
};

class LevelContentTest : public LevelBehaviourTest, public ::testing::WithParamInterface<BadContentCase> {};

// The content is spoiled before Play, so the level meets it already broken. A refusal must leave
// nothing half done: no board, no balls, cups and ropes as authored, and neither time nor a hit
// may bring a shot or a result later.
TEST_P(LevelContentTest, ALevelThatCannotStartSaysWhyAndStaysIdle) {
  const BadContentCase& c = GetParam();
  if (c.spoil) c.spoil(content);
  RecordResults();
  LevelParts level = Play(c.record(), c.shape);
  // Exactly one error is allowed, so a level with two faults has to join them in one message.
  EXPECT_THAT(log->Messages(LogLevel::Error), ElementsAre(c.error));

  Frames(1);
  EXPECT_EQ(BoardOf(*level.level), nullptr);
  EXPECT_EQ(scene().FindObjectOfType<BallBehaviour>(), nullptr);
  for (const auto& cup : level.cups) {
    EXPECT_TRUE(cup->GetGameObject().ActiveSelf()) << "cups are left as authored";
    // A disabled trigger cannot take a ball, so a level that refused to start cannot be won
    // through its cups.
    EXPECT_FALSE(TriggerOf(*cup).Enabled());
  }
  EXPECT_FLOAT_EQ(level.leftRope->RestLength(), 12.0f);
  // The refused level made no balls, so one is put together by hand to hit the player with.
  GameObject& stray = Make("stray ball");
  stray.AddComponent<BallBehaviour>();
  HitPlayer(*level.player, *stray.AddComponent<engine::Collider>());
  Frames(600);
  EXPECT_EQ(Shots(level), 0u);
  EXPECT_TRUE(results.empty());

  level.level->Dispose();
  Frames(1);
  EXPECT_FALSE(level.level.IsAlive());
}

// Rebuilds the catalogue from content.balls, which stays whole, and leaves out one colour.
void WithoutColour(LevelContent& content, BallColor missing) {
  content.ballFactory->BallColorPairs.Clear();
  for (const auto& [color, ballTemplate] : content.balls)
    if (color != missing) content.ballFactory->BallColorPairs.Set(color, ballTemplate);
}

const LevelShape kFiveCups{};

// AMarkedCupBeyondTheRow has four entries for three cups, and the error names the true at index 3,
// not the length. AColourWithoutABall lists Red twice but expects it named once. In
// ATutorialColourWithoutABall the board needs only Red; Yellow is missed because the tutorial
// shoots it. AnEmptyBallCatalogue has two faults, joined by a semicolon.
INSTANTIATE_TEST_SUITE_P(
    BadLevelContent, LevelContentTest,
    ::testing::Values(
        BadContentCase{"NoRecord", kFiveCups, [] { return LevelDataPtr(); }, nullptr,
                       "Level 'level' cannot start: it was given no level data."},
        BadContentCase{"TooFewCupIndices", kFiveCups,
                       [] { return MakeRecord(BallCountType::Triple, {R, G, B}, {T, T}); }, nullptr,
                       "Level 'level' cannot start: CupIndices has 2 entries for 5 cups."},
        BadContentCase{"AMarkedCupBeyondTheRow", {.cups = 3, .launchers = 1, .name = "level"},
                       [] { return MakeRecord(BallCountType::Single, {R}, {F, F, F, T}); }, nullptr,
                       "Level 'level' cannot start: CupIndices[3] is true but the level has 3 cups."},
        BadContentCase{"MoreMarkedCupsThanColours", kFiveCups,
                       [] { return MakeRecord(BallCountType::Single, {R}, {T, T, F, F, F}); }, nullptr,
                       "Level 'level' cannot start: 2 cups are marked but BallColors has only 1 colours."},
        BadContentCase{"NoneOnTheBoard", kFiveCups,
                       [] { return MakeRecord(BallCountType::Single, {BallColor::None}, {T, F, F, F, F}); }, nullptr,
                       "Level 'level' cannot start: BallColors[0] is None, which is never a ball."},
        BadContentCase{"ACountTypeWithoutAValue", kFiveCups,
                       [] { return MakeRecord(static_cast<BallCountType>(2), {R}, {T, F, F, F, F}); }, nullptr,
                       "Level 'level' cannot start: BallCountType 2 is not one of Single, Triple, Quadruple, "
                       "Quintuple."},
        BadContentCase{"ACountTypeWithoutABoard", kFiveCups,
                       [] { return MakeRecord(BallCountType::Quadruple, {R}, {T, F, F, F, F}); },
                       [](LevelContent& c) {
                         // An empty template means that the factory has no board of this size. The
                         // other boards stay, so only a Quadruple record is refused.
                         engine::SetField(*c.boardFactory, "_x4BallBoard", engine::Template<BallBoardBehaviour>());
                       },
                       "Level 'level' cannot start: there is no ball board for BallCountType Quadruple."},
        BadContentCase{"MoreBallsThanTheBoardHasSlots", kFiveCups,
                       [] { return MakeRecord(BallCountType::Single, {R, G}, {T, F, F, F, F}); }, nullptr,
                       "Level 'level' cannot start: BallColors has 2 entries but the board has 1 slots."},
        BadContentCase{"AColourWithoutABall", kFiveCups,
                       [] { return MakeRecord(BallCountType::Triple, {G, R, R}, {T, F, F, F, F}); },
                       [](LevelContent& c) { WithoutColour(c, R); },
                       "Level 'level' cannot start: the ball catalogue has no ball for Red."},
        BadContentCase{"ATutorialColourWithoutABall", kFiveCups,
                       [] { return LevelDataPtr(MakeTutorialRecord(BallCountType::Single, {R}, {T, F, F, F, F})); },
                       [](LevelContent& c) { WithoutColour(c, Y); },
                       "Level 'level' cannot start: the ball catalogue has no ball for Yellow."},
        BadContentCase{"AnEmptyBallCatalogue", kFiveCups,
                       [] { return MakeRecord(BallCountType::Single, {R}, {T, F, F, F, F}); },
                       [](LevelContent& c) { c.ballFactory->BallColorPairs.Clear(); },
                       "Level 'level' cannot start: the ball catalogue is empty, so no random ball can be shot; the "
                       "ball catalogue has no ball for Red."},
        BadContentCase{"NoLaunchers", {.cups = 5, .launchers = 0, .name = "level"},
                       [] { return MakeRecord(BallCountType::Single, {R}, {T, F, F, F, F}); }, nullptr,
                       "Level 'level' cannot start: it has no ball launchers."}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

TEST_F(LevelBehaviourTest, ASecondInitializeIsRefused) {
  LevelParts level = Play(MakeRecord(BallCountType::Single, {R}, {T, F, F, F, F}));
  BallBoardBehaviour* board = BoardOf(*level.level);
  // This record differs from the first in board size and marked cups. Had any of it been applied,
  // there would be a second board or cup 1 would be showing.
  level.level->Initialize(MakeRecord(BallCountType::Triple, {R, G, B}, {T, T, T, F, F}));
  EXPECT_THAT(log->Messages(LogLevel::Error), ElementsAre("Level 'level' cannot start: it is already playing."));
  EXPECT_EQ(level.boardParent->Children().size(), 1u);
  EXPECT_EQ(BoardOf(*level.level), board);
  EXPECT_FALSE(level.cups[1]->GetGameObject().ActiveSelf());
}

class PooledLevelsTest : public LevelBehaviourTest {
 protected:
  PooledLevelsTest() : LevelBehaviourTest(true) {}
};

// Follows single balls by address through two levels, to show that a ball comes back from the pool
// fit for use whatever the last level did to it.
TEST_F(PooledLevelsTest, TheNextLevelReusesTheBallsOfTheLastAndCanPlayThem) {
  // Level one: a board, two shots (the first switched off by the second in a cup), a win.
  LevelParts one = Play(MakeRecord(BallCountType::Triple, {R, G, B}, {T, T, T, F, F}));
  one.launchers[0]->ShootBall(Y);
  one.launchers[0]->ShootBall(Y);
  DropIntoCup(*one.cups[0], *one.launchers[0]->LaunchedBalls()[0]);
  DropIntoCup(*one.cups[0], *one.launchers[0]->LaunchedBalls()[1]);
  // Gathered while the lists are still filled, since Dispose empties them. The five addresses are
  // three board balls and two Yellow shots.
  std::set<GameObject*> earlier;
  for (BallBehaviour* ball : Balls(BoardOf(*one.level)->Balls())) earlier.insert(&ball->GetGameObject());
  for (BallBehaviour* ball : Balls(one.launchers[0]->LaunchedBalls())) earlier.insert(&ball->GetGameObject());
  one.level->CompleteLevel(true);
  Frames(105);
  one.level->Dispose();
  Frames(1);
  for (GameObject* ball : earlier) EXPECT_FALSE(pool().IsHandedOut(*ball)) << "every ball of level one is back";

  // Level two takes them back out of the pool.
  LevelParts two = Play(MakeRecord(BallCountType::Triple, {R, Y, B}, {T, T, T, F, F}));
  // Level two needs Red, Yellow and Blue for its board and then shoots Yellow and Green. That uses
  // exactly the five balls level one gave back, so one ball too few in the pool would show as a
  // new address.
  for (BallBehaviour* ball : Balls(BoardOf(*two.level)->Balls())) {
    EXPECT_TRUE(earlier.count(&ball->GetGameObject())) << "reused, not made anew";
    EXPECT_EQ(ball->GetTransform().LocalScale(), glm::vec3(1.0f));
  }
  // Counted once the board is filled, so any growth from here on comes from the two shots.
  const std::size_t made = BallBehaviour::All().size();
  two.launchers[0]->ShootBall(Y);  // the ball a cup switched off and the shrink left at zero
  two.launchers[0]->ShootBall(G);  // the frozen board ball
  for (BallBehaviour* ball : Balls(two.launchers[0]->LaunchedBalls())) {
    SCOPED_TRACE(ball->GetGameObject().Name());
    EXPECT_TRUE(earlier.count(&ball->GetGameObject()));
    EXPECT_TRUE(ball->GetGameObject().ActiveInHierarchy());
    EXPECT_TRUE(ColliderOf(*ball).Enabled());
    EXPECT_FALSE(BodyOf(*ball).IsKinematic());
    EXPECT_EQ(ball->GetTransform().LocalScale(), glm::vec3(1.0f));
    // A shot adds its speed to what the ball already has, so exactly 5 along the spawn point also
    // shows that no speed from level one was left over.
    EXPECT_NEAR(glm::length(BodyOf(*ball).Velocity() - 5.0f * two.spawnPoints[0]->Forward()), 0.0f, 1e-5f);
  }
  EXPECT_EQ(BallBehaviour::All().size(), made) << "no shot of level two built a ball";

  // And a reused ball still counts in a cup.
  DropIntoCup(*two.cups[2], *two.launchers[0]->LaunchedBalls()[0]);
  EXPECT_EQ(two.cupController->CupColors()[2], Y);
}

}  // namespace
