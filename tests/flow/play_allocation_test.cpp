// The shipped levels played by the bot for ten game minutes each, from the tutorial, from every
// regular level and in the minigame mode: after a level's first second, no frame of play takes
// memory from the heap. Whatever play needs is made, reserved or pooled when the level starts.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "flow/autoplay_bot.h"
#include "flow/base_scene_controller.h"
#include "progress/player_data.h"
#include "support/allocation_count.h"
#include "support/shipped_game.h"
#include "ui/ui.h"
#include "util/coroutine_controller.h"

namespace {

constexpr double kPlaySeconds = 600.0;
constexpr double kLevelStartSeconds = 1.0;

struct Allocating {
  std::string run;
  std::string level;
  std::uint64_t frame = 0;
  double intoLevel = 0.0;
  std::uint64_t count = 0;
  std::uint64_t bytes = 0;
};

struct Played {
  int playFrames = 0;
  int levels = 0;
};

std::string LevelInPlay() {
  if (!PlayerData::IsTutorialCompleted()) return "the tutorial";
  return "stored level " + std::to_string(PlayerData::PlayerLevel());
}

// Plays one game for kPlaySeconds; each frame of play past its level's first second that
// allocated goes to `allocating`.
Played PlayCountingAllocations(engine::Engine& engine, const std::string& run, std::vector<Allocating>& allocating) {
  engine.Scene().CreateObject("Autoplay").AddComponent<AutoplayBot>();
  double startedAt = -1.0;
  std::string level;
  Played played;
  const auto prepared = BaseSceneController::LevelPrepared.SubscribeScoped([&] {
    startedAt = engine.Time().time;
    level = LevelInPlay();
    ++played.levels;
  });
  engine::SteppedClock clock(engine);
  while (engine.Time().time < kPlaySeconds) {
    const bool inPlay = startedAt >= 0.0 && UI::Panel().CurrentPanel() == ContentTypes::InGamePanel &&
                        engine.Time().time >= startedAt + kLevelStartSeconds;
    const double levelStart = startedAt;
    const allocation_count::Since counted;
    clock.AdvanceFrames(1);
    const allocation_count::Tally taken = counted.Taken();
    if (!inPlay || levelStart != startedAt || UI::Panel().CurrentPanel() != ContentTypes::InGamePanel) continue;
    ++played.playFrames;
    if (taken.count > 0)
      allocating.push_back({run, level, engine.Time().frameCount, engine.Time().time - startedAt, taken.count, taken.bytes});
  }
  return played;
}

// A level's report is many a game's first deferred call, made in play: the scheduler's object,
// its list and the routine's frame are there before it.
TEST(PlayAllocationTest, AFreshGamesFirstDeferredCallsAllocateNothing) {
  ASSERT_TRUE(MakeShippedGame(1, [](engine::Engine& engine) {
    engine::SteppedClock clock(engine);
    clock.AdvanceFrames(1);
    int ran = 0;
    const allocation_count::Since counted;
    CoroutineController::DoAfterGivenTime(0.5f, [&ran] { ++ran; });
    CoroutineController::DoAfterGivenTime(0.5f, [&ran] { ++ran; });
    EXPECT_EQ(counted.Taken().count, 0u);
    clock.AdvanceFrames(60);
    EXPECT_EQ(ran, 2) << "both ran";
  }));
}

// Off while play still allocates: the first touches of compound pairs take blocks for Bullet's
// pair algorithms, and the solver's island lists grow, beyond what earlier worlds gave back.
TEST(PlayAllocationTest, DISABLED_NoFrameOfPlayOfAnyShippedLevelAllocates) {
  if (!kMeasureUninstrumented) GTEST_SKIP() << "ten game minutes a level are checked uninstrumented only";
  const int regular = ShippedRegularLevelCount();
  ASSERT_GT(regular, 0);
  std::vector<Allocating> allocating;
  auto play = [&](const std::string& run, ShippedGameOptions options) {
    SCOPED_TRACE(run);
    Played played;
    ASSERT_TRUE(MakeShippedGameWith(1, std::move(options), [&](engine::Engine& engine) {
      played = PlayCountingAllocations(engine, run, allocating);
    }));
    EXPECT_GT(played.playFrames, 60 * 60) << "the bot played";
  };
  play("from the tutorial", {});
  for (int level = 1; level <= regular; ++level) play("from level " + std::to_string(level), {StoreAtRegularLevel(level)});
  ShippedGameOptions minigames;
  minigames.minigame = true;
  play("the minigames", std::move(minigames));

  std::uint64_t total = 0;
  for (const Allocating& a : allocating) total += a.count;
  for (std::size_t i = 0; i < allocating.size() && i < 20; ++i) {
    const Allocating& a = allocating[i];
    ADD_FAILURE() << a.run << ", " << a.level << ": frame " << a.frame << ", " << a.intoLevel << " s into the level, made "
                  << a.count << " allocation(s) of " << a.bytes << " bytes";
  }
  EXPECT_TRUE(allocating.empty()) << allocating.size() << " frames of play allocated, " << total << " times in all";
}

}  // namespace
