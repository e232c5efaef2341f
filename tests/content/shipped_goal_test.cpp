// The goal reads on the screen: every shipped level shows exactly its goal on the board, one
// ball per marked cup, and seen through the level camera the board's balls stand in the cups'
// order, left to right by slot, each over the cup it asks for.
#include <algorithm>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "flow/base_scene_controller.h"
#include "level/ball_board_behaviour.h"
#include "level/cup_behaviour.h"
#include "level/cup_controller.h"
#include "level/level_behaviour.h"
#include "platform/engine/engine.h"
#include "platform/io/preferences.h"
#include "platform/render/rendering.h"
#include "support/shipped_game.h"

namespace {

struct Seen {
  std::string level;
  std::vector<glm::vec3> balls;  // screen points of the board's balls, in board order
  std::vector<glm::vec3> cups;   // screen points of the marked cups' rims, in slot order
  std::vector<int> slots;        // the marked cups' slots
  float screenWidth = 0.0f;
};

// Plays stored level `storedLevel` (0: the tutorial) until it is in play and looks at it.
std::optional<Seen> Look(int storedLevel) {
  std::optional<Seen> seen;
  ShippedGameOptions options;
  options.preferences = storedLevel > 0 ? StoreAtRegularLevel(storedLevel) : std::make_unique<engine::MemoryPreferenceStore>();
  MakeShippedGameWith(1, std::move(options), [&](engine::Engine& engine) {
    engine::SteppedClock clock(engine);
    const auto* controller = engine.Scene().FindObjectOfType<BaseSceneController>();
    LevelBehaviour* level = nullptr;
    for (int frame = 0; frame < 120 && level == nullptr; ++frame) {
      clock.AdvanceFrames(1);
      if (controller != nullptr && controller->GetCurrentLevel() != nullptr &&
          controller->GetCurrentLevel()->CurrentLevelData() != nullptr)
        level = controller->GetCurrentLevel();
    }
    const engine::Camera* camera = engine::Camera::Main();
    if (level == nullptr || camera == nullptr || level->Board() == nullptr || level->Cups() == nullptr) return;
    Seen s;
    s.level = level->GetGameObject().Name();
    s.screenWidth = engine::Screen::Width();
    for (const auto& ball : level->Board()->Balls())
      if (const auto at = camera->WorldToScreenPoint(ball->GetTransform().Position())) s.balls.push_back(*at);
    const auto& cups = level->Cups()->Cups();
    const std::vector<bool>& marks = level->CurrentLevelData()->CupIndices;
    for (std::size_t i = 0; i < cups.size() && i < marks.size(); ++i) {
      if (!marks[i]) continue;
      const engine::Transform& cup = cups[i]->GetTransform();
      const auto* renderer = cups[i]->GetComponent<engine::Renderer>();
      const float rim = renderer != nullptr ? renderer->Mesh().size.y : 0.0f;
      if (const auto at = camera->WorldToScreenPoint(cup.TransformPoint(glm::vec3(0.0f, rim, 0.0f)))) {
        s.cups.push_back(*at);
        s.slots.push_back(static_cast<int>(i));
      }
    }
    seen = s;
  });
  return seen;
}

// The indices of the points from the left of the screen to the right.
std::vector<int> LeftToRight(const std::vector<glm::vec3>& points) {
  std::vector<int> order(points.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return points[static_cast<std::size_t>(a)].x < points[static_cast<std::size_t>(b)].x; });
  return order;
}

std::string Text(const std::vector<int>& values) {
  std::string text;
  for (int v : values) text += (text.empty() ? "" : " ") + std::to_string(v);
  return text;
}

class ShippedGoalTest : public ::testing::TestWithParam<int> {};

TEST_P(ShippedGoalTest, TheBoardShowsTheGoalOverItsCupsInSlotOrder) {
  const std::optional<Seen> seen = Look(GetParam());
  ASSERT_TRUE(seen.has_value()) << "the level did not come into play";
  const Seen& s = *seen;
  ASSERT_FALSE(s.cups.empty()) << s.level;
  // A ball beyond the marked cups asks for nothing, yet the player reads it as part of the goal.
  ASSERT_EQ(s.balls.size(), s.cups.size()) << s.level << ": board balls against marked cups";

  std::vector<int> bySlot(s.cups.size());
  std::iota(bySlot.begin(), bySlot.end(), 0);
  EXPECT_EQ(Text(LeftToRight(s.cups)), Text(bySlot)) << s.level << ": marked cups (slots " << Text(s.slots)
                                                      << ") from left to right on the screen";
  EXPECT_EQ(Text(LeftToRight(s.balls)), Text(LeftToRight(s.cups))) << s.level << ": board balls against their cups";

  // Each ball stands over its own cup: above it, nearer to it across the screen than to any other
  // marked cup, and no further off than a cup is wide.
  for (std::size_t i = 0; i < s.balls.size(); ++i) {
    EXPECT_GT(s.balls[i].y, s.cups[i].y) << s.level << ": ball " << i << " is not above its cup";
    EXPECT_LT(std::abs(s.balls[i].x - s.cups[i].x), 0.06f * s.screenWidth)
        << s.level << ": ball " << i << " at x " << s.balls[i].x << ", its cup at " << s.cups[i].x;
    std::size_t nearest = 0;
    for (std::size_t j = 1; j < s.cups.size(); ++j)
      if (std::abs(s.cups[j].x - s.balls[i].x) < std::abs(s.cups[nearest].x - s.balls[i].x)) nearest = j;
    EXPECT_EQ(nearest, i) << s.level << ": ball " << i << " at x " << s.balls[i].x << " stands nearest to marked cup "
                          << nearest << " at x " << s.cups[nearest].x;
  }
}

INSTANTIATE_TEST_SUITE_P(TheTutorialAndEveryRegularLevel, ShippedGoalTest, ::testing::Range(0, ShippedRegularLevelCount() + 1),
                         [](const ::testing::TestParamInfo<int>& paramInfo) {
                           return paramInfo.param == 0 ? std::string("Tutorial") : "Level" + std::to_string(paramInfo.param);
                         });

}  // namespace
