// The person-like bot: it presses the click target that looks like the way on by tapping the
// screen where the camera shows it, and one seed plays one game.
#include <gtest/gtest.h>

#include "support/shipped_game.h"
#include "flow/autoplay_bot.h"
#include "level/click_object.h"
#include "platform/render/rendering.h"
#include "support/physics_fixture.h"

namespace {

// Counts the pointer presses that reach its own object, so a test can compare what a target
// received with what the bot says it pressed.
class PressCounter final : public engine::Component {
 public:
  int presses = 0;

 protected:
  void OnPointerDown() override { ++presses; }
};

class BotClickTest : public PhysicsFixture {
 protected:
  BotClickTest() {
    world->SetScreenSize(1080.0f, 1920.0f);
    engine::GameObject& camera = Make("camera");
    camera.GetTransform().SetPosition({0.0f, 1.0f, 10.0f});
    // The half turn makes the camera at z = 10 look towards smaller z, where the targets stand at
    // z = 0. Without it they would be behind the camera and the bot would have nothing to press.
    camera.GetTransform().SetRotation(glm::angleAxis(glm::radians(180.0f), glm::vec3(0.0f, 1.0f, 0.0f)));
    camera.AddComponent<engine::Camera>();
  }

  // The colour and the winning flag are set separately, so a caller has to keep them in step. The
  // returned counter belongs to the object made here.
  PressCounter& Target(const char* name, const glm::vec3& position, const glm::vec4& color, bool wins) {
    engine::GameObject& object = Make(name);
    object.GetTransform().SetPosition(position);
    object.AddComponent<engine::Collider>()->SetShape(engine::BoxShape{{0.4f, 0.4f, 0.4f}});
    object.AddComponent<engine::Renderer>()->SetMaterial(engine::MakeMaterial(name, color));
    object.AddComponent<ClickObject>()->isSuccess = wins;
    return *object.AddComponent<PressCounter>();
  }
};

TEST_F(BotClickTest, ItTapsTheScreenOverTheGreenestTargetOnce) {
  PressCounter& stop = Target("stop", {-1.5f, 1.0f, 0.0f}, {0.9f, 0.1f, 0.1f, 1.0f}, false);
  PressCounter& go = Target("go", {1.5f, 1.0f, 0.0f}, {0.1f, 0.8f, 0.2f, 1.0f}, true);
  // Grey has more green than the red target, 0.5 against 0.1, but no lead over its other channels;
  // the green target leads its red by 0.7.
  PressCounter& grey = Target("grey", {0.0f, 2.5f, 0.0f}, {0.5f, 0.5f, 0.5f, 1.0f}, false);
  AutoplayBot* bot = Make("bot").AddComponent<AutoplayBot>();
  Frames(20);
  EXPECT_EQ(bot->ClickPresses(), 0) << "a player takes a moment";
  Frames(30);
  EXPECT_EQ(bot->ClickPresses(), 1);
  EXPECT_EQ(go.presses, 1) << "the press went through the screen to the green target";
  EXPECT_EQ(stop.presses, 0);
  EXPECT_EQ(grey.presses, 0);
  Frames(60);
  EXPECT_EQ(go.presses, 1) << "once while the scene plays on";
}

TEST_F(BotClickTest, ATargetOffTheScreenIsNotPressed) {
  // Ten units behind the camera. It is green and winning, so only its place can rule it out, and
  // 60 frames outlast the 50 in which the visible target is pressed.
  PressCounter& behind = Target("behind", {0.0f, 1.0f, 20.0f}, {0.1f, 0.8f, 0.2f, 1.0f}, true);
  AutoplayBot* bot = Make("bot").AddComponent<AutoplayBot>();
  Frames(60);
  EXPECT_EQ(bot->ClickPresses(), 0);
  EXPECT_EQ(behind.presses, 0);
}

// ---- on the shipped content ----

ShippedResult PlayLevel(int level, std::uint64_t seed, float jitterMs) {
  ShippedRun run;
  run.seed = seed;
  run.preferences = StoreAtRegularLevel(level);
  run.options.levels = 1;
  run.options.autoplay = true;
  run.options.tapJitterMs = jitterMs;
  run.options.maxGameSeconds = 200.0;
  return PlayShipped(std::move(run));
}

TEST(BotGameTest, OneSeedPlaysOneGame) {
  const ShippedResult first = PlayLevel(5, 7, 40.0f);
  const ShippedResult again = PlayLevel(5, 7, 40.0f);
  // Two runs that never started could also compare equal, so this comes first; the tap count below
  // guards against two idle games in the same way.
  ASSERT_TRUE(first.installed);
  EXPECT_EQ(first.lines, again.lines);
  EXPECT_EQ(first.botTaps, again.botTaps);
  EXPECT_GT(first.botTaps, 0);
}

// On a level with a guard, whose ball is saved only through a narrow window.
TEST(BotGameTest, ThePlayersErrorChangesHowTheGameGoes) {
  // Level and seed are the same in both runs, so only the jitter can make their lines differ.
  const ShippedResult steady = PlayLevel(45, 7, 0.0f);
  const ShippedResult shaky = PlayLevel(45, 7, 120.0f);
  ASSERT_EQ(steady.summary.levels.size(), 1u);
  ASSERT_EQ(shaky.summary.levels.size(), 1u);
  EXPECT_NE(steady.lines, shaky.lines);
}

}  // namespace
