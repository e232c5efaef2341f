// The window runner on a scripted window and a recording renderer: presses from the window reach
// the engine once per tap, the real-time loop stands while hidden and clamps stalls, pictures
// are made on the fixed step, and the shipped content gets a look for everything it leaves bare.
#include <gtest/gtest.h>

#include <deque>
#include <thread>

#include "content/content_loader.h"
#include "support/shipped_game.h"
#include "flow/window_game.h"
#include "level/cup_behaviour.h"
#include "level/player_behaviour.h"
#include "platform/physics/bullet/bullet_physics.h"
#include "platform/render/rendering.h"
#include "platform/rig/rig.h"
#include "support/engine_fixture.h"

namespace {

using engine::WindowEvent;
using Kind = engine::WindowEvent::Kind;

// Each frame's poll hands out the next batch of scripted events.
class ScriptedWindow final : public engine::Window {
 public:
  std::deque<std::vector<WindowEvent>> script;
  bool visible = true;
  int presented = 0;
  int waits = 0;
  std::function<void()> onPresent;

  glm::ivec2 DrawableSize() const override { return {200, 400}; }
  void PollEvents(std::vector<WindowEvent>& out) override {
    if (script.empty()) return;
    for (const WindowEvent& e : script.front()) {
      if (e.kind == Kind::Hidden) visible = false;
      if (e.kind == Kind::Shown) visible = true;
      out.push_back(e);
    }
    script.pop_front();
  }
  void WaitForEvent(double) override { ++waits; }
  void Present() override {
    ++presented;
    if (onPresent) onPresent();
  }
  bool Visible() const override { return visible; }
};

class RecordingRenderer final : public engine::SceneRenderer {
 public:
  std::vector<glm::ivec2> sizes;
  void Draw(const engine::DrawList&, const engine::SceneSettings&, glm::ivec2 size, glm::ivec2) override {
    sizes.push_back(size);
  }
  void Finish() override {}
  engine::Picture ReadPixels() override {
    engine::Picture image;
    image.width = 2;
    image.height = 2;
    image.rgba.assign(16, 7);
    return image;
  }
};

WindowEvent Pointer(Kind kind, glm::vec2 at, std::int64_t pointer) {
  WindowEvent e;
  e.kind = kind;
  e.position = at;
  e.pointer = pointer;
  return e;
}

WindowEvent Plain(Kind kind) {
  WindowEvent e;
  e.kind = kind;
  return e;
}

// Counts the frames on which the primary button's press began, and where.
class PressWatcher final : public engine::Component {
 public:
  std::vector<glm::vec2> presses;
  std::vector<float> deltas;

 protected:
  void OnUpdate() override {
    deltas.push_back(engine::Time::DeltaTime());
    if (engine::Input::PrimaryPressedThisFrame()) presses.push_back(engine::Input::PointerPosition());
  }
};

class WindowGameTest : public EngineFixture {
 protected:
  WindowGameTest() : game(*world, window, renderer) { watcher = Make("watcher").AddComponent<PressWatcher>(); }

  ScriptedWindow window;
  RecordingRenderer renderer;
  WindowGame game;
  PressWatcher* watcher = nullptr;
};

TEST_F(WindowGameTest, EveryTapIsOnePressAtItsPoint) {
  window.script = {
      {Pointer(Kind::PointerDown, {10, 20}, -1)},
      {Pointer(Kind::PointerUp, {10, 20}, -1)},
      // A second finger comes down while the first is held: a tap of its own.
      {Pointer(Kind::PointerDown, {30, 40}, 1)},
      {Pointer(Kind::PointerDown, {50, 60}, 2)},
      {Pointer(Kind::PointerUp, {50, 60}, 2), Pointer(Kind::PointerUp, {30, 40}, 1)},
      // An up with no down before it, and a whole tap within one frame.
      {Pointer(Kind::PointerUp, {1, 1}, 9)},
      {Pointer(Kind::PointerDown, {70, 80}, -1), Pointer(Kind::PointerUp, {70, 80}, -1)},
      {},
  };
  for (int i = 0; i < 8; ++i) game.Frame(1.0f / 60.0f);
  const std::vector<glm::vec2> expected = {{10, 20}, {30, 40}, {50, 60}, {70, 80}};
  EXPECT_EQ(watcher->presses, expected);
  EXPECT_FALSE(world->Input().PrimaryHeld());
  // The engine's screen is the window's picture, drawn once per frame.
  EXPECT_EQ(world->Settings().screenWidth, 200.0f);
  EXPECT_EQ(world->Settings().screenHeight, 400.0f);
  EXPECT_EQ(renderer.sizes.size(), 8u);
  EXPECT_EQ(window.presented, 8);
}

TEST_F(WindowGameTest, TheLoopStandsWhileHiddenAndEndsWhenTheWindowCloses) {
  window.script = {{}, {Plain(Kind::Hidden)}, {}, {}, {Plain(Kind::Shown)}, {}, {Plain(Kind::Quit)}};
  game.Run();
  EXPECT_TRUE(game.QuitRequested());
  // Hidden for two polls: no frame ran and nothing was drawn then.
  EXPECT_EQ(window.waits, 3);
  EXPECT_EQ(renderer.sizes.size(), 3u);
  // No catch-up after the pause: every frame was short.
  for (float delta : watcher->deltas) EXPECT_LT(delta, 0.05f);
}

TEST_F(WindowGameTest, AStallIsClampedNotReplayed) {
  window.script = {{}, {}, {}, {Plain(Kind::Quit)}};
  window.onPresent = [&] {
    if (window.presented == 1) std::this_thread::sleep_for(std::chrono::milliseconds(300));
  };
  game.Run(0.1f);
  ASSERT_EQ(watcher->deltas.size(), 3u);
  EXPECT_FLOAT_EQ(watcher->deltas[1], 0.1f);
  EXPECT_LT(world->Time().time, 0.2);
}

TEST_F(WindowGameTest, PicturesArePlayedOnTheFixedStep) {
  const engine::Picture picture = game.RunFixedFrames(30);
  EXPECT_NEAR(world->Time().time, 30.0 / 60.0, 1e-6);
  EXPECT_EQ(renderer.sizes.size(), 30u);
  EXPECT_EQ(picture.width, 2);
  for (float delta : watcher->deltas) EXPECT_FLOAT_EQ(delta, world->Time().fixedDeltaTime);
}

TEST_F(WindowGameTest, FrameTimesAreKeptWhenMeasuredAndSummarised) {
  game.SetMeasuring(true);
  game.RunFixedFrames(5);
  EXPECT_EQ(game.Times().update.size(), 5u);
  EXPECT_EQ(game.Times().draw.size(), 5u);
  FrameTimes times;
  for (int i = 1; i <= 100; ++i) {
    times.update.push_back(i);
    times.draw.push_back(2.0 * i);
  }
  EXPECT_EQ(FormatFrameStats(times),
            "frames 100: update median 51.00 ms, p99 99.00 ms, max 100.00 ms; "
            "draw median 102.00 ms, p99 198.00 ms, max 200.00 ms");
  EXPECT_EQ(FormatFrameStats(FrameTimes{}), "frames 0: update no frames; draw no frames");
}

// The shipped content in the window runner: what a player must see has something to draw.
TEST(StandInLookTest, ShippedLevelsGetALookForWhatTheyLeaveBare) {
  const content::ContentLoadResult loaded = content::LoadContent(ShippedContent());
  ASSERT_TRUE(loaded.Ok());
  engine::EngineSettings settings;
  settings.randomSeed = 3;
  settings.logToStderr = false;
  engine::Engine game(settings);
  game.Physics().SetBackend(std::make_unique<engine::BulletPhysicsBackend>());
  game.SetPreferences(StoreAtRegularLevel(5));
  ASSERT_TRUE(content::InstallContent(loaded, game.Scene(), {}));
  ScriptedWindow window;
  RecordingRenderer renderer;
  WindowGame play(game, window, renderer);
  play.RunFixedFrames(60);

  const PlayerBehaviour* character = game.Scene().FindObjectOfType<PlayerBehaviour>();
  ASSERT_NE(character, nullptr);
  for (const engine::Collider* part : character->GetGameObject().GetComponentsInChildren<engine::Collider>()) {
    if (part->IsTrigger()) continue;
    EXPECT_NE(part->GetComponent<engine::Renderer>(), nullptr) << part->GetGameObject().Name();
  }
  for (const engine::IKChain* arm : character->GetGameObject().GetComponentsInChildren<engine::IKChain>())
    EXPECT_NE(arm->GetComponent<engine::Renderer>(), nullptr);
  for (const engine::Rope* rope : game.Scene().FindObjectsOfType<engine::Rope>())
    EXPECT_NE(rope->GetComponent<engine::Renderer>(), nullptr);
  // The cups keep their own renderer (its material is their colour), fitted to the cup's walls:
  // the near cups and the wide ones alike.
  const auto cups = game.Scene().FindObjectsOfType<CupBehaviour>();
  ASSERT_FALSE(cups.empty());
  for (const CupBehaviour* cup : cups) {
    const auto renderers = cup->GetGameObject().GetComponents<engine::Renderer>();
    ASSERT_EQ(renderers.size(), 1u);
    EXPECT_EQ(renderers[0]->Mesh().kind, engine::MeshKind::Cup);
    const engine::Transform* walls = cup->GetTransform().FindChild("Walls");
    ASSERT_NE(walls, nullptr);
    const auto& shape = std::get<engine::CompoundShape>(walls->GetComponent<engine::Collider>()->Shape());
    const auto& base = std::get<engine::BoxShape>(shape.children.front().shape);
    EXPECT_NEAR(renderers[0]->Mesh().size.x, 2.0f * base.halfExtents.x, 1e-4f) << cup->GetGameObject().Name();
    EXPECT_EQ(renderers[0]->GetMaterial()->name, "Empty Cup");
  }
  const engine::Camera* camera = engine::Camera::Main();
  ASSERT_NE(camera, nullptr);
  EXPECT_FALSE(play.LastDrawList().items.empty());
}

}  // namespace
