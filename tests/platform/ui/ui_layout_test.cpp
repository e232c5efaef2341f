// The UI on the screen: canvases scaled from their reference resolution, rectangles kept at
// their anchors as the screen changes, drawing order by hierarchy, and presses that the UI takes
// before anything else sees them.
#include <gmock/gmock.h>

#include "platform/core/input.h"
#include "platform/ui/ui_layout.h"
#include "platform/ui/ui_widgets.h"
#include "support/engine_fixture.h"

using engine::Button;
using engine::Canvas;
using engine::GameObject;
using engine::Image;
using engine::RectTransform;
using engine::UiLayout;

namespace {

// Counts the frames on which a component sees a press, as the hands and the tap tutorial do.
class PressWatcher final : public engine::Component {
 public:
  // Counts frames, not presses: two presses handled in one frame would add one.
  int presses = 0;

 protected:
  // A press the UI has taken reads as no press here, so the count stays put for it. This is the
  // game's side of the press tests, set against the button's side in clicks.
  void OnUpdate() override {
    if (engine::Input::PrimaryPressedThisFrame()) ++presses;
  }
};

class UiLayoutTest : public EngineFixture {
 protected:
  // Runs after EngineFixture has made the engine, which Make needs. The canvas keeps its default
  // reference resolution, 1080 x 1920 by the numbers the tests expect, and the watcher is made
  // outside it.
  UiLayoutTest() {
    GameObject& root = Make("Canvas");
    canvas = root.AddComponent<Canvas>();
    watcher = Make("watcher").AddComponent<PressWatcher>();
  }

  // With no parent given, the widget goes straight under the canvas. The size is added to the span
  // between the anchors: anchors 0 to 1 on a 1080 wide canvas with a size of -40 give a width of
  // 1040. The position is the pivot's offset from the anchors, in canvas units.
  GameObject& Widget(const char* name, GameObject* parent, glm::vec2 anchorMin, glm::vec2 anchorMax, glm::vec2 pivot,
                     glm::vec2 size, glm::vec2 position = glm::vec2(0.0f)) {
    GameObject& object = Make(name, parent != nullptr ? &parent->GetTransform() : &canvas->GetTransform());
    auto* r = object.AddComponent<RectTransform>();
    r->anchorMin = anchorMin;
    r->anchorMax = anchorMax;
    r->pivot = pivot;
    r->size = size;
    object.GetTransform().SetLocalPosition(glm::vec3(position, 0.0f));
    return object;
  }

  // Anchors and pivot are all at the bottom left, so the position is the button's lower left
  // corner measured from its parent's. At {100, 100} with size {200, 100} it covers 100 to 300
  // across and 100 to 200 up, which are also screen pixels at scale 1.
  Button* MakeButton(const char* name, glm::vec2 position, glm::vec2 size, GameObject* parent = nullptr) {
    GameObject& object = Widget(name, parent, glm::vec2(0.0f), glm::vec2(0.0f), glm::vec2(0.0f), size, position);
    object.AddComponent<Image>();
    auto* button = object.AddComponent<Button>();
    // The listener copies the pointer, not the text, so the name must outlive the button; the
    // tests pass string literals.
    button->onClick.AddListener([this, name] { clicks.push_back(name); });
    return button;
  }

  void Screen(float width, float height) { world->SetScreenSize(width, height); }
  void Press(glm::vec2 at) { world->Input().QueuePress(at); }
  // QueueRelease takes no position, so the pointer has to be moved before it.
  void Release(glm::vec2 at) {
    world->Input().SetPointerPosition(at);
    world->Input().QueueRelease();
  }
  // Queues both halves before a frame runs, so one frame handles the press and the release
  // together. The test has to call Frames for either to take effect.
  void Tap(glm::vec2 at) {
    Press(at);
    Release(at);
  }

  // Corners run anticlockwise from the bottom left: 0 bottom left, 1 bottom right, 2 top right, 3
  // top left, with y growing upwards. An object with no rectangle makes value() throw, which fails
  // the test.
  static glm::vec2 Corner(const GameObject& object, int i) { return UiLayout::ScreenCorners(object).value()[static_cast<std::size_t>(i)]; }

  Canvas* canvas = nullptr;
  PressWatcher* watcher = nullptr;
  std::vector<std::string> clicks;
};

// The canvas size is the screen size divided by the scale. Matched by width, 540 x 1200 gives 540
// / 1080 = 0.5 and a height of 1200 / 0.5 = 2400. Expand takes the smaller of the two ratios, so
// neither side falls below its reference: 1080 x 1800 has 1 and 0.9375, and at 0.9375 the width
// grows to 1152.
TEST_F(UiLayoutTest, CanvasScalesItsReferenceResolutionByTheMatchedSide) {
  struct Case {
    glm::vec2 screen;
    Canvas::Match match;
    float scale;
    glm::vec2 size;
  };
  const Case cases[] = {
      {{1080, 1920}, Canvas::Match::Width, 1.0f, {1080, 1920}},
      {{360, 640}, Canvas::Match::Width, 1.0f / 3.0f, {1080, 1920}},
      {{540, 1200}, Canvas::Match::Width, 0.5f, {1080, 2400}},    // a taller phone: more room below and above
      {{960, 540}, Canvas::Match::Height, 540.0f / 1920.0f, {1920.0f * 960.0f / 540.0f, 1920}},
      {{540, 1200}, Canvas::Match::Expand, 0.5f, {1080, 2400}},
      {{960, 540}, Canvas::Match::Expand, 540.0f / 1920.0f, {1920.0f * 960.0f / 540.0f, 1920}},
      {{1080, 1800}, Canvas::Match::Expand, 1800.0f / 1920.0f, {1080.0f * 1920.0f / 1800.0f, 1920}},
  };
  for (const Case& c : cases) {
    Screen(c.screen.x, c.screen.y);
    canvas->SetMatchSide(c.match);
    EXPECT_FLOAT_EQ(canvas->ScaleFactor(), c.scale) << c.screen.x << "x" << c.screen.y;
    EXPECT_NEAR(canvas->Size().x, c.size.x, 1e-2f);
    EXPECT_NEAR(canvas->Size().y, c.size.y, 1e-2f);
    UiLayout::Apply(scene());
    // The layout writes the scale into the canvas's own transform, where the children inherit it;
    // depth stays at 1.
    EXPECT_EQ(canvas->GetTransform().LocalScale(), glm::vec3(c.scale, c.scale, 1.0f));
  }
}

TEST_F(UiLayoutTest, WidgetsStayAtTheirAnchorsOnEveryScreen) {
  // A 120 px button 40 px from the right and 60 px from the top; a bar stretched along the
  // bottom with 20 px margins; a 200 px box in the middle.
  GameObject& corner = Widget("corner", nullptr, {1, 1}, {1, 1}, {1, 1}, {120, 120}, {-40, -60});
  GameObject& bar = Widget("bar", nullptr, {0, 0}, {1, 0}, {0.5f, 0}, {-40, 100}, {0, 20});
  GameObject& middle = Widget("middle", nullptr, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {200, 200});
  // Back to the first screen last: moving with the anchors must not drift.
  for (const glm::vec2 screen : {glm::vec2(1080, 1920), glm::vec2(360, 640), glm::vec2(540, 1200), glm::vec2(1080, 1920)}) {
    Screen(screen.x, screen.y);
    UiLayout::Apply(scene());
    // Width alone gives the scale here, as each of these screens is at least as tall for its width
    // as 1080 x 1920. At 360 x 640 it is 1/3, which puts the corner button's right edge at 360 -
    // 13.33 = 346.67.
    const float s = screen.x / 1080.0f;
    const std::string at = std::to_string(int(screen.x)) + "x" + std::to_string(int(screen.y));
    EXPECT_NEAR(Corner(corner, 2).x, screen.x - 40 * s, 1e-2f) << at;
    EXPECT_NEAR(Corner(corner, 2).y, screen.y - 60 * s, 1e-2f) << at;
    EXPECT_NEAR(Corner(corner, 0).x, screen.x - 160 * s, 1e-2f) << at;
    EXPECT_NEAR(Corner(bar, 0).x, 20 * s, 1e-2f) << at;
    EXPECT_NEAR(Corner(bar, 1).x, screen.x - 20 * s, 1e-2f) << at;
    EXPECT_NEAR(Corner(bar, 0).y, 20 * s, 1e-2f) << at;
    EXPECT_NEAR(Corner(bar, 3).y, 120 * s, 1e-2f) << at;
    const glm::vec2 centre = UiLayout::ScreenCenter(middle).value();
    EXPECT_NEAR(centre.x, screen.x / 2, 1e-2f) << at;
    EXPECT_NEAR(centre.y, screen.y / 2, 1e-2f) << at;
  }
}

// A phone's notch, rounded corners and home bar: the widgets keep inside the safe area, even
// under a full-screen panel, while a backdrop stretched over the screen still covers all of it.
TEST_F(UiLayoutTest, WidgetsKeepInsideTheScreensSafeArea) {
  struct Case {
    const char* what;
    glm::vec2 screen;
    // In the order left, right, bottom, top, as the rows and the checks below use them, and in
    // screen pixels: the checks add them without multiplying by the scale.
    engine::ScreenInsets insets;
  };
  const Case cases[] = {
      {"no insets", {1080, 1920}, {}},
      {"a notch at the top", {1080, 1920}, {0, 0, 0, 141}},
      {"a notch and a home bar, on a smaller screen", {540, 1200}, {0, 0, 34, 70}},
      {"turned: the notch on the left", {1920, 1080}, {141, 0, 63, 0}},
      {"turned the other way", {1920, 1080}, {0, 141, 63, 0}},
  };
  // A top bar's button on the canvas; a panel over the whole screen with a backdrop and a
  // button in its bottom left corner; a box in the middle.
  GameObject& topRight = Widget("top right", nullptr, {1, 1}, {1, 1}, {1, 1}, {120, 120}, {-40, -60});
  GameObject& panel = Widget("panel", nullptr, {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0});
  GameObject& backdrop = Widget("backdrop", &panel, {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0});
  GameObject& bottomLeft = Widget("bottom left", &panel, {0, 0}, {0, 0}, {0, 0}, {100, 100}, {20, 20});
  GameObject& middle = Widget("middle", nullptr, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {200, 200});
  for (const Case& c : cases) {
    Screen(c.screen.x, c.screen.y);
    world->SetScreenInsets(c.insets);
    canvas->SetMatchSide(Canvas::Match::Expand);
    UiLayout::Apply(scene());
    const float s = canvas->ScaleFactor();
    const engine::ScreenInsets& i = c.insets;
    EXPECT_NEAR(Corner(topRight, 2).x, c.screen.x - i.right - 40 * s, 1e-2f) << c.what;
    EXPECT_NEAR(Corner(topRight, 2).y, c.screen.y - i.top - 60 * s, 1e-2f) << c.what;
    EXPECT_NEAR(Corner(bottomLeft, 0).x, i.left + 20 * s, 1e-2f) << c.what;
    EXPECT_NEAR(Corner(bottomLeft, 0).y, i.bottom + 20 * s, 1e-2f) << c.what;
    // The centre is that of the safe area, not of the screen: with 141 on the left and 63 at the
    // bottom of 1920 x 1080 it is (141 + 1920) / 2 = 1030.5 across and (63 + 1080) / 2 = 571.5 up.
    const glm::vec2 centre = UiLayout::ScreenCenter(middle).value();
    EXPECT_NEAR(centre.x, (i.left + c.screen.x - i.right) / 2, 1e-2f) << c.what;
    EXPECT_NEAR(centre.y, (i.bottom + c.screen.y - i.top) / 2, 1e-2f) << c.what;
    for (const GameObject* whole : {&panel, &backdrop}) {
      EXPECT_NEAR(Corner(*whole, 0).x, 0, 1e-2f) << c.what << ": " << whole->Name();
      EXPECT_NEAR(Corner(*whole, 0).y, 0, 1e-2f) << c.what << ": " << whole->Name();
      EXPECT_NEAR(Corner(*whole, 2).x, c.screen.x, 1e-2f) << c.what << ": " << whole->Name();
      EXPECT_NEAR(Corner(*whole, 2).y, c.screen.y, 1e-2f) << c.what << ": " << whole->Name();
    }
  }
}

// The frame's layout passes over what is hidden; shown again, a widget lands where a layout of
// everything would have put it, after screens it missed.
TEST_F(UiLayoutTest, AWidgetHiddenWhileTheScreenChangedShowsAtItsAnchors) {
  GameObject& panel = Widget("panel", nullptr, {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0});
  GameObject& corner = Widget("corner", &panel, {1, 1}, {1, 1}, {1, 1}, {120, 120}, {-40, -60});
  // Lays the widgets out once while they show, so the corner already has a place from the 1080 x
  // 1920 screen when it is hidden.
  UiLayout::ApplyShown(scene());
  panel.SetActive(false);
  for (const glm::vec2 screen : {glm::vec2(360, 640), glm::vec2(540, 1200)}) {
    Screen(screen.x, screen.y);
    UiLayout::ApplyShown(scene());
  }
  panel.SetActive(true);
  UiLayout::ApplyShown(scene());
  const float s = 540.0f / 1080.0f;
  // The margins are halved with the canvas: the corner belongs at 540 - 20 = 520 and 1200 - 30 =
  // 1170.
  EXPECT_NEAR(Corner(corner, 2).x, 540 - 40 * s, 1e-2f);
  EXPECT_NEAR(Corner(corner, 2).y, 1200 - 60 * s, 1e-2f);
}

TEST_F(UiLayoutTest, ChildrenFollowTheirParentsMovesAndScales) {
  GameObject& card = Widget("card", nullptr, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {400, 400});
  // A handle slid by the logic: its local x is the offset from the card's centre.
  GameObject& handle = Widget("handle", &card, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {50, 50}, {30, 0});
  UiLayout::Apply(scene());
  EXPECT_NEAR(UiLayout::ScreenCenter(handle)->x, 540 + 30, 1e-3f);
  handle.GetTransform().SetLocalPosition({-30, 0, 0});
  UiLayout::Apply(scene());
  EXPECT_NEAR(UiLayout::ScreenCenter(handle)->x, 540 - 30, 1e-3f) << "layout keeps what the logic set";
  // A pulse scales the card about its pivot: the handle's offset shrinks with it.
  card.GetTransform().SetLocalScale({0.5f, 0.5f, 1});
  // No layout runs between the scaling and these reads, so the corners must come from the current
  // transforms. The offset of -30 becomes -15 and the card's 400 px become 200.
  EXPECT_NEAR(UiLayout::ScreenCenter(handle)->x, 540 - 15, 1e-3f);
  EXPECT_NEAR(Corner(card, 1).x - Corner(card, 0).x, 200, 1e-3f);
}

TEST_F(UiLayoutTest, AnObjectWithoutARectangleFillsItsParent) {
  GameObject& panel = Widget("panel", nullptr, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {300, 200});
  GameObject& group = Make("group", &panel.GetTransform());
  UiLayout::Apply(scene());
  // The group takes the panel's rectangle, 300 x 200 around {540, 960}: its left edge is at 390
  // and its top at 1060.
  EXPECT_NEAR(Corner(group, 0).x, 540 - 150, 1e-3f);
  EXPECT_NEAR(Corner(group, 2).y, 960 + 100, 1e-3f);
  EXPECT_FALSE(UiLayout::LocalRect(watcher->GetGameObject()).has_value()) << "not under a canvas";
}

// A parent is drawn before its children and earlier siblings before later ones, and the hit test
// wants the last drawn target under the point. So the order in which the widgets are made below
// matters.
TEST_F(UiLayoutTest, DrawingOrderIsTheHierarchyAndTheTopmostTargetTakesThePress) {
  GameObject& back = Widget("back", nullptr, {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0});
  back.AddComponent<Image>()->SetRaycastTarget(true);
  Button* low = MakeButton("low", {100, 100}, {300, 300}, &back);
  Button* high = MakeButton("high", {200, 200}, {300, 300});
  GameObject& decoration = Widget("decoration", nullptr, {0, 0}, {0, 0}, {0, 0}, {1080, 1920});
  decoration.AddComponent<Image>();  // drawn over everything, but takes no presses
  UiLayout::Apply(scene());

  const std::vector<GameObject*> order = UiLayout::DrawOrder(scene());
  std::vector<std::string> names;
  for (const GameObject* o : order) names.push_back(o->Name());
  EXPECT_THAT(names, ::testing::ElementsAre("Canvas", "back", "low", "high", "decoration"));

  struct Case {
    glm::vec2 at;
    const char* hit;
  };
  // low covers 100 to 400 on both axes and high 200 to 500. {250, 250} is in both and goes to the
  // later one, {450, 450} is in high alone, and {900, 1500} leaves only the backing panel.
  const Case cases[] = {
      {{150, 150}, "low"}, {{250, 250}, "high"}, {{450, 450}, "high"}, {{900, 1500}, "back"}};
  for (const Case& c : cases) {
    GameObject* hit = UiLayout::HitTest(scene(), c.at);
    ASSERT_NE(hit, nullptr) << c.at.x << ", " << c.at.y;
    EXPECT_EQ(hit->Name(), c.hit) << c.at.x << ", " << c.at.y;
  }
  high->GetGameObject().SetActive(false);
  EXPECT_EQ(UiLayout::HitTest(scene(), {250, 250})->Name(), "low") << "a hidden button takes nothing";
  back.SetActive(false);
  EXPECT_EQ(UiLayout::HitTest(scene(), {250, 250}), nullptr) << "with its parent";
  (void)low;
}

TEST_F(UiLayoutTest, AButtonClicksWhenPressedAndReleasedInsideIt) {
  Button* button = MakeButton("button", {100, 100}, {200, 100});
  // The button spans 100 to 300 by 100 to 200, so the release moved by {40, 10} to {240, 160} is
  // still inside.
  const glm::vec2 inside(200, 150), outside(600, 600);
  struct Case {
    const char* what;
    glm::vec2 press, release;
    bool sameFrame;
    bool clicked;
    bool cancelled = false;
  };
  const Case cases[] = {
      {"a tap inside", inside, inside, true, true},
      {"pressed, held, let go inside", inside, inside + glm::vec2(40, 10), false, true},
      {"pressed inside, let go outside", inside, outside, false, false},
      {"pressed outside, let go inside", outside, inside, false, false},
      {"pressed, held, the touch cancelled inside", inside, inside, false, false, true},
  };
  for (const Case& c : cases) {
    clicks.clear();
    Press(c.press);
    if (c.sameFrame) {
      Release(c.release);
      Frames(1);
    } else {
      Frames(1);
      EXPECT_EQ(button->Pressed(), c.press == inside) << c.what << ": held down";
      EXPECT_EQ(button->Tint(), c.press == inside ? button->pressedTint : glm::vec4(1.0f)) << c.what;
      Frames(2);
      if (c.cancelled) {
        // The pointer is still inside the button when the touch is cancelled, so the cancel alone
        // has to prevent the click.
        world->Input().SetPointerPosition(c.release);
        world->Input().QueueCancel();
      } else {
        Release(c.release);
      }
      Frames(1);
    }
    EXPECT_EQ(clicks.size(), c.clicked ? 1u : 0u) << c.what;
    EXPECT_FALSE(button->Pressed()) << c.what << ": let go";
  }
}

TEST_F(UiLayoutTest, APressOnTheUiIsNotSeenByTheGameAndOneBesideItIs) {
  Button* button = MakeButton("button", {100, 100}, {200, 100});
  Tap({200, 150});
  Frames(1);
  EXPECT_EQ(watcher->presses, 0) << "the button took it";
  EXPECT_EQ(clicks.size(), 1u);
  button->SetInteractable(false);
  Tap({200, 150});
  Frames(1);
  EXPECT_EQ(watcher->presses, 0) << "a disabled button still covers the scene";
  EXPECT_EQ(clicks.size(), 1u);
  EXPECT_EQ(button->Tint(), button->disabledTint);
  Tap({700, 900});
  Frames(1);
  EXPECT_EQ(watcher->presses, 1) << "nothing of the UI there";
}

TEST_F(UiLayoutTest, ACoverShownOverAButtonTakesEveryPress) {
  MakeButton("button", {100, 100}, {200, 100});
  GameObject& cover = Widget("cover", nullptr, {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0});
  cover.AddComponent<Image>()->SetRaycastTarget(true);
  cover.SetActive(false);

  // Shown between the press and the release: the release is not the button's.
  Press({200, 150});
  Frames(1);
  cover.SetActive(true);
  // Same place as the press, so only the cover, now on top, keeps this from being a click.
  Release({200, 150});
  Frames(1);
  EXPECT_TRUE(clicks.empty());
  // While it shows, taps anywhere reach nothing.
  for (const glm::vec2 at : {glm::vec2(200, 150), glm::vec2(700, 900)}) {
    Tap(at);
    Frames(1);
  }
  EXPECT_TRUE(clicks.empty());
  EXPECT_EQ(watcher->presses, 0);
  cover.SetActive(false);
  Tap({200, 150});
  Frames(1);
  EXPECT_EQ(clicks.size(), 1u);
}

TEST_F(UiLayoutTest, AWidgetScaledToNothingHasNoInside) {
  Button* button = MakeButton("button", {100, 100}, {200, 100});
  button->GetTransform().SetLocalScale(glm::vec3(0.0f));
  UiLayout::Apply(scene());
  // The point is the button's pivot, which the rectangle has shrunk to, so it is the likeliest to
  // count as inside by mistake.
  EXPECT_FALSE(UiLayout::Contains(button->GetGameObject(), {100, 100}));
  EXPECT_EQ(UiLayout::HitTest(scene(), {100, 100}), nullptr);
}

}  // namespace
