/*
 * Checks how the ball and board factories turn a colour or a count type into a live instance, and
 * what they give when an entry is absent, empty or unusable. The tests change the factories' own
 * entries through the fixture, ask for a ball or a board, then compare the result with the log and
 * the scene. A failed request gives null together with an error. One fixture leaves the ball
 * templates unregistered, so a disposed ball is destroyed at the end of the frame; the last
 * fixture registers them, so the same instance comes back from the pool.
 */
#include <map>
#include <set>
#include <string>

#include "level/asset_controller.h"
#include "level/ball_board_factory.h"
#include "level/ball_factory.h"
#include "level_test.h"
#include "platform/core/authoring.h"
#include "util/list_extensions.h"

using engine::GameObject;
using engine::LogLevel;
using ::testing::ElementsAre;

namespace {

constexpr const char* kMissingBall = "Cannot find ball at BALL FACTORY DICTIONARY";

class CatalogueTest : public LevelTest {
 protected:
  BallFactory& balls() { return *content.ballFactory; }
  BallBoardFactory& boards() { return *content.boardFactory; }
};

TEST_F(CatalogueTest, SingletonAccessFindsTheInstalledCatalogues) {
  EXPECT_EQ(&BallFactory::Instance(), content.ballFactory.Get());
  EXPECT_EQ(&BallBoardFactory::Instance(), content.boardFactory.Get());
  EXPECT_EQ(&AssetController::Instance(), content.assets.Get());
}

TEST_F(CatalogueTest, GetBallsOfAnEmptyListSpawnsNothing) {
  // Compared with a count taken beforehand rather than with zero, so objects that the fixture
  // itself puts into the scene do not matter.
  const std::size_t objects = scene().ObjectCount();
  EXPECT_TRUE(balls().GetBalls({}).empty());
  EXPECT_EQ(scene().ObjectCount(), objects);
}

TEST_F(CatalogueTest, GetBallsGivesOneDistinctInstancePerColourInOrder) {
  const auto list = Balls(balls().GetBalls({BallColor::Red, BallColor::Red, BallColor::Blue}));
  ASSERT_EQ(list.size(), 3u);
  // The set merges equal pointers: if both Red requests returned one shared instance, its size
  // would be 2 instead of 3.
  EXPECT_EQ(std::set<BallBehaviour*>(list.begin(), list.end()).size(), 3u);
  std::vector<std::string> names;
  for (BallBehaviour* ball : list) {
    ASSERT_NE(ball, nullptr);
    names.push_back(ball->GetGameObject().Name());
    EXPECT_TRUE(ball->GetGameObject().ActiveInHierarchy());
    EXPECT_EQ(ball->GetTransform().Position(), glm::vec3(0.0f));
    EXPECT_EQ(ball->GetTransform().Parent(), nullptr);
  }
  EXPECT_THAT(names, ElementsAre("ball Red", "ball Red", "ball Blue"));
}

TEST_F(CatalogueTest, AMissingColourIsLoggedOnceAndLeavesAnEmptyEntry) {
  balls().BallColorPairs.Clear();
  balls().BallColorPairs.Set(BallColor::Blue, content.balls[BallColor::Blue]);

  EXPECT_EQ(balls().GetBall(BallColor::Red), nullptr);
  // The log is never cleared here, so the counts add up: 1 after this single request, 2 after the
  // list below, which asks for Red once more.
  EXPECT_EQ(log->Count(LogLevel::Error, kMissingBall), 1);

  const auto list = Balls(balls().GetBalls({BallColor::Blue, BallColor::Red}));
  // The failed colour keeps its place as a null entry, so index k of the result still belongs to
  // colour k of the request.
  ASSERT_EQ(list.size(), 2u);
  EXPECT_NE(list[0], nullptr);
  EXPECT_EQ(list[1], nullptr);
  EXPECT_EQ(log->Count(LogLevel::Error, kMissingBall), 2);
}

TEST_F(CatalogueTest, ASingleEntryIsAlwaysTheRandomDraw) {
  balls().BallColorPairs.Clear();
  balls().BallColorPairs.Set(BallColor::Green, content.balls[BallColor::Green]);
  for (int i = 0; i < 20; ++i) {
    BallBehaviour* ball = balls().GetRandomBall();
    ASSERT_NE(ball, nullptr);
    EXPECT_EQ(ball->GetGameObject().Name(), "ball Green");
    EXPECT_EQ(ball->BallColor, BallColor::Green);
  }
}

// The draw is over entries, not over distinct templates. Red and Orange both point at the Red
// template, so two of the three entries produce "ball Red" and the expected share is 2/3; a draw
// over distinct templates would give 1/2.
TEST_F(CatalogueTest, EachEntryCountsOnceSoASharedTemplateIsDrawnTwiceAsOften) {
  // A fixed seed keeps the sequence of draws, and so the measured share, the same on every run.
  ListExtensionHandler::Seed(20240611u);
  balls().BallColorPairs.Clear();
  balls().BallColorPairs.Set(BallColor::Red, content.balls[BallColor::Red]);
  balls().BallColorPairs.Set(BallColor::Orange, content.balls[BallColor::Red]);
  balls().BallColorPairs.Set(BallColor::Blue, content.balls[BallColor::Blue]);
  constexpr int kDraws = 3000;
  int shared = 0;
  for (int i = 0; i < kDraws; ++i) {
    BallBehaviour* ball = balls().GetRandomBall();
    ASSERT_NE(ball, nullptr);
    // The name has to be read before Dispose, which gives the instance up.
    if (ball->GetGameObject().Name() == "ball Red") ++shared;
    ball->Dispose();
  }
  // A tolerance of 0.03 over 3000 draws accepts about 1910 to 2090 hits. The standard deviation is
  // near 0.0086, so this is roughly 3.5 of them, yet still far from the 0.5 that a draw over
  // distinct templates would give.
  EXPECT_NEAR(static_cast<double>(shared) / kDraws, 2.0 / 3.0, 0.03);
}

TEST_F(CatalogueTest, EmptyOrBrokenEntriesGiveNoBallAndLeaveNothingBehind) {
  balls().BallColorPairs.Clear();
  EXPECT_EQ(balls().GetRandomBall(), nullptr);
  EXPECT_TRUE(log->Contains(LogLevel::Error, "Cannot draw a random ball: BALL FACTORY DICTIONARY is empty."));

  // The key exists but its template is empty, which has to be reported differently from a missing
  // key.
  balls().BallColorPairs.Set(BallColor::Red, engine::Template<BallBehaviour>());
  EXPECT_EQ(balls().GetBall(BallColor::Red), nullptr);
  EXPECT_TRUE(log->Contains(LogLevel::Error, "Cannot spawn a ball: an entry of BALL FACTORY DICTIONARY has no template."));

  // A template whose root is no ball: the stray instance is not left in the scene.
  auto notABall = engine::Template<BallBehaviour>(engine::MakeTemplate("crate", [](engine::Scene& s) -> engine::GameObject& {
    return s.CreateObject("crate");
  }));
  balls().BallColorPairs.Set(BallColor::Red, notABall);
  EXPECT_EQ(balls().GetBall(BallColor::Red), nullptr);
  EXPECT_TRUE(log->Contains(LogLevel::Error, "Ball template 'crate' has no BallBehaviour on its root."));
  // Destruction takes effect at the end of a frame, so the scene is searched only after one has
  // run.
  Frames(1);
  EXPECT_EQ(scene().FindActiveObject("crate"), nullptr);
}

// The slot count serves twice: as the expected SlotCount and as the suffix of the board's name, so
// 4 stands for "board x4".
struct BoardCase {
  const char* name;
  BallCountType type;
  int slots;
};

class BoardCountTest : public CatalogueTest, public ::testing::WithParamInterface<BoardCase> {};

TEST_P(BoardCountTest, EachCountTypeHasItsOwnBoard) {
  GameObject& parent = Make("parent");
  BallBoardBehaviour* board = boards().GetBoard(GetParam().type, &parent.GetTransform());
  ASSERT_NE(board, nullptr);
  EXPECT_EQ(board->GetGameObject().Name(), "board x" + std::to_string(GetParam().slots));
  EXPECT_EQ(board->SlotCount(), GetParam().slots);
}

INSTANTIATE_TEST_SUITE_P(BoardTypes, BoardCountTest,
                         ::testing::Values(BoardCase{"Single", BallCountType::Single, 1},
                                           BoardCase{"Triple", BallCountType::Triple, 3},
                                           BoardCase{"Quadruple", BallCountType::Quadruple, 4},
                                           BoardCase{"Quintuple", BallCountType::Quintuple, 5}),
                         [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

struct ParentCase {
  const char* name;
  glm::vec3 position;
  glm::quat rotation;
  glm::vec3 scale;
};

class BoardParentTest : public CatalogueTest, public ::testing::WithParamInterface<ParentCase> {};

// The board must take over its parent's whole pose, so its own local values have to be the
// identity. Had it kept its world pose while being attached, the "Moved" case would show a local
// position of (-3, 2, -7.5).
TEST_P(BoardParentTest, TheBoardSitsExactlyOnItsParent) {
  GameObject& parent = Make("parent");
  parent.GetTransform().SetLocalPosition(GetParam().position);
  parent.GetTransform().SetLocalRotation(GetParam().rotation);
  parent.GetTransform().SetLocalScale(GetParam().scale);
  BallBoardBehaviour* board = boards().GetBoard(BallCountType::Triple, &parent.GetTransform());
  ASSERT_NE(board, nullptr);
  const engine::Transform& t = board->GetTransform();
  EXPECT_EQ(t.Parent(), &parent.GetTransform());
  EXPECT_TRUE(board->GetGameObject().ActiveInHierarchy());
  EXPECT_EQ(t.LocalPosition(), glm::vec3(0.0f));
  // The quaternion constructor takes w first, so (1, 0, 0, 0) is no rotation.
  EXPECT_EQ(t.LocalRotation(), glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
  EXPECT_EQ(t.LocalScale(), glm::vec3(1.0f));
  // World positions are computed through the parent chain, hence a tolerance here, while the local
  // values above are compared exactly.
  EXPECT_NEAR(glm::length(t.Position() - parent.GetTransform().Position()), 0.0f, 1e-5f);
}

INSTANTIATE_TEST_SUITE_P(
    BoardParents, BoardParentTest,
    ::testing::Values(
        ParentCase{"AtTheOrigin", glm::vec3(0.0f), glm::quat(1, 0, 0, 0), glm::vec3(1.0f)},
        ParentCase{"Moved", {3.0f, -2.0f, 7.5f}, glm::quat(1, 0, 0, 0), glm::vec3(1.0f)},
        ParentCase{"Turned", glm::vec3(0.0f), glm::angleAxis(1.1f, glm::normalize(glm::vec3(1, 2, 0))), glm::vec3(1.0f)},
        ParentCase{"Scaled", glm::vec3(0.0f), glm::quat(1, 0, 0, 0), {2.0f, 0.5f, 3.0f}},
        ParentCase{"MovedTurnedAndScaled", {-4.0f, 1.0f, 2.0f}, glm::angleAxis(-0.7f, glm::vec3(0, 1, 0)),
                   glm::vec3(0.25f)}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

TEST_F(CatalogueTest, ACountTypeWithoutABoardGivesNone) {
  GameObject& parent = Make("parent");
  // 2 is not a named count type, so the message can only show the number; the emptied Quadruple
  // entry below is reported by its name.
  EXPECT_EQ(boards().GetBoard(static_cast<BallCountType>(2), &parent.GetTransform()), nullptr);
  EXPECT_TRUE(log->Contains(LogLevel::Error, "There is no ball board for BallCountType 2."));

  engine::SetField(boards(), "_x4BallBoard", engine::Template<BallBoardBehaviour>());
  EXPECT_FALSE(boards().HasBoard(BallCountType::Quadruple));
  EXPECT_EQ(boards().GetBoard(BallCountType::Quadruple, &parent.GetTransform()), nullptr);
  EXPECT_TRUE(log->Contains(LogLevel::Error, "There is no ball board for BallCountType Quadruple."));
  EXPECT_TRUE(parent.GetTransform().Children().empty());
}

TEST_F(CatalogueTest, WithoutRegistrationEverySpawnIsNewAndEveryRecycleDestroys) {
  BallBehaviour* first = balls().GetBall(BallColor::Red);
  // A Ref can still be asked whether its object is alive after destruction, which a plain pointer
  // could not. It is taken before Dispose because the ball is not to be used afterwards.
  engine::Ref<engine::GameObject> firstObject(first->GetGameObject());
  first->Dispose();
  Frames(1);
  EXPECT_FALSE(firstObject.IsAlive());
  EXPECT_EQ(pool().WaitingCount(*content.balls[BallColor::Red].Get()), 0);
  BallBehaviour* second = balls().GetBall(BallColor::Red);
  ASSERT_NE(second, nullptr);
  EXPECT_TRUE(second->GetGameObject().ActiveInHierarchy());
}

class RegisteredCatalogueTest : public LevelTest {
 protected:
  // True registers the ball templates with the pool, so Dispose keeps an instance for reuse
  // instead of destroying it.
  RegisteredCatalogueTest() : LevelTest(true) {}
};

TEST_F(RegisteredCatalogueTest, ARecycledBallIsHandedOutAgainActiveAtTheOrigin) {
  GameObject& elsewhere = Make("elsewhere");
  elsewhere.GetTransform().SetLocalPosition({5.0f, 5.0f, 5.0f});
  BallBehaviour* ball = content.ballFactory->GetBall(BallColor::Yellow);
  engine::GameObject* instance = &ball->GetGameObject();
  // The ball is given back under a foreign parent, at world position (6, 5, 5). The next request
  // must undo both the parent and the offset.
  ball->GetTransform().SetParent(&elsewhere.GetTransform(), false);
  ball->GetTransform().SetLocalPosition({1.0f, 0.0f, 0.0f});
  ball->Dispose();
  // No frame has run yet, so the ball is switched off within Dispose itself.
  EXPECT_FALSE(instance->ActiveSelf());

  BallBehaviour* again = content.ballFactory->GetBall(BallColor::Yellow);
  EXPECT_EQ(&again->GetGameObject(), instance);
  EXPECT_TRUE(instance->ActiveInHierarchy());
  EXPECT_EQ(again->GetTransform().Parent(), nullptr);
  EXPECT_EQ(again->GetTransform().Position(), glm::vec3(0.0f));
}

}  // namespace
