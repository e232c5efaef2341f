/*
 * Measures how the level fills a screen of a given aspect. MeasureFraming finds the level in play,
 * gives the engine a trial screen size, lays out the UI, frames the camera and calls Measure, then
 * restores the old size by the same steps. Measure projects the level's bounds through the main
 * camera, testing each point against the edges and the top bar while Spans collect the extents.
 * Screen y grows upwards from 0 at the bottom.
 */
#include "flow/framing_report.h"

#include <algorithm>
#include <limits>

#include "level/camera_controller.h"
#include "level/level_behaviour.h"
#include "level/level_framing.h"
#include "platform/core/game_object.h"
#include "platform/engine/engine.h"
#include "platform/render/rendering.h"
#include "platform/ui/ui_layout.h"
#include "platform/ui/ui_widgets.h"

namespace {

// Clear of the screen's edges by at least this much of its width or height.
constexpr float kEdge = 0.01f;
// The size the figures are measured at; they depend on the shape alone.
constexpr float kMeasureHeight = 1920.0f;

LevelBehaviour* LevelInPlay(engine::Scene& scene) {
  for (LevelBehaviour* level : scene.FindObjectsOfType<LevelBehaviour>())
    if (level->CurrentLevelData() != nullptr) return level;
  return nullptr;
}

// The lowest screen row that the UI's top bar covers: the shown widgets anchored to the top.
float TopBarBottom(const engine::Scene& scene, float height) {
  // With no top bar found, the limit stays at the screen's full height.
  float bottom = height;
  for (engine::GameObject* object : engine::UiLayout::DrawOrder(scene)) {
    const auto* rect = object->GetComponent<engine::RectTransform>();
    // Both anchors must sit on the top edge. A panel stretched over the whole screen has its lower
    // anchor at 0 and is passed over; counting it would leave no room below the bar.
    if (rect == nullptr || rect->anchorMin.y < 1.0f || rect->anchorMax.y < 1.0f) continue;
    if (object->GetComponent<engine::Image>() == nullptr) continue;
    if (const auto corners = engine::UiLayout::ScreenCorners(*object))
      for (const glm::vec2& c : *corners) bottom = std::min(bottom, c.y);
  }
  return bottom;
}

// Starts inside out, so the first value added sets both ends. While nothing has been added low
// stays above high, and Size gives 0.
struct Span {
  float low = std::numeric_limits<float>::infinity();
  float high = -std::numeric_limits<float>::infinity();
  void Add(float v) {
    low = std::min(low, v);
    high = std::max(high, v);
  }
  float Size() const { return high > low ? high - low : 0.0f; }
};

FramingFigures Measure(const LevelBehaviour& level, const engine::Scene& scene, float width, float height) {
  FramingFigures figures;
  const engine::Camera* camera = engine::Camera::Main();
  if (camera == nullptr) return figures;
  const LevelBounds bounds = GatherLevelBounds(level);
  const float top = TopBarBottom(scene, height);
  bool inside = true;
  Span x, cupY, characterY;
  auto project = [&](const std::vector<glm::vec3>& points, Span* y) {
    for (const glm::vec3& p : points) {
      const std::optional<glm::vec3> s = camera->WorldToScreenPoint(p);
      // A point the camera can't place on the screen fails the test and adds nothing to the
      // extents.
      if (!s) {
        inside = false;
        continue;
      }
      // One point outside settles it for good. At 1080 x 1920, x must lie within 10.8 to 1069.2
      // and y between 19.2 and the top bar; no further margin is taken below the bar.
      inside = inside && s->x >= kEdge * width && s->x <= (1.0f - kEdge) * width && s->y >= kEdge * height && s->y <= top;
      x.Add(s->x);
      if (y != nullptr) y->Add(s->y);
    }
  };
  project(bounds.launchers, nullptr);
  project(bounds.cups, &cupY);
  project(bounds.character, &characterY);
  project(bounds.swing, nullptr);
  project(bounds.board, nullptr);
  project(bounds.others, nullptr);
  // Empty lists would pass the test with no point checked, so launchers and a character are
  // required.
  figures.inside = inside && !bounds.launchers.empty() && !bounds.character.empty();
  figures.widthShare = x.Size() / width;
  // Without a projected cup, low is still infinite; the share is then 0.
  figures.floorShare = cupY.low <= cupY.high ? cupY.low / height : 0.0f;
  figures.characterShare = characterY.Size() / height;
  return figures;
}

}  // namespace

const std::vector<ScreenShape>& FramingShapes() {
  static const std::vector<ScreenShape> shapes = {
      {"3:4", 3.0f / 4.0f}, {"9:16", 9.0f / 16.0f}, {"9:19.5", 9.0f / 19.5f}, {"9:21", 9.0f / 21.0f}, {"16:9", 16.0f / 9.0f}};
  return shapes;
}

std::optional<FramingFigures> MeasureFraming(engine::Engine& engine, float aspect) {
  engine::Scene& scene = engine.Scene();
  const LevelBehaviour* level = LevelInPlay(scene);
  // Written as a negation so that NaN is refused along with zero and negative shapes.
  if (level == nullptr || !(aspect > 0.0f)) return std::nullopt;
  const float oldWidth = engine.Settings().screenWidth;
  const float oldHeight = engine.Settings().screenHeight;
  // TopBarBottom reads the widgets' corners, so the layout has to be applied at the new size
  // before anything is measured.
  auto frameFor = [&](float width, float height) {
    engine.SetScreenSize(width, height);
    engine::UiLayout::Apply(scene);
    CameraController::Instance().FrameLevel();
  };
  // An aspect of 9:16 gives 1920 * 0.5625 = 1080.
  const float width = kMeasureHeight * aspect;
  frameFor(width, kMeasureHeight);
  const FramingFigures figures = Measure(*level, scene, width, kMeasureHeight);
  // The figures are plain values taken before this, so restoring the screen doesn't alter them.
  frameFor(oldWidth, oldHeight);
  return figures;
}
