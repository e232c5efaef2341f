// The level analysis on the shipped game: every shot of a level swept from the state play left,
// re-entries counted, and games that end neither way within the limit counted as such.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numeric>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "assembly/game_assembly.h"
#include "content/content_loader.h"
#include "content/content_test_support.h"
#include "flow/base_scene_controller.h"
#include "flow/level_analysis.h"
#include "level/cup_behaviour.h"
#include "level/cup_controller.h"
#include "level/level_behaviour.h"
#include "progress/player_data.h"
#include "platform/core/game_object.h"
#include "platform/core/scene.h"
#include "platform/engine/engine.h"
#include "platform/physics/physics.h"
#include "support/shipped_game.h"

namespace {

// Two levels of an earlier layout (tests/flow/data/filling_levels), with three and four cups that
// fill as a game goes on: a shipped level has one cup, and its game ends at the first ball of the
// goal's colour, so its cup never holds more than one.
const content::ContentLoadResult& FillingContent() {
  static const ContentFolder folder(ShippedContent());
  static const content::ContentLoadResult loaded = [] {
    const std::filesystem::path data = std::filesystem::path(CUPMATCH_SOURCE_DIR) / "tests" / "flow" / "data" / "filling_levels";
    std::vector<std::string> files;
    for (const char* name : {"level_05.json", "level_12.json"}) {
      std::filesystem::copy_file(data / name, folder.Path() / "templates" / name, std::filesystem::copy_options::overwrite_existing);
      files.push_back(std::string("templates/") + name);
    }
    folder.Edit("game.json", [&](ContentJson& game) {
      ContentJson templates = ContentJson::array();
      for (const auto& t : game["templates"])
        if (t.get<std::string>().rfind("templates/level_", 0) != 0) templates.push_back(t);
      for (const std::string& f : files) templates.push_back(f);
      game["templates"] = templates;
    });
    std::ifstream in(data / "records.json");
    const ContentJson records = ContentJson::parse(in);
    folder.Edit("levels.json", [&](ContentJson& levels) {
      levels["Levels"] = records["Levels"];
      levels["LevelDatas"] = records["LevelDatas"];
    });
    return content::LoadContent(folder.Path());
  }();
  return loaded;
}

bool MakeFillingGame(std::uint64_t seed, const std::function<void(engine::Engine&)>& play) {
  const content::ContentLoadResult& loaded = FillingContent();
  return loaded.Ok() && FreshGames(loaded)(seed, play);
}

// The shipped cups keep their balls (a damping volume inside, the trigger below the rim), so no
// ball re-enters them. These games put back the cups that lost balls: no damping, and the
// triggers as they were (the near cup's top 0.45 up, the wide cup's up to its rim, 0.85), in the
// levels whose cups fill.
bool MakeGameWithLeakyCups(std::uint64_t seed, const std::function<void(engine::Engine&)>& play) {
  return MakeFillingGame(seed, [&](engine::Engine& game) {
    const engine::ScopedSubscription loosen = BaseSceneController::LevelPrepared.SubscribeScoped([&game] {
      for (CupBehaviour* cup : game.Scene().FindObjectsOfType<CupBehaviour>()) {
        engine::GameObject& object = cup->GetGameObject();
        for (engine::DampingVolume* volume : object.GetComponents<engine::DampingVolume>()) volume->SetDamping(0.0f);
        for (engine::Collider* collider : object.GetComponents<engine::Collider>()) {
          if (!collider->IsTrigger()) continue;
          const auto* box = std::get_if<engine::BoxShape>(&collider->Shape());
          if (box == nullptr) continue;
          engine::BoxShape old = *box;
          const bool wide = old.halfExtents.x > 0.5f;
          old.halfExtents.y = wide ? 0.385f : 0.185f;
          old.center.y = wide ? 0.465f : 0.265f;
          collider->SetShape(old);
        }
      }
    });
    play(game);
  });
}

// The earlier level 5's later shots land on the ball that an earlier one left in a leaky cup, and some of the
// tap moments bounce off it and fall back in: the cup then switches the ball off.
TEST(LevelAnalysisInPlayTest, LaterShotsAreSweptWithTheEarlierBallsStillInTheCups) {
  const std::optional<InPlaySweep> sweep = SweepInPlay(&MakeGameWithLeakyCups, 1);
  ASSERT_TRUE(sweep);
  ASSERT_GT(sweep->shots.size(), 2u);
  for (std::size_t k = 0; k < sweep->shots.size(); ++k) {
    const ShotSweep& shot = sweep->shots[k];
    EXPECT_EQ(shot.shot, static_cast<int>(k));
    EXPECT_EQ(shot.launcher, static_cast<int>(k % 2)) << "the two launchers take turns";
    EXPECT_NEAR(shot.launchedAt, 0.5 + 3.0 * static_cast<double>(k), 0.05);
    EXPECT_FALSE(shot.taps.empty());
    EXPECT_EQ(shot.taps.find('?'), std::string::npos) << "every copy reported: " << shot.taps;
  }
  EXPECT_EQ(sweep->shots[0].ballsInCups, 0) << "the first shot meets empty cups";
  const auto later = std::find_if(sweep->shots.begin(), sweep->shots.end(),
                                  [](const ShotSweep& s) { return s.ballsInCups > 0 && s.reentries > 0; });
  ASSERT_NE(later, sweep->shots.end()) << "no shot launched onto a ball in a cup showed a re-entry";
  EXPECT_NE(later->taps.find('!'), std::string::npos) << "a re-entered ball is not kept: " << later->taps;
  EXPECT_EQ(sweep->Reentries(), std::accumulate(sweep->shots.begin(), sweep->shots.end(), 0,
                                                [](int sum, const ShotSweep& s) { return sum + s.reentries; }));
  EXPECT_LT(sweep->KeptEntries(), sweep->CupEntries());

  // The same launcher's first shot from a fresh level has no ball to bounce off.
  const std::optional<LaunchSweep> first = SweepLaunch(&MakeGameWithLeakyCups, 1, later->launcher);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->taps.find('!'), std::string::npos) << first->taps;
}

// The shipped cups, swept over every shot of a level with two launchers into its cup and of one
// with a guard besides: none re-enters, and nearly every ball that enters is still there a second
// later.
TEST(LevelAnalysisInPlayTest, TheShippedCupsKeepWhatEntersThem) {
  for (const int level : {13, 45}) {
    SCOPED_TRACE(level);
    const std::optional<InPlaySweep> sweep = SweepInPlay(&MakeShippedGame, level);
    ASSERT_TRUE(sweep);
    ASSERT_GT(sweep->CupEntries(), 0);
    EXPECT_EQ(sweep->Reentries(), 0);
    EXPECT_GE(sweep->KeptEntries(), 0.98 * sweep->CupEntries()) << sweep->KeptEntries() << " of " << sweep->CupEntries();
  }
}

// A limit shorter than any game: every game is unresolved, neither won nor lost, and the
// figures say so in the table and the JSON.
TEST(LevelAnalysisInPlayTest, GamesWithoutAResultInTheLimitAreUnresolved) {
  AnalysisOptions options;
  options.levels = {4};
  options.seeds = 3;
  options.sweep = false;
  options.inPlay = false;
  options.winLimitSeconds = 1.0;
  options.jobs = 2;
  const std::optional<ContentAnalysis> analysis = AnalyzeLevels(&MakeShippedGame, options);
  ASSERT_TRUE(analysis);
  ASSERT_EQ(analysis->levels.size(), 1u);
  const BotGames& bot = analysis->levels[0].bot;
  EXPECT_EQ(bot.games, 3);
  EXPECT_EQ(bot.won + bot.lost, 0);
  EXPECT_EQ(bot.Unresolved(), 3);
  EXPECT_DOUBLE_EQ(bot.UnresolvedRate(), 1.0);
  const nlohmann::json j = nlohmann::json::parse(FormatAnalysisJson(*analysis));
  EXPECT_EQ(j["levels"][0]["bot"]["unresolved"], 3);
  EXPECT_EQ(j["steps"][0]["bot"]["unresolved"], 3);
  const std::string table = FormatAnalysisTable(*analysis);
  EXPECT_NE(table.find("4                -                        -        -            -          0         -      -       0      100"
                       "           0     1\n"), std::string::npos) << table;
}

// The bot's games count the balls their cups switched off on re-entering, the earlier level
// 12's leaky cups at 40 ms losing some; the same games give the same figures whatever number of processes ran them.
TEST(LevelAnalysisInPlayTest, BotGamesCountReentriesTheSameOverAnyNumberOfProcesses) {
  AnalysisOptions options;
  options.levels = {2};
  options.seeds = 4;
  options.sweep = false;
  options.inPlay = false;
  auto run = [&](int jobs) {
    options.jobs = jobs;
    return AnalyzeLevels(&MakeGameWithLeakyCups, options);
  };
  const std::optional<ContentAnalysis> one = run(1), three = run(3);
  ASSERT_TRUE(one && three);
  EXPECT_GT(one->levels[0].bot.reentries, 0);
  EXPECT_EQ(one->reentries, one->levels[0].bot.reentries);
  EXPECT_EQ(FormatAnalysisJson(*one), FormatAnalysisJson(*three));
}


// A tap that scores comes down over the cup it scores into: the landings a layout is planned by
// are where the cups catch. Level 4's one launcher reaches its wide cup.
TEST(LevelAnalysisLandingTest, ATapThatScoresLandsOverItsCup) {
  std::vector<std::pair<float, float>> cups;  // by slot: x, z
  MakeShippedGame(1, [&](engine::Engine& game) {
    PlayerData::IsTutorialCompleted(true);
    PlayerData::PlayerLevel(4);
    engine::SteppedClock(game).AdvanceFrames(1);
    if (const auto* controller = game.Scene().FindObjectOfType<BaseSceneController>())
      if (const LevelBehaviour* level = controller->GetCurrentLevel(); level && level->Cups())
        for (const auto& ref : level->Cups()->Cups())
          if (const CupBehaviour* cup = ref.Get()) {
            const glm::vec3 at = cup->GetTransform().Position();
            cups.emplace_back(at.x, at.z);
          }
  });
  ASSERT_EQ(cups.size(), 1u);
  const std::optional<LaunchSweep> sweep = SweepLaunch(&MakeShippedGame, 4, 0);
  ASSERT_TRUE(sweep);
  ASSERT_EQ(sweep->landings.size(), sweep->taps.size());
  int scored = 0;
  for (std::size_t k = 0; k < sweep->taps.size(); ++k) {
    const char letter = sweep->taps[k];
    if (letter < '0' || letter > '9') continue;
    ++scored;
    const auto& landing = sweep->landings[k];
    ASSERT_TRUE(landing) << "tap " << k + 1 << " scored without coming down";
    const auto& cup = cups[static_cast<std::size_t>(letter - '0')];
    EXPECT_LT(std::hypot(landing->first - cup.first, landing->second - cup.second), 0.8f)
        << "tap " << k + 1 << " into cup " << letter << " came down at " << landing->first << ", " << landing->second;
  }
  EXPECT_GT(scored, 20) << sweep->taps;
}

// What the analysis measures is chosen: a layout is judged by its windows first, and only
// the layouts that pass are played.
TEST(LevelAnalysisLandingTest, OnlyTheMeasuresAskedForAreTaken) {
  AnalysisOptions options;
  options.levels = {1};
  options.seeds = 2;
  options.inPlay = false;
  options.botGames = false;
  const std::optional<ContentAnalysis> windows = AnalyzeLevels(&MakeShippedGame, options);
  ASSERT_TRUE(windows);
  ASSERT_EQ(windows->levels.size(), 1u);
  EXPECT_FALSE(windows->levels[0].launches.empty());
  EXPECT_TRUE(windows->levels[0].inPlay.shots.empty());
  EXPECT_EQ(windows->levels[0].bot.games, 0);

  options.sweep = false;
  options.inPlay = true;
  const std::optional<ContentAnalysis> inPlay = AnalyzeLevels(&MakeShippedGame, options);
  ASSERT_TRUE(inPlay);
  EXPECT_TRUE(inPlay->levels[0].launches.empty());
  EXPECT_FALSE(inPlay->levels[0].inPlay.shots.empty());
  EXPECT_EQ(inPlay->levels[0].bot.games, 0);
}

}  // namespace
