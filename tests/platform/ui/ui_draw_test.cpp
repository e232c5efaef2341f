// What the UI pass is given: images in the hierarchy's order with their buttons' tints, round
// corners and pictures at the screen's scale, and texts as glyphs inside their rectangles.
#include <gmock/gmock.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/render/picture.h"
#include "platform/ui/ui_draw.h"
#include "platform/ui/ui_font.h"
#include "platform/ui/ui_texture.h"
#include "platform/ui/ui_widgets.h"
#include "support/engine_fixture.h"

using engine::Button;
using engine::Canvas;
using engine::GameObject;
using engine::Image;
using engine::RectTransform;
using engine::UiDrawList;
using engine::UiLayout;

namespace {

// Tests build boxes under one shared canvas, change widgets or the screen size, then call
// Collect() again and inspect the quads it returns.
class UiDrawTest : public EngineFixture {
 protected:
  UiDrawTest() { canvas = Make("Canvas").AddComponent<Canvas>(); }

  // Without a parent the box hangs directly under the canvas. Anchors and pivot are all zero, so
  // `position` is the offset of the box's corner from its parent's corner: {100, 200} with size
  // {400, 120} covers 100 to 500 across and 200 to 320 down, in canvas units.
  GameObject& Box(const char* name, glm::vec2 position, glm::vec2 size, GameObject* parent = nullptr) {
    GameObject& object = Make(name, parent != nullptr ? &parent->GetTransform() : &canvas->GetTransform());
    auto* r = object.AddComponent<RectTransform>();
    r->anchorMin = r->anchorMax = r->pivot = glm::vec2(0.0f);
    r->size = size;
    object.GetTransform().SetLocalPosition(glm::vec3(position, 0.0f));
    return object;
  }

  // Layout runs before collecting, so changes to the screen size or to the boxes since the last
  // call show up in the quads. The list is new each time, and tests without text can leave the
  // font null.
  UiDrawList Collect(engine::UiFont* font = nullptr) {
    UiLayout::Apply(scene());
    UiDrawList list;
    engine::CollectUiDrawList(scene(), font, list);
    return list;
  }

  // The colour of each quad, in drawing order.
  static std::vector<glm::vec4> Colors(const UiDrawList& list) {
    std::vector<glm::vec4> colors;
    // Each quad takes six vertices, and the first one stands for the colour of the whole quad.
    for (std::size_t i = 0; i < list.vertices.size(); i += 6) colors.push_back(list.vertices[i].color);
    return colors;
  }

  Canvas* canvas = nullptr;
};

// The expected order is depth first: the panel, then the button inside it, then the panel's later
// sibling. The fully transparent image adds no quad, so three colours remain out of four images.
TEST_F(UiDrawTest, ImagesAreDrawnInHierarchyOrderWithTheirButtonsTint) {
  GameObject& panel = Box("panel", {0, 0}, {1080, 1920});
  panel.AddComponent<Image>()->SetColor({0, 0, 1, 1});
  GameObject& buttonObject = Box("button", {100, 100}, {200, 100}, &panel);
  buttonObject.AddComponent<Image>()->SetColor({1, 1, 1, 1});
  auto* button = buttonObject.AddComponent<Button>();
  GameObject& top = Box("top", {0, 0}, {10, 10});
  top.AddComponent<Image>()->SetColor({1, 0, 0, 1});
  Box("clear", {0, 0}, {10, 10}).AddComponent<Image>()->SetColor({1, 1, 1, 0});  // nothing to draw

  struct Case {
    const char* what;
    bool interactable, pressed;
    glm::vec4 buttonColor;
  };
  // The button's image is white, so the expected colour is the tint itself. The tints are read
  // from the button, which leaves their shades free to change without touching this test.
  const Case cases[] = {
      {"at rest", true, false, glm::vec4(1.0f)},
      {"held down", true, true, button->pressedTint},
      {"disabled", false, false, button->disabledTint},
  };
  for (const Case& c : cases) {
    button->SetInteractable(c.interactable);
    button->SetPressed(c.pressed);
    EXPECT_THAT(Colors(Collect()), ::testing::ElementsAre(glm::vec4(0, 0, 1, 1), c.buttonColor, glm::vec4(1, 0, 0, 1)))
        << c.what;
  }
  // Only the panel is switched off, yet its child button must vanish with it, leaving just the red
  // box.
  panel.SetActive(false);
  EXPECT_THAT(Colors(Collect()), ::testing::ElementsAre(glm::vec4(1, 0, 0, 1))) << "a hidden panel with its button";
}

TEST_F(UiDrawTest, CornersAndQuadsFollowTheScreensScale) {
  GameObject& pill = Box("pill", {100, 200}, {400, 120});
  pill.AddComponent<Image>()->SetCornerRadius(60.0f);
  Box("square", {0, 0}, {50, 50}).AddComponent<Image>();
  // A third of 1080 by 1920, so every canvas length is divided by 3. The pill's half width goes
  // from 200 to 66.7 and its radius from 60 to 20, which is also half its scaled height.
  world->SetScreenSize(360, 640);
  const UiDrawList list = Collect();
  ASSERT_EQ(list.QuadCount(), 2u);
  const engine::UiVertex& corner = list.vertices[0];
  EXPECT_NEAR(corner.position.x, 100.0f / 3, 1e-3f);
  EXPECT_NEAR(corner.position.y, 200.0f / 3, 1e-3f);
  EXPECT_NEAR(corner.halfSize.x, 200.0f / 3, 1e-3f);
  EXPECT_NEAR(corner.radius, 20.0f, 1e-3f) << "in screen pixels";
  // Vertex 6 is the first of the second quad, the square whose radius was never set.
  EXPECT_EQ(list.vertices[6].radius, 0.0f);
  EXPECT_EQ(list.batches.size(), 1u) << "plain colours share one batch";
}

TEST_F(UiDrawTest, PicturesAreReadOnceAndSharedAndBadOnesAreNamed) {
  // The process id keeps test processes running at the same time out of each other's files.
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("cupmatch_ui_draw_" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  engine::Picture picture;
  picture.width = 2;
  picture.height = 2;
  // Four RGBA pixels of four bytes each, which is the 16 expected of the loaded texture below.
  picture.rgba = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
  std::string error;
  ASSERT_TRUE(engine::WritePng(picture, folder / "dot.png", error)) << error;
  const auto first = engine::LoadUiTexture(folder / "dot.png", error);
  ASSERT_NE(first, nullptr) << error;
  EXPECT_EQ(first->width, 2);
  EXPECT_EQ(first->pixels.size(), 16u);
  // The extra "." spells the same file differently, so sharing must depend on the file and not on
  // the exact path text. `first` still holds the texture at this point.
  EXPECT_EQ(engine::LoadUiTexture(folder / "." / "dot.png", error), first) << "one texture for one file";

  GameObject& a = Box("a", {0, 0}, {10, 10});
  a.AddComponent<Image>()->SetTexture(first);
  Box("b", {0, 0}, {10, 10}).AddComponent<Image>();
  const UiDrawList list = Collect();
  // Going from a textured image to a plain one starts a new batch, and the plain batch carries a
  // null texture.
  ASSERT_EQ(list.batches.size(), 2u);
  EXPECT_EQ(list.batches[0].texture, first.get());
  EXPECT_EQ(list.batches[1].texture, nullptr);

  {
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // loader opens the file.
    std::ofstream(folder / "broken.png") << "not a picture";
  }
  for (const char* name : {"broken.png", "missing.png"}) {
    // Clearing the message first makes sure the name found in it comes from this load and not from
    // the one before.
    error.clear();
    EXPECT_EQ(engine::LoadUiTexture(folder / name, error), nullptr);
    EXPECT_THAT(error, ::testing::HasSubstr(name));
  }
  std::filesystem::remove_all(folder);
}

TEST_F(UiDrawTest, TextIsDrawnAsGlyphsInsideItsRectangleOverItsImage) {
  std::string error;
  const auto font = engine::UiFont::Load(engine::FindUiFont(std::filesystem::path(CUPMATCH_SOURCE_DIR) / "content"), error);
  if (font == nullptr) GTEST_SKIP() << error;
  GameObject& label = Box("label", {300, 1700}, {480, 120});
  label.AddComponent<Image>()->SetColor({0, 0, 0, 0.5f});
  auto* text = label.AddComponent<engine::Text>();
  text->SetText("Level 3");
  text->SetFontSize(60.0f);
  text->SetColor({1, 1, 0, 1});
  // The same label is checked at scale 1 and at scale 1/3, with a single font serving both.
  for (const glm::vec2 screen : {glm::vec2(1080, 1920), glm::vec2(360, 640)}) {
    world->SetScreenSize(screen.x, screen.y);
    const UiDrawList list = Collect(font.get());
    // "Level 3" has seven characters, but the space draws nothing, which leaves six glyph quads.
    ASSERT_EQ(list.QuadCount(), 1u + 6u) << "the image, then one quad per letter";
    EXPECT_EQ(list.vertices[0].glyph, 0.0f);
    const float s = screen.x / 1080.0f;
    // Starts at 6 to pass over the image's quad. The label spans 300 to 780 by 1700 to 1820 in
    // canvas units, so on the small screen its glyphs must lie within 100 to 260 across.
    for (std::size_t i = 6; i < list.vertices.size(); ++i) {
      const engine::UiVertex& v = list.vertices[i];
      EXPECT_EQ(v.glyph, 1.0f);
      EXPECT_EQ(v.color, glm::vec4(1, 1, 0, 1));
      EXPECT_GE(v.position.x, 300 * s);
      EXPECT_LE(v.position.x, 780 * s);
      EXPECT_GE(v.position.y, 1700 * s);
      EXPECT_LE(v.position.y, 1820 * s);
    }
    // The text comes after its image, so the last batch is the one that draws from the font's
    // atlas. The list refers to that atlas by address.
    EXPECT_EQ(list.batches.back().texture, &font->Atlas());
  }
}

}  // namespace
