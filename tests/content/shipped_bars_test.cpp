// What a person meets in the shipped content, measured by the level analysis on real physics:
// wide tap windows for every launcher, cups that keep what drops in, a person-like player who
// wins every level (shipped_challenge_test.cpp measures how the risk rises), balls that leave the
// simulation or sleep, and a minigame mode that plays through. Every figure is a simulation
// outcome for fixed seeds, not a timing.
#include <algorithm>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "content/content_loader.h"
#include "support/shipped_game.h"
#include "flow/autoplay_bot.h"
#include "flow/base_scene_controller.h"
#include "flow/level_analysis.h"
#include "level/ball_behaviour.h"
#include "level/ball_factory.h"
#include "level/cup_controller.h"
#include "level/click_object.h"
#include "level/level_behaviour.h"
#include "level/player_behaviour.h"
#include "platform/engine/engine.h"
#include "platform/core/game_object.h"
#include "platform/physics/bullet/bullet_physics.h"
#include "progress/player_data.h"

namespace {

constexpr bool kMeasure = kMeasureUninstrumented;

constexpr int kSeeds = 30;

const content::ContentLoadResult& Shipped() {
  static const content::ContentLoadResult loaded = content::LoadContent(ShippedContent());
  return loaded;
}

// Colours in the goal of stored level `level`.
int GoalColours(int level) {
  int colours = 0;
  MakeShippedGame(1, [&](engine::Engine& engine) {
    PlayerData::IsTutorialCompleted(true);
    PlayerData::PlayerLevel(level);
    engine::SteppedClock(engine).AdvanceFrames(1);
    if (const auto* controller = engine.Scene().FindObjectOfType<BaseSceneController>())
      if (const LevelBehaviour* played = controller->GetCurrentLevel(); played && played->CurrentLevelData())
        colours = static_cast<int>(played->CurrentLevelData()->BallColors.size());
  });
  return colours;
}

// Game seconds a person-like player may take: a goal of four colours waits for each of them to
// come from a launcher on its side, which takes longer than three.
double WinLimit(int level) { return GoalColours(level) >= 4 ? 180.0 : 120.0; }

// The bot's games over kSeeds seeds for these stored levels.
ContentAnalysis BotGamesOf(std::vector<int> levels, double winLimit = 120.0) {
  AnalysisOptions options;
  options.seeds = kSeeds;
  options.winLimitSeconds = winLimit;
  options.levels = std::move(levels);
  options.sweep = false;
  options.inPlay = false;
  const std::optional<ContentAnalysis> analysis = AnalyzeLevels(&MakeShippedGame, options);
  return analysis.value_or(ContentAnalysis{});
}

class ShippedLevelBarsTest : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    if (!kMeasure) GTEST_SKIP() << "measured in the uninstrumented build";
  }
};

TEST_P(ShippedLevelBarsTest, EveryLauncherHasAWideWindowToScoreOrSave) {
  int launchers = 0;
  MakeShippedGame(1, [&](engine::Engine& engine) {
    PlayerData::IsTutorialCompleted(true);
    PlayerData::PlayerLevel(GetParam());
    engine::SteppedClock(engine).AdvanceFrames(1);
    if (const auto* controller = engine.Scene().FindObjectOfType<BaseSceneController>())
      if (const LevelBehaviour* level = controller->GetCurrentLevel()) launchers = static_cast<int>(level->BallLaunchers().size());
  });
  ASSERT_GT(launchers, 0);
  int scorers = 0;
  for (int i = 0; i < launchers; ++i) {
    const std::optional<LaunchSweep> sweep = SweepLaunch(&MakeShippedGame, GetParam(), i);
    ASSERT_TRUE(sweep.has_value()) << "launcher " << i;
    if (sweep->scoring.frames > 0) {
      ++scorers;
      EXPECT_GE(sweep->scoring.Ms(), 150.0) << "launcher " << i << ": " << sweep->taps;
      EXPECT_GE(sweep->saving.Ms(), 250.0) << "launcher " << i << ": " << sweep->taps;
    } else {
      // A guard, on the side without a cup: its balls only want saving, through a narrow
      // window on the hardest levels, but one a player can still aim for.
      EXPECT_GE(sweep->saving.Ms(), 200.0) << "launcher " << i << ": " << sweep->taps;
    }
  }
  EXPECT_GT(scorers, 0) << "some launcher scores";
}

TEST_P(ShippedLevelBarsTest, APersonLikePlayerWinsItAndAnIdleOneLosesIt) {
  const double limit = WinLimit(GetParam());
  const ContentAnalysis analysis = BotGamesOf({GetParam()}, limit);
  ASSERT_EQ(analysis.levels.size(), 1u);
  const LevelAnalysis& level = analysis.levels[0];
  EXPECT_EQ(level.bot.games, kSeeds);
  EXPECT_GE(level.bot.won, kSeeds * 8 / 10) << "won in at least 80% of the seeds within " << limit << " s";
  ASSERT_TRUE(level.bot.P90WinSeconds().has_value());
  EXPECT_LE(*level.bot.P90WinSeconds(), limit);
  if (GetParam() == 1) {
    EXPECT_LT(*level.bot.MedianWinSeconds(), 20.0) << "the first level is quick";
  }
  EXPECT_TRUE(level.idleLossSeconds.has_value()) << "a player who never taps loses";
  ASSERT_GT(level.bot.cupEntries, 0);
  EXPECT_GE(level.bot.keptEntries * 10, level.bot.cupEntries * 9)
      << level.bot.keptEntries << " of " << level.bot.cupEntries << " entries still in their cup a second later";
}

INSTANTIATE_TEST_SUITE_P(EveryRegularLevel, ShippedLevelBarsTest, ::testing::Range(1, ShippedRegularLevelCount() + 1),
                         [](const ::testing::TestParamInfo<int>& param) { return "Level" + std::to_string(param.param); });

// ---- a long stretch of safe play: what is left of the balls ----

// The first level with a record that marks no cup, so that nothing can score: the bot, a steady
// one, bats every ball away for ten minutes.
TEST(ShippedLongPlayTest, BallsLeaveTheSimulationOrSleepAndTheWorldStaysTheSameSize) {
  bool played = false;
  MakeShippedGame(1, [&](engine::Engine& engine) {
    ASSERT_TRUE(SetUpSafePlay(engine)) << "the shipped game has no level records";
    int hits = 0;
    const auto died = PlayerBehaviour::PlayerDied.SubscribeScoped([&] { ++hits; });
    auto* bullet = dynamic_cast<engine::BulletPhysicsBackend*>(engine.Physics().Backend());
    ASSERT_NE(bullet, nullptr);

    // The play volume's floor: below it a ball is out of play.
    constexpr float kOutBelow = -0.3f;
    struct Watched {
      engine::Ref<BallBehaviour> ball;
      double outAt = -1.0;  // when it was first seen below the play volume
      double stillAt = -1.0;
    };
    std::vector<Watched> balls;
    int firstMinuteMost = 0, lastMinuteMost = 0, outTooLong = 0, restingAwake = 0, leftPlay = 0;
    engine::SteppedClock clock(engine);
    const double start = engine.Time().time;
    while (engine.Time().time - start < 600.0) {
      clock.AdvanceFrames(1);
      const double now = engine.Time().time;
      const int objects = bullet->ObjectCount();
      if (now - start < 60.0) firstMinuteMost = std::max(firstMinuteMost, objects);
      if (now - start > 540.0) lastMinuteMost = std::max(lastMinuteMost, objects);
      for (BallBehaviour* ball : engine.Scene().FindObjectsOfType<BallBehaviour>()) {
        const engine::RigidBody* body = ball->GetRigidBody();
        if (body == nullptr || body->IsKinematic()) continue;
        if (std::none_of(balls.begin(), balls.end(), [&](const Watched& w) { return w.ball.Get() == ball; }))
          balls.push_back({engine::Ref<BallBehaviour>(ball)});
      }
      for (Watched& w : balls) {
        const BallBehaviour* ball = w.ball.Get();
        const bool inPlay = ball != nullptr && ball->GetGameObject().ActiveInHierarchy();
        if (!inPlay) {
          ++leftPlay;
          w.ball = {};
          continue;
        }
        const engine::RigidBody& body = *ball->GetRigidBody();
        if (w.outAt < 0.0 && ball->GetTransform().Position().y < kOutBelow) w.outAt = now;
        if (w.outAt >= 0.0 && now - w.outAt > 1.0) ++outTooLong;
        const bool still = glm::length(body.Velocity()) < 0.01f && glm::length(body.AngularVelocity()) < 0.01f;
        w.stillAt = still ? (w.stillAt < 0.0 ? now : w.stillAt) : -1.0;
        if (w.stillAt >= 0.0 && now - w.stillAt > 3.0 && !bullet->IsSleeping(body)) ++restingAwake;
      }
      std::erase_if(balls, [](const Watched& w) { return !w.ball; });
    }
    played = true;
    EXPECT_EQ(hits, 0) << "every tap was safe";
    EXPECT_GT(leftPlay, 150) << "the balls of ten minutes left the simulation, one every 3 s";
    EXPECT_EQ(outTooLong, 0) << "frames in which a ball was out of play for more than a second";
    EXPECT_EQ(restingAwake, 0) << "frames in which a ball lay still for 3 s and did not sleep";
    EXPECT_LE(lastMinuteMost, firstMinuteMost) << "the simulation holds no more in the tenth minute than in the first";
  });
  EXPECT_TRUE(played);
}

// The first step's levels have a wide cup, the later ones a cup.
class ShippedCupRestTest : public ::testing::TestWithParam<int> {};

TEST_P(ShippedCupRestTest, ABallThatDropsIntoACupComesToRestThereAndSleeps) {
  MakeShippedGame(1, [&](engine::Engine& engine) {
    PlayerData::IsTutorialCompleted(true);
    PlayerData::PlayerLevel(GetParam());
    engine::SteppedClock clock(engine);
    clock.AdvanceFrames(1);
    const auto* controller = engine.Scene().FindObjectOfType<BaseSceneController>();
    ASSERT_NE(controller, nullptr);
    const LevelBehaviour* level = controller->GetCurrentLevel();
    ASSERT_NE(level, nullptr);
    auto* bullet = dynamic_cast<engine::BulletPhysicsBackend*>(engine.Physics().Backend());
    // Nobody taps, so the level's first ball would knock the character over, and it may fall
    // into a cup: keep it hanging, this is about the cups.
    ASSERT_NE(level->Player(), nullptr);
    level->Player()->GetComponent<engine::Collider>()->SetEnabled(false);
    std::vector<BallBehaviour*> dropped;
    for (const auto& cup : level->Cups()->Cups()) {
      BallBehaviour* ball = BallFactory::Instance().GetBall(BallColor::Red);
      ASSERT_NE(ball, nullptr);
      // Dropped in off its centre, so that it rolls against a wall before it settles.
      ball->GetTransform().SetPosition(cup->GetTransform().Position() + glm::vec3(0.2f, 1.5f, 0.1f));
      dropped.push_back(ball);
    }
    clock.AdvanceSeconds(5.0);
    for (std::size_t i = 0; i < dropped.size(); ++i) {
      const BallBehaviour& ball = *dropped[i];
      const glm::vec3 offset = ball.GetTransform().Position() - level->Cups()->Cups()[i]->GetTransform().Position();
      EXPECT_LT(std::abs(offset.x), 0.8f) << "cup " << i;
      EXPECT_LT(offset.y, 0.3f) << "on the cup's floor, cup " << i;
      EXPECT_TRUE(bullet->IsSleeping(*ball.GetRigidBody())) << "cup " << i;
    }
  });
}

INSTANTIATE_TEST_SUITE_P(BothKindsOfCup, ShippedCupRestTest, ::testing::Values(1, 11),
                         [](const ::testing::TestParamInfo<int>& param) { return "Level" + std::to_string(param.param); });

// ---- the minigame mode ----

TEST(ShippedMinigameBarsTest, TwelveStoredLevelsInARowPlayThrough) {
  ShippedRun run;
  run.minigame = true;
  run.options.levels = 13;  // the first win completes the tutorial, the next twelve the levels
  run.options.autoplay = true;
  run.options.maxGameSeconds = 600.0;
  const ShippedResult result = PlayShipped(std::move(run));
  ASSERT_EQ(result.summary.levels.size(), 13u) << (result.lines.empty() ? "" : result.lines.back());
  for (std::size_t i = 0; i < result.summary.levels.size(); ++i) {
    EXPECT_TRUE(result.summary.levels[i].won) << result.lines[i];
    EXPECT_EQ(result.summary.levels[i].storedLevel, std::max<int>(1, static_cast<int>(i))) << result.lines[i];
  }
}

// Every minigame can be won and lost: it shows a target that wins and one that loses.
TEST(ShippedMinigameBarsTest, EveryMinigameCanBeWonAndLost) {
  const content::ContentLoadResult& loaded = Shipped();
  ASSERT_TRUE(loaded.Ok());
  std::ifstream in(ShippedContent() / "levels.json");
  const nlohmann::json minigames = nlohmann::json::parse(in)["Minigames"];
  ASSERT_FALSE(minigames.empty());
  for (const auto& name : minigames) {
    MakeShippedGame(1, [&](engine::Engine& engine) {
      const engine::TemplatePtr minigame = content::FindTemplate(*loaded.content, name.get<std::string>());
      ASSERT_NE(minigame, nullptr) << name;
      engine::GameObject& placed = engine.Scene().Instantiate(*minigame);
      std::set<bool> outcomes;
      for (const ClickObject* target : placed.GetComponentsInChildren<ClickObject>()) outcomes.insert(target->isSuccess);
      EXPECT_EQ(outcomes, (std::set<bool>{false, true})) << name;
    });
  }
}

}  // namespace
