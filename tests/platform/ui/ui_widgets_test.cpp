/*
 * Checks buttons, images and the canvas as plain components, without any layout or pointer input.
 * Buttons are clicked by calling Click, with their own and their parent's active flags switched in
 * turn. Colour tweens are started on images and driven by running fixture frames, and the values
 * are read halfway and at the end. The frame counts rely on the fixture's fixed step, by which 15
 * frames are a quarter of a second.
 */
#include <gmock/gmock.h>

#include "platform/ui/ui_widgets.h"
#include "support/engine_fixture.h"

using engine::Button;
using engine::Image;
using engine::UiTweens;

namespace {

class UiWidgetsTest : public EngineFixture {};

TEST_F(UiWidgetsTest, ButtonCallsItsBindingsOnlyWhileInteractableAndShown) {
  engine::GameObject& panel = Make("panel");
  // The button is a child of the panel so that it can be hidden in two ways: by its own flag or
  // through its parent's.
  auto* button = Make("button", &panel.GetTransform()).AddComponent<Button>();
  int clicks = 0;
  button->onClick.AddListener([&] { ++clicks; });

  struct Case {
    const char* what;
    bool interactable, panelActive, buttonActive;
    bool called;
  };
  const Case cases[] = {
      {"interactable and shown", true, true, true, true},
      {"not interactable", false, true, true, false},
      {"its panel hidden", true, false, true, false},
      {"itself hidden", true, true, false, false},
  };
  // All three switches are set for every row, so no row depends on what the one before it left.
  for (const auto& c : cases) {
    clicks = 0;
    button->SetInteractable(c.interactable);
    panel.SetActive(c.panelActive);
    button->GetGameObject().SetActive(c.buttonActive);
    // Click reports whether the listeners were called, so a caller can tell a refused click from
    // one that went through.
    EXPECT_EQ(button->Click(), c.called) << c.what;
    EXPECT_EQ(clicks, c.called ? 1 : 0) << c.what;
  }
}

// A new image is opaque white, so halfway to {0, 0.5, 1, 0.5} red is 0.5, blue is still 1 and
// alpha is 0.75. Linear easing is set because these halves hold for a straight line.
TEST_F(UiWidgetsTest, ColourTweenReachesTheColourAndAlphaTweenMovesOnlyTheAlpha) {
  auto* tinted = Make("tinted").AddComponent<Image>();
  auto* faded = Make("faded").AddComponent<Image>();
  faded->SetColor({0.2f, 0.4f, 0.6f, 0.0f});
  UiTweens::Color(*tinted, {0.0f, 0.5f, 1.0f, 0.5f}, 0.5f).SetEase(engine::Ease::Linear);
  UiTweens::Alpha(*faded, 1.0f, 0.5f).SetEase(engine::Ease::Linear);

  Frames(15);
  const glm::vec4 half = tinted->Color();
  EXPECT_NEAR(half.r, 0.5f, 1e-4f);
  EXPECT_NEAR(half.b, 1.0f, 1e-4f);
  EXPECT_NEAR(half.a, 0.75f, 1e-4f);
  EXPECT_NEAR(faded->Alpha(), 0.5f, 1e-4f);
  // The alpha tween has to write alpha alone. If it wrote back a whole colour remembered from its
  // start, this 0.9 would be gone on the next frame.
  faded->SetColor({0.9f, 0.9f, 0.9f, faded->Alpha()});  // a colour change during the fade stays
  Frames(15);
  // Compared exactly: a finished tween lands on its target and not on a rounded value near it.
  EXPECT_EQ(tinted->Color(), glm::vec4(0.0f, 0.5f, 1.0f, 0.5f));
  EXPECT_EQ(faded->Color(), glm::vec4(0.9f, 0.9f, 0.9f, 1.0f));
}

// A tween left running would write to a destroyed image. It has to stop with its target, and a
// stopped tween does not count as completed.
TEST_F(UiWidgetsTest, ImageTweensEndWithTheImage) {
  engine::GameObject& object = Make("image");
  auto* image = object.AddComponent<Image>();
  bool completed = false;
  auto handle = UiTweens::Alpha(*image, 0.0f, 0.5f).OnComplete([&] { completed = true; });
  Frames(5);
  engine::Destroy(object);
  // The tween lasts 30 frames and 5 have passed, so 60 more would have finished it had it gone on.
  Frames(60);
  EXPECT_FALSE(completed);
  EXPECT_FALSE(handle.IsActive());
}

TEST_F(UiWidgetsTest, CanvasFollowsTheScreenSize) {
  auto* canvas = Make("canvas").AddComponent<engine::Canvas>();
  EXPECT_EQ(canvas->Width(), world->Settings().screenWidth);
  // The canvas shows the new size at once, with no frame or layout in between. Width and Height
  // are the screen's pixels, not the scaled size in reference units.
  world->SetScreenSize(720.0f, 1280.0f);
  EXPECT_EQ(canvas->Width(), 720.0f);
  EXPECT_EQ(canvas->Height(), 1280.0f);
}

}  // namespace
