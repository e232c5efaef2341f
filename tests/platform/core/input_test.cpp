// The one place input enters the game: whatever queues pointer events (a window, the bot, an
// input source), the frame that takes them shows them to the observer in order, and an input
// source's events count in the frame it was polled for.
#include <gtest/gtest.h>

#include <map>

#include "support/engine_fixture.h"

namespace {

using Kind = engine::PointerEvent::Kind;

class Observer final : public engine::InputObserver {
 public:
  std::vector<std::pair<std::uint64_t, std::vector<engine::PointerEvent>>> frames;
  void FrameInput(const std::vector<engine::PointerEvent>& events) override {
    frames.emplace_back(engine::Engine::Current().Time().frameCount, events);
  }
};

class Source final : public engine::InputSource {
 public:
  std::map<std::uint64_t, engine::PointerEvent> at;
  void Poll(engine::InputState& state) override {
    const auto found = at.find(engine::Engine::Current().Time().frameCount);
    if (found != at.end()) state.Queue(found->second);
  }
};

class InputBoundaryTest : public EngineFixture {};

TEST_F(InputBoundaryTest, TheFrameThatTakesTheEventsShowsThemInOrder) {
  Observer observer;
  world->Input().SetObserver(&observer);
  auto source = std::make_unique<Source>();
  source->at[2] = {Kind::Press, {5, 6}};
  source->at[3] = {Kind::Release, {5, 6}};
  world->SetInputSource(std::move(source));

  // Queued between frames, as the window and the bot do.
  world->Input().QueuePress({1, 2});
  world->Input().SetPointerPosition({9, 9});  // a press is queued: it keeps its point
  world->Input().QueueRelease();
  Frames(1);
  EXPECT_TRUE(world->Input().PrimaryPressedThisFrame());
  EXPECT_EQ(world->Input().PointerPosition(), glm::vec2(1, 2));
  Frames(1);
  EXPECT_TRUE(world->Input().PrimaryPressedThisFrame()) << "the source's press counts in the frame it was polled for";
  EXPECT_TRUE(world->Input().PrimaryHeld());
  Frames(1);
  EXPECT_FALSE(world->Input().PrimaryHeld());
  world->Input().SetPointerPosition({7, 8});
  Frames(1);
  EXPECT_EQ(world->Input().PointerPosition(), glm::vec2(7, 8));
  EXPECT_FALSE(world->Input().PrimaryPressedThisFrame());

  const std::vector<std::pair<std::uint64_t, std::vector<engine::PointerEvent>>> expected = {
      {1, {{Kind::Press, {1, 2}}, {Kind::Release, {1, 2}}}},
      {2, {{Kind::Press, {5, 6}}}},
      {3, {{Kind::Release, {5, 6}}}},
      {4, {{Kind::Move, {7, 8}}}},
  };
  EXPECT_EQ(observer.frames, expected);
  world->Input().SetObserver(nullptr);
  Frames(1);
  EXPECT_EQ(observer.frames.size(), 4u);
}

}  // namespace

namespace {

// A cancelled press is let go as a release is, and says so until the next press.
TEST_F(InputBoundaryTest, ACancelledPressIsLetGoAndToldApartFromARelease) {
  engine::InputState& input = world->Input();
  input.QueuePress({3, 4});
  Frames(1);
  ASSERT_TRUE(input.PrimaryHeld());
  input.QueueCancel();
  Frames(1);
  EXPECT_FALSE(input.PrimaryHeld());
  EXPECT_TRUE(input.PressCancelled());
  EXPECT_EQ(input.PointerPosition(), glm::vec2(3, 4)) << "where the press was";
  input.QueuePress({5, 6});
  input.QueueRelease();
  Frames(1);
  EXPECT_TRUE(input.PrimaryPressedThisFrame());
  EXPECT_FALSE(input.PressCancelled()) << "a new press that is let go";
}

}  // namespace
