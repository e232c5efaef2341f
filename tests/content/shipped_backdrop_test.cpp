// On a phone held upright the level fills the width and leaves most of the height above it: the
// stands behind the play fill a good part of that, from behind the play up, and stop short of the
// top of the screen so that a strip of sky shows over them on every level and phone shape. The sky
// over them is not left empty: something stands or floats in it.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "flow/base_scene_controller.h"
#include "level/camera_controller.h"
#include "level/level_behaviour.h"
#include "level/level_framing.h"
#include "platform/core/game_object.h"
#include "platform/engine/engine.h"
#include "platform/render/draw_list.h"
#include "platform/render/rendering.h"
#include "platform/ui/ui_layout.h"
#include "support/shipped_game.h"

namespace {

constexpr float kHeight = 1000.0f;
// Of the screen above the play's top, the part the stands cover at least.
constexpr float kMinCover = 0.4f;
// The stands' top stays below this fraction of the screen's height: the sky above them.
constexpr float kMaxTop = 0.98f;

struct Span {
  float low = 1e9f;
  float high = -1e9f;
};

// Of the sky above the stands, the share that drawn things cover less than this on some level and
// phone shape leaves the top of a tall phone blank.
constexpr float kMinSkyCover = 0.25f;

Span ScreenY(const std::vector<glm::vec3>& points) {
  Span span;
  const engine::Camera* camera = engine::Camera::Main();
  for (const glm::vec3& p : points)
    if (const auto s = camera->WorldToScreenPoint(p)) {
      span.low = std::min(span.low, s->y);
      span.high = std::max(span.high, s->y);
    }
  return span;
}

class ShippedBackdropTest : public ::testing::TestWithParam<int> {};

TEST_P(ShippedBackdropTest, TheStandsFillTheSkyAboveThePlayAndLeaveAStripAtTheTop) {
  const int stored = GetParam();
  ShippedGameOptions options;
  if (stored > 0) options.preferences = StoreAtRegularLevel(stored);
  const bool made = MakeShippedGameWith(1, std::move(options), [&](engine::Engine& engine) {
    const LevelBehaviour* level = PlayUntilLevelPrepared(engine);
    ASSERT_NE(level, nullptr);
    const engine::GameObject* stands = engine.Scene().FindActiveObject("Stands");
    ASSERT_NE(stands, nullptr) << "no stands behind the play";
    std::vector<glm::vec3> standCorners;
    engine::AppendDrawnCorners(*stands, standCorners);
    ASSERT_FALSE(standCorners.empty());

    for (const float aspect : {9.0f / 16.0f, 9.0f / 19.5f, 9.0f / 21.0f}) {
      engine.SetScreenSize(kHeight * aspect, kHeight);
      engine::UiLayout::Apply(engine.Scene());
      CameraController::Instance().FrameLevel();
      const Span play = ScreenY(GatherLevelBounds(*level).All());
      const Span back = ScreenY(standCorners);
      const std::string what = "aspect " + std::to_string(aspect) + ": play top " + std::to_string(play.high) +
                               ", stands " + std::to_string(back.low) + " to " + std::to_string(back.high);
      EXPECT_LE(back.low, play.high) << what;
      EXPECT_GE(back.high - play.high, kMinCover * (kHeight - play.high)) << what;
      EXPECT_LE(back.high, kMaxTop * kHeight) << what;
    }
  });
  ASSERT_TRUE(made);
}

// The share of the screen's band from `low` to `high` (in pixels up from the bottom) that the screen
// boxes of the scene's drawn leaves cover, sampled on a grid.
float CoveredShare(const engine::Scene& scene, float width, float low, float high) {
  struct Box {
    glm::vec2 lo{1e9f};
    glm::vec2 hi{-1e9f};
  };
  std::vector<Box> boxes;
  const engine::Camera* camera = engine::Camera::Main();
  for (const engine::Renderer* renderer : scene.FindObjectsOfType<engine::Renderer>()) {
    const engine::GameObject& object = renderer->GetGameObject();
    if (!renderer->Enabled() || !object.GetTransform().Children().empty()) continue;
    std::vector<glm::vec3> corners;
    engine::AppendDrawnCorners(object, corners);
    Box box;
    for (const glm::vec3& p : corners)
      if (const auto s = camera->WorldToScreenPoint(p)) {
        box.lo = glm::min(box.lo, glm::vec2(*s));
        box.hi = glm::max(box.hi, glm::vec2(*s));
      }
    if (box.lo.x <= box.hi.x) boxes.push_back(box);
  }
  constexpr int kSteps = 40;
  int covered = 0;
  for (int i = 0; i < kSteps; ++i)
    for (int j = 0; j < kSteps; ++j) {
      const glm::vec2 p(width * (static_cast<float>(i) + 0.5f) / kSteps,
                        low + (high - low) * (static_cast<float>(j) + 0.5f) / kSteps);
      for (const Box& b : boxes)
        if (p.x >= b.lo.x && p.x <= b.hi.x && p.y >= b.lo.y && p.y <= b.hi.y) {
          ++covered;
          break;
        }
    }
  return static_cast<float>(covered) / (kSteps * kSteps);
}

TEST_P(ShippedBackdropTest, SomethingFillsTheSkyAboveTheStands) {
  const int stored = GetParam();
  ShippedGameOptions options;
  if (stored > 0) options.preferences = StoreAtRegularLevel(stored);
  const bool made = MakeShippedGameWith(1, std::move(options), [&](engine::Engine& engine) {
    ASSERT_NE(PlayUntilLevelPrepared(engine), nullptr);
    const engine::GameObject* stands = engine.Scene().FindActiveObject("Stands");
    ASSERT_NE(stands, nullptr);
    std::vector<glm::vec3> standCorners;
    engine::AppendDrawnCorners(*stands, standCorners);
    for (const float aspect : {9.0f / 16.0f, 9.0f / 19.5f, 9.0f / 21.0f}) {
      engine.SetScreenSize(kHeight * aspect, kHeight);
      engine::UiLayout::Apply(engine.Scene());
      CameraController::Instance().FrameLevel();
      const float top = ScreenY(standCorners).high;
      const float share = CoveredShare(engine.Scene(), kHeight * aspect, top, kHeight);
      EXPECT_GE(share, kMinSkyCover) << "aspect " << aspect << ": the sky from " << top << " up is covered " << share;
    }
  });
  ASSERT_TRUE(made);
}

// The tutorial (framed closest), the first level and the last.
INSTANTIATE_TEST_SUITE_P(ShippedLevels, ShippedBackdropTest, ::testing::Values(0, 1, 12),
                         [](const ::testing::TestParamInfo<int>& paramInfo) {
                           return paramInfo.param == 0 ? std::string("Tutorial") : "Level" + std::to_string(paramInfo.param);
                         });

}  // namespace
