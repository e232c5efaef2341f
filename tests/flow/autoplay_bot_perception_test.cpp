// The bot plays from what is drawn: the bodies' velocities are nothing it can see, so garbage in
// them while it looks must not change a single tap.
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "flow/autoplay_bot.h"
#include "platform/core/game_object.h"
#include "platform/engine/engine.h"
#include "platform/physics/body_access.h"
#include "platform/physics/physics.h"
#include "support/shipped_game.h"

namespace {

// The true velocities, kept while the bot looks at garbage.
struct Hidden {
  struct Kept {
    engine::Ref<engine::RigidBody> body;
    glm::vec3 linear{0.0f};
    glm::vec3 angular{0.0f};
  };
  std::vector<Kept> kept;
  int frame = 0;
};

// Runs just before the bot: every body's velocity becomes garbage, without counting as set by
// the game, so that the simulation never sees it.
class Scrambler final : public engine::Component {
 public:
  std::shared_ptr<Hidden> hidden;

 protected:
  void OnUpdate() override {
    hidden->kept.clear();
    ++hidden->frame;
    for (engine::RigidBody* body : GetGameObject().Scene().FindObjectsOfType<engine::RigidBody>()) {
      hidden->kept.push_back({engine::Ref<engine::RigidBody>(body), body->Velocity(), body->AngularVelocity()});
      const float f = static_cast<float>(hidden->frame);
      engine::RigidBodyAccess::WriteBackVelocity(*body, glm::vec3(37.0f - f, -11.0f * f, 23.0f + 0.5f * f),
                                                 glm::vec3(f, -f, 3.0f));
    }
  }
};

// Runs just after the bot: the true velocities back before anything else reads them.
class Restorer final : public engine::Component {
 public:
  std::shared_ptr<Hidden> hidden;

 protected:
  void OnUpdate() override {
    for (const Hidden::Kept& k : hidden->kept)
      if (engine::RigidBody* body = k.body.Get()) engine::RigidBodyAccess::WriteBackVelocity(*body, k.linear, k.angular);
    hidden->kept.clear();
  }
};

struct Played {
  std::vector<int> tapFrames;
  int presses = 0;
};

Played Play(int level, std::uint64_t seed, float jitterMs, bool scramble) {
  Played played;
  ShippedGameOptions options;
  options.preferences = StoreAtRegularLevel(level);
  const bool made = MakeShippedGameWith(seed, std::move(options), [&](engine::Engine& engine) {
    auto hidden = std::make_shared<Hidden>();
    // Updates run in the order the components were made: scrambler, bot, restorer.
    if (scramble) engine.Scene().CreateObject("Scrambler").AddComponent<Scrambler>()->hidden = hidden;
    AutoplayBot* bot = engine.Scene().CreateObject("Autoplay").AddComponent<AutoplayBot>();
    bot->TapJitterMs = jitterMs;
    if (scramble) engine.Scene().CreateObject("Restorer").AddComponent<Restorer>()->hidden = hidden;
    engine::SteppedClock clock(engine);
    int taps = 0;
    for (int frame = 0; frame < 60 * 60; ++frame) {
      clock.AdvanceFrames(1);
      for (; taps < bot->Taps(); ++taps) played.tapFrames.push_back(frame);
    }
    played.presses = bot->ButtonPresses();
  });
  EXPECT_TRUE(made);
  return played;
}

TEST(BotPerceptionTest, GarbageInTheBodiesVelocitiesChangesNoTap) {
  struct Case {
    int level;
    std::uint64_t seed;
    float jitterMs;
  };
  // A level of one launcher and one of four, steady and shaky.
  const Case cases[] = {{1, 3, 0.0f}, {5, 7, 40.0f}, {10, 11, 80.0f}};
  for (const Case& c : cases) {
    const Played seen = Play(c.level, c.seed, c.jitterMs, false);
    const Played blind = Play(c.level, c.seed, c.jitterMs, true);
    EXPECT_FALSE(seen.tapFrames.empty()) << "level " << c.level;
    EXPECT_EQ(seen.tapFrames, blind.tapFrames) << "level " << c.level << ", seed " << c.seed;
    EXPECT_EQ(seen.presses, blind.presses) << "level " << c.level << ", seed " << c.seed;
  }
}

}  // namespace
