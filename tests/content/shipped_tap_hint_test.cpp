// The tutorial's tap hint on the shipped tutorial level: the hand and its press mark show the
// player to tap without standing over the play, on every phone shape and in a landscape window.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "flow/framing_report.h"
#include "level/camera_controller.h"
#include "level/cup_behaviour.h"
#include "level/cup_controller.h"
#include "level/level_behaviour.h"
#include "level/player_behaviour.h"
#include "platform/core/game_object.h"
#include "platform/engine/engine.h"
#include "platform/render/draw_list.h"
#include "platform/render/rendering.h"
#include "platform/ui/ui_layout.h"
#include "support/shipped_game.h"
#include "ui/tap_tutorial.h"

namespace {

// Frames the shipped tutorial level on a range of screen shapes and checks that neither widget of
// the tap hint meets a cup or the character on the screen. Widgets are measured by their laid-out
// corners and scene objects by projecting their drawn corners through the main camera, so both end
// up as a Box in the same screen units. For each shape the size is set first, then the UI laid out
// and the camera framed, and only then is anything measured.
constexpr float kHeight = 1000.0f;

// Starts inside out, so the first Add sets both corners to that point, and a box given no point
// reads as empty.
struct Box {
  glm::vec2 lo{1e9f};
  glm::vec2 hi{-1e9f};
  bool Empty() const { return lo.x > hi.x || lo.y > hi.y; }
  void Add(const glm::vec2& p) {
    lo = glm::min(lo, p);
    hi = glm::max(hi, p);
  }
  // Strict, so boxes that share only an edge do not overlap: 0 to 10 and 10 to 20 fail on 10 < 10.
  // An empty box overlaps nothing.
  bool Overlaps(const Box& o) const { return lo.x < o.hi.x && o.lo.x < hi.x && lo.y < o.hi.y && o.lo.y < hi.y; }
  std::string Describe() const {
    return "(" + std::to_string(lo.x) + ", " + std::to_string(lo.y) + ") to (" + std::to_string(hi.x) + ", " +
           std::to_string(hi.y) + ")";
  }
};

// What an object draws, as a rectangle on the screen.
Box Projected(const engine::GameObject& object) {
  std::vector<glm::vec3> corners;
  engine::AppendDrawnCorners(object, corners);
  Box box;
  // Corners with no screen point are skipped; if that is all of them, the box stays empty.
  for (const glm::vec3& p : corners)
    if (const auto s = engine::Camera::Main()->WorldToScreenPoint(p)) box.Add(glm::vec2(*s));
  return box;
}

// Looks at direct children only and returns the first match, or null.
const engine::GameObject* ChildNamed(const engine::GameObject& parent, const std::string& name) {
  for (const engine::Transform* child : parent.GetTransform().Children())
    if (child->GetGameObject().Name() == name) return &child->GetGameObject();
  return nullptr;
}

Box OnScreen(const engine::GameObject& widget) {
  Box box;
  if (const auto corners = engine::UiLayout::ScreenCorners(widget))
    for (const glm::vec2& c : *corners) box.Add(c);
  return box;
}

TEST(ShippedTapHintTest, TheHandAndItsPressMarkStayOffTheCupsAndTheCharacter) {
  const bool made = MakeShippedGame(1, [&](engine::Engine& engine) {
    const LevelBehaviour* level = PlayUntilLevelPrepared(engine);
    ASSERT_NE(level, nullptr);
    engine::Scene& scene = engine.Scene();
    const TapTutorial* tutorial = scene.FindObjectOfType<TapTutorial>();
    ASSERT_NE(tutorial, nullptr);
    const engine::GameObject* container = ChildNamed(tutorial->GetGameObject(), "Container");
    ASSERT_NE(container, nullptr);
    // An inactive hint could still have corners to measure, and the test would then judge
    // something the player does not see.
    ASSERT_TRUE(container->ActiveInHierarchy()) << "the tutorial level shows no tap hint";
    std::vector<std::pair<std::string, const engine::GameObject*>> hint;
    for (const char* part : {"Hand", "Indicator"}) {
      const engine::GameObject* widget = ChildNamed(*container, part);
      ASSERT_NE(widget, nullptr) << part;
      hint.emplace_back(part, widget);
    }
    std::vector<std::pair<std::string, const engine::GameObject*>> play;
    ASSERT_NE(level->Cups(), nullptr);
    for (const auto& ref : level->Cups()->Cups())
      if (const CupBehaviour* cup = ref.Get(); cup != nullptr && cup->GetGameObject().ActiveInHierarchy())
        play.emplace_back(cup->GetGameObject().Name(), &cup->GetGameObject());
    ASSERT_NE(level->Player(), nullptr);
    play.emplace_back("the character", &level->Player()->GetGameObject());
    // The character alone makes one, so this asks for at least one active cup.
    ASSERT_GE(play.size(), 2u);

    for (const ScreenShape& shape : FramingShapes()) {
      // The height is fixed and the width follows the aspect: 0.5 gives 500 by 1000.
      engine.SetScreenSize(kHeight * shape.aspect, kHeight);
      engine::UiLayout::Apply(scene);
      CameraController::Instance().FrameLevel();
      for (const auto& [part, widget] : hint) {
        const Box drawn = OnScreen(*widget);
        // An empty box would pass the overlap check unseen, so both sides must have drawn
        // something.
        ASSERT_FALSE(drawn.Empty()) << shape.name << ": " << part;
        for (const auto& [name, object] : play) {
          const Box taken = Projected(*object);
          ASSERT_FALSE(taken.Empty()) << shape.name << ": " << name;
          EXPECT_FALSE(drawn.Overlaps(taken)) << shape.name << ": the hint's " << part << " at " << drawn.Describe()
                                              << " covers " << name << " at " << taken.Describe();
        }
      }
    }
  });
  ASSERT_TRUE(made);
}

}  // namespace
