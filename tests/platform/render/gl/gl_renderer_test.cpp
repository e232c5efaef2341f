// The OpenGL renderer's pictures, read back: colours where the camera projects objects, the
// background elsewhere, shadows from the sun, smoothed edges, gamma-correct output.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/render/camera_framing.h"
#include "platform/render/draw_list.h"
#include "platform/render/gl/gl_renderer.h"
#include "platform/render/gl/gpu_waits.h"
#include "platform/render/rendering.h"
#include "platform/window/sdl/sdl_window.h"
#include "support/engine_fixture.h"

namespace {

class GlRendererTest : public EngineFixture {
 protected:
  // Skips the test where no window or renderer can be made, for example on a machine without a
  // display. A skip here keeps the test's body from running, so the tests use the renderer without
  // checking it.
  void SetUp() override {
    engine::SdlWindowOptions options;
    options.width = 64;
    options.height = 64;
    options.hidden = true;
    options.vsync = false;
    opened = engine::OpenSdlWindow(options);
    if (opened.window == nullptr) GTEST_SKIP() << "no OpenGL context can be made here: " << opened.error;
    // Needs the OpenGL context that the window has just made, so the order of these two steps is
    // fixed.
    engine::GlRendererResult gl = engine::MakeGlRenderer();
    if (gl.renderer == nullptr) GTEST_SKIP() << "no renderer on this context: " << gl.error;
    renderer = std::move(gl.renderer);
  }

  engine::Camera& CameraAt(const glm::vec3& position, const glm::vec3& euler) {
    engine::GameObject& object = Make("Main Camera");
    object.GetTransform().SetPosition(position);
    object.GetTransform().SetRotation(glm::quat(glm::radians(euler)));
    return *object.AddComponent<engine::Camera>();
  }

  engine::GameObject& Thing(const glm::vec3& position, engine::ColliderShape shape, const glm::vec4& color) {
    engine::GameObject& object = Make("thing");
    object.GetTransform().SetPosition(position);
    object.AddComponent<engine::Collider>()->SetShape(std::move(shape));
    object.AddComponent<engine::Renderer>()->SetMaterial(engine::MakeMaterial("m", color));
    return object;
  }

  engine::Picture Render(glm::ivec2 size = {160, 120}) {
    // The screen gets the picture's size so that a projected point is also a pixel of the picture.
    // For the same reason the tests look up pixels after rendering, when this size is in force.
    world->SetScreenSize(static_cast<float>(size.x), static_cast<float>(size.y));
    // Leaves the UI quads in the list alone: a test can add them before rendering and still find
    // them drawn.
    engine::CollectDrawList(scene(), settings, Now(), list);
    renderer->Draw(list, settings, size, size);
    return renderer->ReadPixels();
  }

  // Rounds down to the pixel that contains the point. Like the screen, the picture counts its rows
  // from the bottom.
  static glm::ivec2 Pixel(const engine::Camera& camera, const glm::vec3& world) {
    const auto screen = camera.WorldToScreenPoint(world);
    EXPECT_TRUE(screen.has_value());
    return screen ? glm::ivec2(glm::floor(glm::vec2(*screen))) : glm::ivec2(0);
  }

  // The background reaches the picture as it is set, with no gamma encoding, so it is only scaled
  // to bytes.
  glm::ivec3 Background() const { return glm::ivec3(glm::round(settings.background * 255.0f)); }

  engine::SdlWindowResult opened;
  // Declared after the window so that it is destroyed before it, while the context it draws with
  // still exists.
  std::unique_ptr<engine::SceneRenderer> renderer;
  engine::SceneSettings settings;
  engine::DrawList list;
};

glm::ivec3 Rgb(const glm::u8vec4& p) { return {p.r, p.g, p.b}; }

void ExpectNear(const glm::ivec3& actual, const glm::ivec3& expected, int tolerance, const char* what) {
  EXPECT_LE(std::abs(actual.r - expected.r), tolerance) << what << ": " << actual.r << " " << actual.g << " " << actual.b;
  EXPECT_LE(std::abs(actual.g - expected.g), tolerance) << what << ": " << actual.r << " " << actual.g << " " << actual.b;
  EXPECT_LE(std::abs(actual.b - expected.b), tolerance) << what << ": " << actual.r << " " << actual.g << " " << actual.b;
}

TEST_F(GlRendererTest, ObjectsShowTheirColourWhereTheCameraProjectsThemAndTheBackgroundElsewhere) {
  const engine::Camera& camera = CameraAt({0, 0, 0}, {0, 0, 0});
  // At distance 6 half the width is about 4.6, so x -1.2 lands near column 59 of 160 and 1.2 near
  // column 101. Each object reaches only about ten pixels from its centre.
  Thing({-1.2f, 0, 6}, engine::SphereShape{0.6f}, {0.9f, 0.1f, 0.1f, 1});
  Thing({1.2f, 0, 6}, engine::BoxShape{glm::vec3(0.5f)}, {0.1f, 0.8f, 0.2f, 1});
  const engine::Picture picture = Render();
  ASSERT_EQ(picture.width, 160);
  ASSERT_EQ(picture.height, 120);
  const glm::ivec2 red = Pixel(camera, {-1.2f, 0, 6});
  const glm::ivec2 green = Pixel(camera, {1.2f, 0, 6});
  EXPECT_GT(green.x, red.x) << "+x is on the right of the screen";
  const glm::ivec3 r = Rgb(picture.At(red.x, red.y));
  const glm::ivec3 g = Rgb(picture.At(green.x, green.y));
  // Compared as ratios, since the light changes how bright a colour is but leaves it clearly red
  // or green.
  EXPECT_GT(r.r, 2 * r.g);
  EXPECT_GT(r.r, 2 * r.b);
  EXPECT_GT(g.g, 2 * g.r);
  EXPECT_GT(g.g, g.b);
  ExpectNear(Rgb(picture.At(2, 2)), Background(), 1, "a corner");
  // Fifty rows above the centre, far beyond the top of both objects.
  ExpectNear(Rgb(picture.At(80, 110)), Background(), 1, "above the middle");
}

TEST_F(GlRendererTest, WithoutACameraThePictureIsTheBackground) {
  Thing({0, 0, 6}, engine::SphereShape{0.6f}, {0.9f, 0.1f, 0.1f, 1});
  const engine::Picture picture = Render({32, 32});
  for (int y = 0; y < 32; y += 5)
    for (int x = 0; x < 32; x += 5) ExpectNear(Rgb(picture.At(x, y)), Background(), 1, "anywhere");
}

TEST_F(GlRendererTest, WhatStandsInTheSunsWayDarkensTheGroundBehindIt) {
  // Straight down, so a shadow falls exactly below what casts it.
  settings.lightDirection = {0, -1, 0};
  const engine::Camera& camera = CameraAt({0, 6, 0}, {90, 0, 0});
  Thing({0, -0.5f, 0}, engine::BoxShape{{10, 0.5f, 10}}, {0.8f, 0.8f, 0.8f, 1});
  // Its shadow is around (2, 0, 0). The camera's line to that point passes the block's height at x
  // 1.5, just inside its edge at 1.6, so the pixel shows shaded ground and not the block.
  Thing({2, 1.5f, 0}, engine::BoxShape{{0.4f, 0.1f, 0.4f}}, {0.2f, 0.2f, 0.8f, 1});
  const engine::Picture picture = Render();
  const glm::ivec2 shaded = Pixel(camera, {2, 0, 0});
  // The mirror image of the shaded point: same distance and same angle to the camera, so only the
  // shadow can make them differ.
  const glm::ivec2 sunny = Pixel(camera, {-2, 0, 0});
  const glm::ivec3 dark = Rgb(picture.At(shaded.x, shaded.y));
  const glm::ivec3 lit = Rgb(picture.At(sunny.x, sunny.y));
  EXPECT_LT(dark.r + dark.g + dark.b, (lit.r + lit.g + lit.b) * 3 / 4);
}

// The shadow map covers the play the camera frames, wherever it stands: here far outside the
// settings' sphere around the origin.
TEST_F(GlRendererTest, ShadowsFollowThePlayTheCameraFrames) {
  settings.lightDirection = {0, -1, 0};
  const glm::vec3 play(30, 0, 0);
  engine::Camera& camera = CameraAt(play + glm::vec3(0, 6, 0), {90, 0, 0});
  Thing(play + glm::vec3(0, -0.5f, 0), engine::BoxShape{{10, 0.5f, 10}}, {0.8f, 0.8f, 0.8f, 1});
  Thing(play + glm::vec3(2, 1.5f, 0), engine::BoxShape{{0.4f, 0.1f, 0.4f}}, {0.2f, 0.2f, 0.8f, 1});
  std::vector<glm::vec3> framed;
  for (const glm::vec3 corner : {glm::vec3(-3, 0, -3), glm::vec3(3, 2, 3)}) framed.push_back(play + corner);
  camera.GetGameObject().AddComponent<engine::CameraFraming>()->SetTargets(framed, {}, glm::vec2(0.5f));
  const engine::Picture picture = Render();
  const glm::ivec2 shaded = Pixel(camera, play + glm::vec3(2, 0, 0));
  const glm::ivec2 sunny = Pixel(camera, play + glm::vec3(-2, 0, 0));
  const glm::ivec3 dark = Rgb(picture.At(shaded.x, shaded.y));
  const glm::ivec3 lit = Rgb(picture.At(sunny.x, sunny.y));
  EXPECT_LT(dark.r + dark.g + dark.b, (lit.r + lit.g + lit.b) * 3 / 4);
}

// At the window's own size the samples go straight into the window; a read-back still gets the
// frame just drawn, and the next, not one from before.
TEST_F(GlRendererTest, APictureDrawnStraightIntoTheWindowReadsBackAsDrawn) {
  const glm::ivec2 size = opened.window->DrawableSize();
  const engine::Camera& camera = CameraAt({0, 0, 0}, {0, 0, 0});
  engine::GameObject& ball = Thing({0, 0, 6}, engine::SphereShape{0.8f}, {0.9f, 0.1f, 0.1f, 1});
  for (const float x : {-1.0f, 1.0f}) {
    ball.GetTransform().SetPosition({x, 0, 6});
    const engine::Picture picture = Render(size);
    ASSERT_EQ(picture.width, size.x);
    ASSERT_EQ(picture.height, size.y);
    const glm::ivec2 on = Pixel(camera, {x, 0, 5.2f});
    const glm::ivec2 off = Pixel(camera, {-x, 0, 5.2f});
    const glm::ivec3 red = Rgb(picture.At(on.x, on.y));
    EXPECT_GT(red.r, red.g + 60) << "the ball at x " << x;
    ExpectNear(Rgb(picture.At(off.x, off.y)), Background(), 2, "where the ball is not");
  }
}

// A scene that stands still while the UI over it changes (a menu over a level): each picture
// has the scene and the UI as it is now, at the window's size and at another.
TEST_F(GlRendererTest, AStillSceneShowsUnderAUiThatChanges) {
  const engine::Camera& camera = CameraAt({0, 0, 0}, {0, 0, 0});
  Thing({0, 0, 6}, engine::SphereShape{0.8f}, {0.1f, 0.8f, 0.2f, 1});
  for (const glm::ivec2 size : {opened.window->DrawableSize(), glm::ivec2(160, 120)}) {
    for (const float x : {2.0f, static_cast<float>(size.x) - 12.0f}) {
      list.ui = {};
      engine::UiQuad q;
      q.corners[0] = {x, 2};
      q.corners[1] = {x + 10, 2};
      q.corners[2] = {x + 10, 12};
      q.corners[3] = {x, 12};
      q.color = {1, 0, 0, 1};
      list.ui.Add(q);
      const engine::Picture picture = Render(size);
      const int other = x < 10.0f ? size.x - 7 : 7;
      ExpectNear(Rgb(picture.At(static_cast<int>(x) + 5, 7)), {255, 0, 0}, 2, "the UI where it is now");
      ExpectNear(Rgb(picture.At(other, 7)), Background(), 2, "not where it was");
      const glm::ivec2 ball = Pixel(camera, {0, 0, 5.2f});
      const glm::ivec3 green = Rgb(picture.At(ball.x, ball.y));
      EXPECT_GT(green.g, green.r + 60) << "the scene under it, " << size.x << " by " << size.y;
    }
  }
  list.ui = {};
}

TEST_F(GlRendererTest, OutputIsGammaEncoded) {
  // A white face lit at 60 degrees, no ambient light: half the light, 0.5 ^ (1 / 2.2) encoded.
  settings.ambientIntensity = 0.0f;
  settings.lightIntensity = 1.0f;
  settings.lightColor = glm::vec3(1.0f);
  // The face looks along -z, so the light's share on it is cos(60 degrees) = 0.5.
  settings.lightDirection = {0, -std::sin(glm::radians(60.0f)), std::cos(glm::radians(60.0f))};
  const engine::Camera& camera = CameraAt({0, 0, 0}, {0, 0, 0});
  Thing({0, 0, 5}, engine::BoxShape{{3, 3, 0.1f}}, {1, 1, 1, 1});
  const engine::Picture picture = Render();
  // The box's near face, at 5 - 0.1.
  const glm::ivec2 middle = Pixel(camera, {0, 0, 4.9f});
  // About 186. Without the encoding the pixel would be near 128, far outside the tolerance of 3.
  const int expected = static_cast<int>(std::round(std::pow(0.5, 1.0 / 2.2) * 255.0));
  ExpectNear(Rgb(picture.At(middle.x, middle.y)), glm::ivec3(expected), 3, "half lit");
}

TEST_F(GlRendererTest, MultisamplingSmoothsEdges) {
  // Black, so that the red channel alone tells background, face and the blend between them.
  settings.background = glm::vec3(0.0f);
  CameraAt({0, 0, 0}, {0, 0, 0});
  engine::GameObject& tilted = Thing({0, 0, 5}, engine::BoxShape{{1, 1, 0.1f}}, {1, 1, 1, 1});
  // Tilted so that its sides cut through pixels instead of running along a column.
  tilted.GetTransform().SetRotation(glm::quat(glm::radians(glm::vec3(0, 0, 20))));
  const auto inBetween = [&](int samples) {
    settings.multisamples = samples;
    const engine::Picture picture = Render();
    // Along one row that crosses both slanted sides: pixels neither background nor face.
    int count = 0;
    glm::ivec3 face = Rgb(picture.At(80, 60));
    for (int x = 0; x < picture.width; ++x) {
      const glm::ivec3 p = Rgb(picture.At(x, 60));
      // The margin of 8 at both ends keeps rounding from passing for a blended pixel.
      if (p.r > 8 && p.r < face.r - 8) ++count;
    }
    return count;
  };
  // With one sample a pixel is wholly face or wholly background. With four, each of the two sides
  // the row crosses must give at least one pixel in between.
  EXPECT_EQ(inBetween(1), 0);
  EXPECT_GE(inBetween(4), 2);
}

}  // namespace

namespace {

// The UI pass: colours as authored over the scene, round corners cut smoothly, pictures
// multiplied by the colour, and a glyph's distance field drawn as solid ink.
TEST_F(GlRendererTest, TheUiIsDrawnOverTheSceneWithRoundCornersPicturesAndGlyphs) {
  // Corners go round from the lower left: right, up, then back left.
  const auto quad = [](glm::vec2 lo, glm::vec2 hi, glm::vec4 color) {
    engine::UiQuad q;
    q.corners[0] = lo;
    q.corners[1] = {hi.x, lo.y};
    q.corners[2] = hi;
    q.corners[3] = {lo.x, hi.y};
    q.color = color;
    return q;
  };
  // A rounded red card, a half-transparent blue square, a textured square and a "glyph": a
  // distance field that is inside (255) on its left half and outside (0) on its right.
  engine::UiQuad card = quad({10, 10}, {90, 70}, {1, 0, 0, 1});
  // The corner's circle is centred at (30, 30). Pixel (12, 12) is about 25 away from it and so cut
  // off, while (50, 11) lies on the straight part of the edge.
  card.radius = 20.0f;
  list.ui.Add(card);
  list.ui.Add(quad({100, 10}, {140, 50}, {0, 0, 1, 0.5f}));
  engine::UiTexture picture;
  picture.id = engine::UiTexture::NextId();
  picture.width = picture.height = 2;
  picture.pixels = {0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255};
  // White leaves the picture's colours as they are, since the two are multiplied.
  engine::UiQuad textured = quad({100, 60}, {140, 100}, {1, 1, 1, 1});
  // The quad holds only the address, so both textures have to live until the picture has been
  // rendered.
  textured.texture = &picture;
  list.ui.Add(textured);
  engine::UiTexture field;
  field.id = engine::UiTexture::NextId();
  field.channels = 1;
  field.width = 8;
  field.height = 1;
  field.pixels = {255, 255, 255, 255, 0, 0, 0, 0};
  // The field is stretched over x 10 to 90, so its edge falls at 50. The checks at 25 and 75 are
  // well away from it on either side.
  engine::UiQuad glyph = quad({10, 80}, {90, 110}, {1, 1, 0, 1});
  glyph.glyph = true;
  glyph.texture = &field;
  list.ui.Add(glyph);
  // There is no camera in this test, so the quads lie over the plain background and the UI has to
  // be drawn without one.
  const engine::Picture shot = Render({160, 120});

  ExpectNear(Rgb(shot.At(50, 40)), {255, 0, 0}, 2, "the card's middle");
  ExpectNear(Rgb(shot.At(12, 12)), Background(), 2, "cut away at the round corner");
  ExpectNear(Rgb(shot.At(50, 11)), {255, 0, 0}, 2, "the straight edge is kept");
  // On the arc the edge is soft: neither the card nor the background.
  bool soft = false;
  // Walks the diagonal from the card's corner; the arc crosses it near 15.9, well within the
  // twenty steps.
  for (int i = 0; i < 20 && !soft; ++i) {
    const glm::ivec3 p = Rgb(shot.At(10 + i, 10 + i));
    soft = p.r > 40 && p.r < 215 && p.b > 20;
  }
  EXPECT_TRUE(soft) << "a smooth rim along the round corner";
  const glm::ivec3 blended = Rgb(shot.At(120, 30));
  const glm::ivec3 sky = Background();
  // Half the background plus half the quad on the stored bytes, without gamma: red and green are
  // halved, and blue moves halfway to 255.
  ExpectNear(blended, {sky.r / 2, sky.g / 2, (sky.b + 255) / 2}, 3, "blended half and half");
  ExpectNear(Rgb(shot.At(120, 80)), {0, 255, 0}, 2, "the picture's colour");
  ExpectNear(Rgb(shot.At(25, 95)), {255, 255, 0}, 2, "the glyph's inside");
  ExpectNear(Rgb(shot.At(75, 95)), Background(), 2, "outside the glyph");
}

}  // namespace

namespace {

// Shaders and renderer agree on every uniform's name, or the renderer does not start: a renamed
// uniform would otherwise take its values silently and draw black.
TEST_F(GlRendererTest, ShadersMissingAUniformTheRendererSetsStopItStartingAndNameIt) {
  struct Row {
    const char* shader;
    const char* uniform;
    const char* program;
  };
  const Row rows[] = {
      {"lit.frag", "uShadowTexel", "lit"},
      {"lit.vert", "uLightViewProjection", "lit"},
      {"depth.vert", "uViewProjection", "depth"},
      {"billboard.vert", "uRight", "billboard"},
      {"ui.frag", "uTexture", "ui"},
  };
  for (const Row& row : rows) {
    std::vector<engine::gl::ShaderSource> shaders = engine::gl::ShaderSources();
    for (engine::gl::ShaderSource& s : shaders) {
      if (s.name != row.shader) continue;
      // Every use of the name, so that the shader still compiles.
      const std::string from = row.uniform;
      for (std::size_t at = s.text.find(from); at != std::string::npos; at = s.text.find(from, at + from.size() + 1))
        s.text.replace(at, from.size(), from + "2");
    }
    const engine::GlRendererResult made = engine::MakeGlRenderer(shaders);
    EXPECT_EQ(made.renderer, nullptr) << row.shader << " without " << row.uniform;
    EXPECT_NE(made.error.find(std::string("no uniform ") + row.uniform), std::string::npos) << made.error;
    EXPECT_NE(made.error.find(std::string("the ") + row.program + " program"), std::string::npos) << made.error;
  }
  EXPECT_NE(engine::MakeGlRenderer(engine::gl::ShaderSources()).renderer, nullptr) << "the shipped shaders";
}

// A picture larger than any framebuffer the context can have: said once, in the log, however
// many frames ask for it; nothing is read back; a size it can have draws again.
TEST_F(GlRendererTest, AFramebufferTheContextCannotHaveIsToldOnceAndTheRendererGoesOn) {
  CameraAt({0, 0, 0}, {0, 0, 0});
  Thing({0, 0, 6}, engine::SphereShape{0.6f}, {0.9f, 0.1f, 0.1f, 1});
  const glm::ivec2 huge(1 << 17, 1);
  for (int frame = 0; frame < 3; ++frame) {
    engine::CollectDrawList(scene(), settings, Now(), list);
    renderer->Draw(list, settings, huge, {64, 64});
    EXPECT_EQ(renderer->ReadPixels().width, 0) << "no picture from an incomplete framebuffer";
  }
  int told = 0;
  for (const std::string& message : log->Messages(engine::LogLevel::Error))
    if (message.find("framebuffer") != std::string::npos && message.find("incomplete") != std::string::npos) ++told;
  EXPECT_EQ(told, 1) << "told once, not every frame";
  const engine::Picture picture = Render({32, 32});
  EXPECT_EQ(picture.width, 32);
  ExpectNear(Rgb(picture.At(1, 1)), Background(), 1, "a corner after the failure");
}

// The start does only what the first frame needs: no framebuffer is made before it, and it waits
// on the GPU for nothing, straight into the window or through a picture of its own; its targets
// are checked a few frames later, once.
TEST_F(GlRendererTest, TheFirstFrameWaitsOnTheGpuForNothingAndItsTargetsAreCheckedSoonAfter) {
  CameraAt({0, 0, 0}, {0, 0, 0});
  Thing({0, 0, 6}, engine::SphereShape{0.6f}, {0.9f, 0.1f, 0.1f, 1});
  const struct {
    const char* what;
    glm::ivec2 size;
  } rows[] = {{"straight into the window", opened.window->DrawableSize()}, {"through a picture", {48, 40}}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    renderer.reset();
    engine::gl::GpuWaitCounter waits;
    engine::GlRendererResult made = engine::MakeGlRenderer();
    ASSERT_NE(made.renderer, nullptr) << made.error;
    EXPECT_EQ(waits.Statuses(), 0) << "framebuffers made and checked before the first frame";
    const int errorsAtStart = waits.Errors();
    world->SetScreenSize(static_cast<float>(row.size.x), static_cast<float>(row.size.y));
    engine::CollectDrawList(scene(), settings, Now(), list);
    made.renderer->Draw(list, settings, row.size, opened.window->DrawableSize());
    EXPECT_EQ(waits.Statuses(), 0) << "the first frame's framebuffers checked while it is drawn";
    EXPECT_EQ(waits.Errors(), errorsAtStart) << "the first frame asked for OpenGL errors";
    for (int frame = 1; frame < 30; ++frame) made.renderer->Draw(list, settings, row.size, opened.window->DrawableSize());
    EXPECT_GT(waits.Statuses(), 0) << "the targets never checked";
    const int checked = waits.Statuses();
    for (int frame = 0; frame < 10; ++frame) made.renderer->Draw(list, settings, row.size, opened.window->DrawableSize());
    EXPECT_EQ(waits.Statuses(), checked) << "the same targets checked again";
  }
}

// Checked later, an incomplete framebuffer is still told, once, with no read-back to ask for it,
// and the frames after go on black rather than drawing into it.
TEST_F(GlRendererTest, AnIncompleteFramebufferDrawnWithoutAReadBackIsStillToldOnce) {
  CameraAt({0, 0, 0}, {0, 0, 0});
  Thing({0, 0, 6}, engine::SphereShape{0.6f}, {0.9f, 0.1f, 0.1f, 1});
  const glm::ivec2 huge(1 << 17, 1);
  engine::CollectDrawList(scene(), settings, Now(), list);
  for (int frame = 0; frame < 30; ++frame) renderer->Draw(list, settings, huge, {64, 64});
  int told = 0;
  for (const std::string& message : log->Messages(engine::LogLevel::Error))
    if (message.find("framebuffer") != std::string::npos && message.find("incomplete") != std::string::npos) ++told;
  EXPECT_EQ(told, 1);
  EXPECT_EQ(renderer->ReadPixels().width, 0) << "no picture from an incomplete framebuffer";
  const engine::Picture picture = Render({32, 32});
  EXPECT_EQ(picture.width, 32);
  ExpectNear(Rgb(picture.At(1, 1)), Background(), 1, "a corner after the failure");
}

}  // namespace
