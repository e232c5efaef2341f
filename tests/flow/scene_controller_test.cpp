/*
 * Plays whole game sequences by raising the static events that levels and UI raise in the game,
 * then checks the level in play, the stored progress, the log and the analytics. FlowTest builds
 * small named levels, records, panels and a recorder, and MakeController hands them to the kind of
 * controller under test. A full round is StartGame, a level's completion, the game-over button and
 * the cover: completion is reported, the button moves progress, and the next level comes at the
 * cover. The standalone controller spawns its level at once, the minigame controller a little
 * later. Progress is static, so tests set it before starting.
 */
#include <climits>
#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "flow/game_controller.h"
#include "flow/minigame_scene_controller.h"
#include "flow/standalone_scene_controller.h"
#include "platform/core/authoring.h"
#include "progress/player_data.h"
#include "support/engine_fixture.h"
#include "support/level_fixture.h"
#include "ui/game_over_panel.h"
#include "platform/ui/ui_widgets.h"
#include "ui/in_game_panel.h"
#include "ui/ui.h"
#include "ui/ui_controller.h"

using engine::LogLevel;
using engine::ProgressionEvent;
using engine::ProgressionStatus;
using ::testing::ElementsAre;

namespace {

// Content for the sequencing tests: small levels told apart by name, a game-over panel the
// switcher can open, and a recorder for the analytics.
class FlowTest : public EngineFixture {
 protected:
  // Everything a controller reaches for during a start or a game over is put in place here, before
  // any controller exists. The panels and the cover start inactive, so that a test can tell when
  // the flow opens or lifts them.
  FlowTest() {
    auto recorder = std::make_unique<engine::AnalyticsRecorder>();
    // The plain pointer is taken before ownership moves to the world; it stays usable as long as
    // the world keeps this recorder.
    analytics = recorder.get();
    world->SetAnalytics(std::move(recorder));
    content = InstallLevelContent();
    engine::GameObject& panelObject = Make("GameOverPanel");
    panelObject.SetActive(false);
    UIController::Instance().PanelLists.Set(ContentTypes::GameOverPanel,
                                            engine::Ref<BaseContent>(panelObject.AddComponent<GameOverPanel>()));
    engine::GameObject& cover = Make("Crossfade");
    cover.SetActive(false);
    UIController::Instance().CrossfadeImage = cover.AddComponent<engine::Image>();
    // The UI controller opens the in-game panel on its first frame.
    engine::GameObject& inGame = Make("InGamePanel");
    inGame.SetActive(false);
    UIController::Instance().PanelLists.Set(ContentTypes::InGamePanel,
                                            engine::Ref<BaseContent>(inGame.AddComponent<Panels::InGamePanel>()));
    tutorial = MakeLevelTemplate({.cups = 3, .launchers = 1, .name = "tutorial"});
    // The names are the only difference between these levels, and CurrentName reads them to tell
    // which entry was picked.
    for (int i = 0; i < 3; ++i) regular.push_back(MakeLevelTemplate({.cups = 3, .launchers = 1, .name = "level" + std::to_string(i)}));
    // The helper's result is held by a more general pointer type. The cast shares ownership and
    // gives null if the record were not a tutorial one.
    tutorialRecord = std::dynamic_pointer_cast<const TutorialLevelData>(
        MakeTutorialRecord(BallCountType::Triple, {BallColor::Blue, BallColor::Green, BallColor::Orange}, {true, true, true}));
    // One record for each regular template, so that the same index fits both lists.
    for (int i = 0; i < 3; ++i)
      records.push_back(MakeRecord(BallCountType::Single, {BallColor::Red}, {false, true, false}));
  }

  // Lists are filled before Initialize, so the controller never initialises without them. Without
  // a tutorial both tutorial lists stay empty. Passing false for `initialize` leaves that step to
  // a GameController, which the last tests need.
  template <class Controller>
  Controller& MakeController(bool withTutorial = true, bool initialize = true) {
    auto* c = Make("SceneController").AddComponent<Controller>();
    if (withTutorial) {
      c->TutorialLevels = {tutorial};
      c->TutorialLevelDatas = {tutorialRecord};
    }
    c->Levels = regular;
    c->LevelDatas = records;
    if (initialize) c->Initialize();
    return *c;
  }

  // Names the level in play, or "none", so a failed start shows up as a readable mismatch and not
  // as a null access.
  std::string CurrentName(const BaseSceneController& c) const {
    LevelBehaviour* level = c.GetCurrentLevel();
    return level ? level->GetGameObject().Name() : "none";
  }
  // The game-over panel's button, as its sequence ends.
  void PressGameOver(bool success) { GameOverPanel::GameOverAnimationsEnded.Raise(success); }
  // The UI's cover reaching full opacity.
  void CoverScreen() { UIController::CrossFadeInitiated.Raise(); }

  // Not owned; the world owns the recorder.
  engine::AnalyticsRecorder* analytics = nullptr;
  LevelContent content;
  engine::Template<LevelBehaviour> tutorial;
  std::vector<engine::Template<LevelBehaviour>> regular;
  TutorialLevelDataPtr tutorialRecord;
  std::vector<LevelDataPtr> records;
};

TEST_F(FlowTest, StartGameSpawnsAtTheOriginReportsAndRaisesLevelPrepared) {
  auto& c = MakeController<StandaloneSceneController>();
  int prepared = 0;
  // Subscribed before the start, because the event is raised within StartGame and would be missed
  // afterwards.
  BaseSceneController::LevelPrepared.Subscribe([&] { ++prepared; });
  c.StartGame();

  LevelBehaviour* level = c.GetCurrentLevel();
  ASSERT_NE(level, nullptr);
  EXPECT_EQ(CurrentName(c), "tutorial");
  EXPECT_EQ(level->GetTransform().Parent(), nullptr);
  EXPECT_EQ(level->GetTransform().LocalPosition(), glm::vec3(0.0f));
  EXPECT_EQ(level->GetTransform().LocalScale(), glm::vec3(1.0f));
  EXPECT_EQ(prepared, 1);
  // The exact list also shows that a start logs nothing else at this level.
  EXPECT_THAT(log->Messages(LogLevel::Info),
              ElementsAre("Start game sequence. SceneController type: StandaloneSceneController", "Level1"));
  // A start carries no score. Completions do: 1 for a win and -1 for a loss.
  EXPECT_THAT(analytics->Events(), ElementsAre(ProgressionEvent{ProgressionStatus::Start, "Level1", std::nullopt}));
}

// One long run over four hand-overs: tutorial lost, tutorial won, level won, level lost. Each
// follows the order of the game, which is completion, then button, then cover.
TEST_F(FlowTest, TutorialIsPlayedUntilWonThenRegularLevelsFollowTheStoredLevel) {
  auto& c = MakeController<StandaloneSceneController>();
  c.StartGame();
  EXPECT_EQ(CurrentName(c), "tutorial");

  // A lost tutorial is played again.
  LevelBehaviour::LevelCompleted.Raise(false);
  PressGameOver(false);
  // The new level is only there after this call. The button alone changes progress and arranges
  // the start.
  CoverScreen();
  EXPECT_EQ(CurrentName(c), "tutorial");
  EXPECT_FALSE(PlayerData::IsTutorialCompleted());

  // Won: the flag is set and the level stays at 1, so entry 0 comes next.
  LevelBehaviour::LevelCompleted.Raise(true);
  PressGameOver(true);
  EXPECT_TRUE(PlayerData::IsTutorialCompleted());
  // The tutorial's win does not count as a level, so regular play begins at the first entry and
  // skips none.
  EXPECT_EQ(PlayerData::PlayerLevel(), 1);
  EXPECT_TRUE(log->Contains(LogLevel::Info, "Tutorial level completed succesfully"));
  CoverScreen();
  EXPECT_EQ(CurrentName(c), "level0");

  // A regular win raises the stored level by one.
  LevelBehaviour::LevelCompleted.Raise(true);
  PressGameOver(true);
  EXPECT_EQ(PlayerData::PlayerLevel(), 2);
  EXPECT_TRUE(log->Contains(LogLevel::Info, "Player Level increased. New level : 2"));
  CoverScreen();
  EXPECT_EQ(CurrentName(c), "level1");

  // A regular loss changes nothing.
  LevelBehaviour::LevelCompleted.Raise(false);
  PressGameOver(false);
  CoverScreen();
  EXPECT_EQ(PlayerData::PlayerLevel(), 2);
  EXPECT_EQ(CurrentName(c), "level1");

  // Five starts and four completions. Tutorial and first regular level are both reported as
  // "Level1", since the stored level is still 1 for each; only the regular win moves the name on
  // to "Level2".
  EXPECT_THAT(analytics->Events(),
              ElementsAre(ProgressionEvent{ProgressionStatus::Start, "Level1", std::nullopt},
                          ProgressionEvent{ProgressionStatus::Complete, "Level1", -1},
                          ProgressionEvent{ProgressionStatus::Start, "Level1", std::nullopt},
                          ProgressionEvent{ProgressionStatus::Complete, "Level1", 1},
                          ProgressionEvent{ProgressionStatus::Start, "Level1", std::nullopt},
                          ProgressionEvent{ProgressionStatus::Complete, "Level1", 1},
                          ProgressionEvent{ProgressionStatus::Start, "Level2", std::nullopt},
                          ProgressionEvent{ProgressionStatus::Complete, "Level2", -1},
                          ProgressionEvent{ProgressionStatus::Start, "Level2", std::nullopt}));
}

// A stored level and the name of the template it must lead to, out of three.
struct IndexCase {
  int storedLevel;
  const char* expected;
};

class LevelIndexTest : public FlowTest, public ::testing::WithParamInterface<IndexCase> {};

TEST_P(LevelIndexTest, StoredLevelPicksTemplateAndRecordWithWrapAround) {
  // Without the flag the tutorial would be chosen and the stored level would not matter.
  PlayerData::IsTutorialCompleted(true);
  PlayerData::PlayerLevel(GetParam().storedLevel);
  auto& c = MakeController<StandaloneSceneController>();
  c.StartGame();
  EXPECT_EQ(CurrentName(c), GetParam().expected);
  EXPECT_EQ(PlayerData::PlayerLevel(), GetParam().storedLevel) << "choosing never rewrites the stored level";
}

// The entry is the stored level minus one, modulo three, always brought into 0 to 2. Level 11
// gives 10 mod 3 = 1, and level 0 gives -1, which wraps to 2. INT_MIN minus one does not fit an
// int, so the subtraction cannot be done plainly in that type; the true value, -2147483649,
// divides by three and gives entry 0.
INSTANTIATE_TEST_SUITE_P(Formula, LevelIndexTest,
                         ::testing::Values(IndexCase{1, "level0"}, IndexCase{3, "level2"}, IndexCase{4, "level0"},
                                           IndexCase{11, "level1"},
                                           // A damaged save below 1 still picks a real entry.
                                           IndexCase{0, "level2"}, IndexCase{-1, "level1"},
                                           IndexCase{INT_MIN, "level0"}, IndexCase{INT_MAX, "level0"}),
                         [](const auto& paramInfo) { return "case" + std::to_string(paramInfo.index); });

// A level without a record is spawned but gets nothing to play. It is checked for the tutorial
// first and then for regular levels, and neither counts as an error.
TEST_F(FlowTest, MissingRecordsLeaveTheSpawnedLevelIdle) {
  auto& c = MakeController<StandaloneSceneController>();
  // Cleared after Initialize, which shows that the lists are read at the start of a game and not
  // copied earlier.
  c.TutorialLevelDatas.clear();
  c.StartGame();
  EXPECT_EQ(CurrentName(c), "tutorial");
  Frames(600);
  EXPECT_EQ(log->Count(LogLevel::Info, "Level1"), 1) << "an idle level never completes";

  PlayerData::IsTutorialCompleted(true);
  c.LevelDatas.clear();
  c.StartGame();
  EXPECT_EQ(CurrentName(c), "level0");
  EXPECT_THAT(log->Messages(LogLevel::Error), ::testing::IsEmpty());
}

// With no tutorial to play, the start itself marks it as completed. The win then goes by whether
// there are tutorial templates, not by the flag.
TEST_F(FlowTest, WithoutTutorialTemplatesTheFirstStartSetsTheFlagAndEveryWinAdvances) {
  auto& c = MakeController<StandaloneSceneController>(false);
  c.StartGame();
  EXPECT_TRUE(PlayerData::IsTutorialCompleted());
  EXPECT_EQ(CurrentName(c), "level0");
  PlayerData::IsTutorialCompleted(false);  // whatever the flag says, a win advances
  // No completion is raised here: the button's event alone is enough to move the stored level from
  // 1 to 2.
  PressGameOver(true);
  EXPECT_EQ(PlayerData::PlayerLevel(), 2);
}

TEST_F(FlowTest, StartDisposesThePreviousLevelAndSkipsOneAlreadyGone) {
  auto& c = MakeController<StandaloneSceneController>();
  c.StartGame();
  // A Ref can be asked whether its object still exists, which a plain pointer could not be once
  // the level is gone.
  engine::Ref<LevelBehaviour> first(c.GetCurrentLevel());
  c.StartGame();
  // Removal is carried out by a frame, so the old level is only checked after one has run.
  Frames(1);
  EXPECT_FALSE(first.IsAlive());
  engine::Ref<LevelBehaviour> second(c.GetCurrentLevel());
  // The level goes without the controller's doing. The next start has to notice that and must not
  // dispose it a second time.
  engine::Destroy(second->GetGameObject());
  Frames(1);
  c.StartGame();
  EXPECT_NE(c.GetCurrentLevel(), nullptr);
  EXPECT_THAT(log->Messages(LogLevel::Error), ::testing::IsEmpty());
}

// Each request adds its own subscription to the cover event, so two of them lead to two starts at
// one cover. Each has to drop out while it runs, or every later cover would start the game again.
TEST_F(FlowTest, TwoGameOverRequestsBeforeTheCoverStartTwiceAndEachRemovesItsSubscription) {
  auto& c = MakeController<StandaloneSceneController>();
  c.StartGame();
  int prepared = 0;
  BaseSceneController::LevelPrepared.Subscribe([&] { ++prepared; });
  PressGameOver(false);
  PressGameOver(false);
  CoverScreen();
  EXPECT_EQ(prepared, 2) << "both subscriptions ran";
  CoverScreen();
  EXPECT_EQ(prepared, 2) << "and both removed themselves";
  // Gives the level of the first start, already marked for removal, a frame to go away. Counting
  // sooner could find two.
  Frames(1);
  int levels = 0;
  for (engine::GameObject* root : scene().RootObjects())
    if (root->GetComponent<LevelBehaviour>()) ++levels;
  EXPECT_EQ(levels, 1) << "the second start disposed the level the first spawned";
}

TEST_F(FlowTest, FirstStartRemovesACrossfadeSubscriptionThatDoesNotExist) {
  auto& c = MakeController<StandaloneSceneController>();
  c.StartGame();
  CoverScreen();  // only the do-nothing handler is subscribed
  // Had the start left a handler of its own on the cover event, this cover would have started the
  // game again and logged "Level1" twice.
  EXPECT_EQ(log->Count(LogLevel::Info, "Level1"), 1);
}

// Repeated completions are not filtered out of the analytics; only the panel ignores the second
// one, since it is already open.
TEST_F(FlowTest, EveryCompletionIsReportedAndOpensTheGameOverPanel) {
  auto& c = MakeController<StandaloneSceneController>();
  c.StartGame();
  LevelBehaviour::LevelCompleted.Raise(true);
  EXPECT_EQ(UI::Panel().CurrentPanel(), ContentTypes::GameOverPanel);
  LevelBehaviour::LevelCompleted.Raise(false);  // a repeat: reported, the panel keeps the first result
  // One start and two completions.
  EXPECT_EQ(analytics->Events().size(), 3u);
  EXPECT_TRUE(log->Contains(LogLevel::Info, "Trying to open same panel"));
}

// Adding one to the largest int would overflow, so a win at that level has to leave the stored
// value alone.
TEST_F(FlowTest, StoredLevelAtTheLargestIntStaysThere) {
  PlayerData::IsTutorialCompleted(true);
  PlayerData::PlayerLevel(INT_MAX);
  auto& c = MakeController<StandaloneSceneController>();
  c.StartGame();
  PressGameOver(true);
  EXPECT_EQ(PlayerData::PlayerLevel(), INT_MAX);
}

// Broken content met at a hand-over: the start stops with one error, does not try again at the
// next cover, and lifts the cover over what is there.
struct BrokenEntryCase {
  // Becomes part of the test's name, so only letters, digits and underscores will do.
  const char* name;
  bool notALevel;  // else the entry is empty
  // An empty entry is noticed while the old level still stands, so that level stays. A template
  // without a level is noticed only after the old one has been given up.
  bool keepsLevelInPlay;
  const char* error;
};

class BrokenEntryTest : public FlowTest, public ::testing::WithParamInterface<BrokenEntryCase> {};

TEST_P(BrokenEntryTest, StopsOnceLiftsTheCoverAndLeavesNoStrayObject) {
  const BrokenEntryCase& c = GetParam();
  PlayerData::IsTutorialCompleted(true);
  // Without a tutorial the start takes Levels[0], and the win raises the stored level to 2, which
  // leads to the broken Levels[1].
  auto& controller = MakeController<StandaloneSceneController>(false);
  if (c.notALevel)
    controller.Levels[1] = engine::Template<LevelBehaviour>(
        engine::MakeTemplate("plain", [](engine::Scene& sc) -> engine::GameObject& { return sc.CreateObject("plain"); }));
  else
    controller.Levels[1] = engine::Template<LevelBehaviour>();
  controller.StartGame();
  engine::Ref<LevelBehaviour> first(controller.GetCurrentLevel());
  int prepared = 0;
  BaseSceneController::LevelPrepared.Subscribe([&] { ++prepared; });

  PressGameOver(true);  // on to Levels[1]
  engine::Image* cover = UIController::Instance().CrossfadeImage.Get();
  // The event is raised by hand, without the fade that comes before it, so the cover is put into
  // its fully opaque state here.
  cover->GetGameObject().SetActive(true);
  cover->SetAlpha(1.0f);
  CoverScreen();
  EXPECT_THAT(log->Messages(LogLevel::Error), ElementsAre(c.error));
  EXPECT_EQ(prepared, 0);
  CoverScreen();
  EXPECT_EQ(log->Messages(LogLevel::Error).size(), 1u) << "the next cover does not start the game again";
  // Time for the cover to fade out and for objects marked for removal to go.
  Frames(40);
  EXPECT_FALSE(cover->GetGameObject().ActiveSelf()) << "the cover came down";
  EXPECT_EQ(first.IsAlive(), c.keepsLevelInPlay);
  // The object made from the template without a level must not be left behind in the scene.
  EXPECT_EQ(scene().FindActiveObject("plain"), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Flow, BrokenEntryTest,
    ::testing::Values(BrokenEntryCase{"EmptyEntry", false, true, "Cannot start a level: entry 1 of Levels is empty."},
                      BrokenEntryCase{"TemplateWithoutLevel", true, false,
                                      "Cannot start a level: the chosen level template has no LevelBehaviour."}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

TEST_F(FlowTest, EmptyLevelsLogsAndStartsNothing) {
  auto& c = MakeController<StandaloneSceneController>(false);
  c.Levels.clear();
  c.StartGame();
  EXPECT_EQ(c.GetCurrentLevel(), nullptr);
  EXPECT_THAT(log->Messages(LogLevel::Error), ElementsAre("Cannot start a level: the scene controller's Levels list is empty."));
  EXPECT_TRUE(analytics->Events().empty());
  // A start without tutorial templates normally sets this flag, so the empty list must be noticed
  // before that step.
  EXPECT_FALSE(PlayerData::IsTutorialCompleted()) << "nothing is changed";
}

// Looks for the minigame among the scene's root objects, so the tests see what was really placed
// and not what the controller reports.
class MinigameTest : public FlowTest {
 protected:
  engine::GameObject* PlacedMinigame() {
    // A minigame already marked for removal can still be listed until a frame clears it, so it is
    // passed over; the new one would otherwise be confused with the old.
    for (engine::GameObject* root : scene().RootObjects())
      if (root->GetComponent<LevelBehaviour>() && !root->IsDestroyRequested()) return root;
    return nullptr;
  }
};

// The stored level is used without subtracting one, unlike in regular play: 1 mod 3 picks entry 1,
// and 3 mod 3 picks entry 0.
TEST_F(MinigameTest, EntryIsTheStoredLevelModuloTheCountPlacedAFrameLater) {
  auto& c = MakeController<MinigameSceneController>();
  c.StartGame();
  EXPECT_EQ(PlacedMinigame(), nullptr) << "placed one frame's worth of game time later";
  EXPECT_EQ(analytics->Events().size(), 1u) << "the start is reported at once";
  // Lets the delay before placing run out.
  Frames(2);
  ASSERT_NE(PlacedMinigame(), nullptr);
  EXPECT_EQ(PlacedMinigame()->Name(), "level1") << "level 1 of three: the second minigame comes first";

  PlayerData::PlayerLevel(3);
  c.StartGame();
  Frames(2);
  ASSERT_NE(PlacedMinigame(), nullptr);
  EXPECT_EQ(PlacedMinigame()->Name(), "level0");
  // Counts levels marked for removal as well, which PlacedMinigame skips, so this shows that the
  // old one is really gone.
  int placed = 0;
  for (engine::GameObject* root : scene().RootObjects())
    if (root->GetComponent<LevelBehaviour>()) ++placed;
  EXPECT_EQ(placed, 1) << "the previous minigame was removed";
}

TEST_F(MinigameTest, EmptyEntryLogsBothMessagesAndLeavesNoMinigame) {
  auto& c = MakeController<MinigameSceneController>();
  // The stored level is still 1, so entry 1 is the one the start picks.
  c.Levels[1] = nullptr;
  c.StartGame();
  Frames(2);
  EXPECT_EQ(PlacedMinigame(), nullptr);
  // Both messages come from one failed placing, in this order.
  EXPECT_THAT(log->Messages(LogLevel::Error), ElementsAre("Next minigame to load IS NULL.", "No minigame available."));
}

TEST_F(MinigameTest, EmptyLevelsLogsAndStartsNothing) {
  auto& c = MakeController<MinigameSceneController>();
  c.Levels.clear();
  c.StartGame();
  Frames(2);
  EXPECT_THAT(log->Messages(LogLevel::Error), ElementsAre("Cannot start a minigame: the scene controller's Levels list is empty."));
  // A normal start is reported at once, before anything is placed, so an empty list has to stop it
  // before the report.
  EXPECT_TRUE(analytics->Events().empty());
}

class GameControllerTest : public FlowTest {};

TEST_F(GameControllerTest, CreationInitialisesAnalyticsAndTheControllerFirstFrameStartsTheGame) {
  // Left uninitialised, because the game controller is the one to set it going here.
  auto& controller = MakeController<StandaloneSceneController>(true, false);
  // The builder refers to the local `controller`, so the template may only be instantiated while
  // this test runs.
  auto reward = engine::MakeTemplate("game", [&](engine::Scene& s) -> engine::GameObject& {
    engine::GameObject& root = s.CreateObject("GameController");
    auto* game = root.AddComponent<GameController>();
    // Filled in while the object is built, so the reference is there by the first frame, which
    // starts the game through it.
    engine::SetField(*game, "SceneController", engine::Ref<BaseSceneController>(&controller));
    engine::SetField(*game, "_winReward", 25);
    return root;
  });
  scene().Instantiate(*reward);
  EXPECT_EQ(analytics->InitializeCount(), 1);
  EXPECT_EQ(GameController::Instance().WinReward(), 25);
  EXPECT_EQ(controller.GetCurrentLevel(), nullptr) << "the first level waits for the first frame";
  Frames(1);
  EXPECT_EQ(CurrentName(controller), "tutorial");
}

// Nothing is assigned to its field, so the first frame has to log one error and go on without
// starting a level.
TEST_F(GameControllerTest, MissingSceneControllerIsReported) {
  Make("GameController").AddComponent<GameController>();
  Frames(1);
  EXPECT_THAT(log->Messages(LogLevel::Error), ElementsAre("The game controller has no scene controller: no level can start."));
}

}  // namespace
