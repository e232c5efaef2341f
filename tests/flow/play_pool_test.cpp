// The shipped levels played by the bot for ten game minutes each, from the tutorial and from every
// regular level: after a level's first second, no frame of play builds a
// ball, however long the level lasts; every shot comes from the pools its start filled.
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "flow/autoplay_bot.h"
#include "flow/base_scene_controller.h"
#include "level/ball_behaviour.h"
#include "support/shipped_game.h"
#include "ui/ui.h"

namespace {

constexpr double kPlaySeconds = 600.0;
constexpr double kLevelStartSeconds = 1.0;

struct Built {
  std::string run;
  double intoLevel = 0.0;
  std::size_t balls = 0;
};

struct Played {
  int playFrames = 0;
  double longestLevel = 0.0;
};

// Plays one game for kPlaySeconds; each frame of play in which a ball was built goes to `built`.
Played PlayCountingBuilds(engine::Engine& engine, const std::string& run, std::vector<Built>& built) {
  engine.Scene().CreateObject("Autoplay").AddComponent<AutoplayBot>();
  double startedAt = -1.0;
  const auto prepared = BaseSceneController::LevelPrepared.SubscribeScoped([&] { startedAt = engine.Time().time; });
  engine::SteppedClock clock(engine);
  Played played;
  while (engine.Time().time < kPlaySeconds) {
    const bool inPlay = startedAt >= 0.0 && UI::Panel().CurrentPanel() == ContentTypes::InGamePanel &&
                        engine.Time().time >= startedAt + kLevelStartSeconds;
    const double levelStart = startedAt;
    const std::size_t before = BallBehaviour::All().size();
    clock.AdvanceFrames(1);
    if (!inPlay || levelStart != startedAt || UI::Panel().CurrentPanel() != ContentTypes::InGamePanel) continue;
    ++played.playFrames;
    played.longestLevel = std::max(played.longestLevel, engine.Time().time - startedAt);
    if (BallBehaviour::All().size() > before)
      built.push_back({run, engine.Time().time - startedAt, BallBehaviour::All().size() - before});
  }
  return played;
}

TEST(PlayPoolTest, NoFrameOfPlayOfAnyShippedLevelBuildsABall) {
  if (!kMeasureUninstrumented) GTEST_SKIP() << "ten game minutes a level are checked uninstrumented only";
  const int regular = ShippedRegularLevelCount();
  ASSERT_GT(regular, 0);
  std::vector<Built> built;
  double longest = 0.0;
  auto play = [&](const std::string& run, ShippedGameOptions options) {
    SCOPED_TRACE(run);
    int playFrames = 0;
    ASSERT_TRUE(MakeShippedGameWith(1, std::move(options), [&](engine::Engine& engine) {
      const Played played = PlayCountingBuilds(engine, run, built);
      playFrames = played.playFrames;
      longest = std::max(longest, played.longestLevel);
    }));
    EXPECT_GT(playFrames, 60 * 60) << "the bot played";
  };
  play("tutorial", {});
  for (int level = 1; level <= regular; ++level) play("level " + std::to_string(level), {StoreAtRegularLevel(level)});

  EXPECT_GT(longest, 100.0) << "some level was played long enough for its cups to have taken many balls";
  for (std::size_t i = 0; i < built.size() && i < 10; ++i)
    ADD_FAILURE() << built[i].run << ": " << built[i].balls << " ball(s) built " << built[i].intoLevel << " s into the level";
  EXPECT_TRUE(built.empty()) << built.size() << " frames of play built a ball";
}

}  // namespace
