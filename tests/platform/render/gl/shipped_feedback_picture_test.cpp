// The shipped game's feedback drawn by the OpenGL renderer at a phone's size and read back: what
// a player would see, not only where the draw list puts it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "content/content_loader.h"
#include "level/level_behaviour.h"
#include "platform/physics/bullet/bullet_physics.h"
#include "platform/render/draw_list.h"
#include "platform/render/gl/gl_renderer.h"
#include "platform/render/rendering.h"
#include "platform/window/sdl/sdl_window.h"
#include "support/shipped_game.h"

namespace {

constexpr int kPhoneWidth = 390;
constexpr int kPhoneHeight = 844;

const content::ContentLoadResult& Shipped() {
  static const content::ContentLoadResult loaded = content::LoadContent(ShippedContent());
  return loaded;
}

// A shipped game at a regular level on Bullet, drawn on a hidden window's context.
class ShippedFeedbackPictureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Shipped().Ok()) << Shipped().problems.front();
    engine::SdlWindowOptions options;
    options.width = kPhoneWidth;
    options.height = kPhoneHeight;
    options.hidden = true;
    options.vsync = false;
    opened = engine::OpenSdlWindow(options);
    if (opened.window == nullptr) GTEST_SKIP() << "no OpenGL context can be made here: " << opened.error;
    engine::GlRendererResult gl = engine::MakeGlRenderer();
    if (gl.renderer == nullptr) GTEST_SKIP() << "no renderer on this context: " << gl.error;
    renderer = std::move(gl.renderer);
    engine::EngineSettings settings;
    settings.randomSeed = 1;
    settings.logToStderr = false;
    game = std::make_unique<engine::Engine>(settings);
    game->Physics().SetBackend(std::make_unique<engine::BulletPhysicsBackend>());
    game->SetPreferences(StoreAtRegularLevel(4));
    ASSERT_TRUE(content::InstallContent(Shipped(), game->Scene(), {}));
    game->SetScreenSize(static_cast<float>(kPhoneWidth), static_cast<float>(kPhoneHeight));
    Frames(5);
    level = game->Scene().FindObjectOfType<LevelBehaviour>();
    ASSERT_NE(level, nullptr);
  }

  void TearDown() override {
    game.reset();
    renderer.reset();
  }

  void Frames(int n) {
    for (int i = 0; i < n; ++i) game->RunFrame(1.0f / 60.0f);
  }

  // The pixels the particles and trails change in the picture drawn now: the frame drawn as it
  // is against the same frame drawn without them, a pixel counting when a channel differs by
  // more than 24 of 255.
  int PixelsTheParticlesChange() {
    const engine::SceneSettings& settings = content::Settings(*Shipped().content).scene;
    const glm::ivec2 size(kPhoneWidth, kPhoneHeight);
    engine::DrawList list;
    engine::CollectDrawList(game->Scene(), settings, engine::Time::Now(), list);
    renderer->Draw(list, settings, size, size);
    const engine::Picture with = renderer->ReadPixels();
    list.billboards.clear();
    renderer->Draw(list, settings, size, size);
    const engine::Picture without = renderer->ReadPixels();
    EXPECT_EQ(with.rgba.size(), without.rgba.size());
    int changed = 0;
    for (std::size_t i = 0; i + 3 < std::min(with.rgba.size(), without.rgba.size()); i += 4) {
      bool differs = false;
      for (std::size_t c = 0; c < 3; ++c) differs = differs || std::abs(int{with.rgba[i + c]} - int{without.rgba[i + c]}) > 24;
      changed += differs ? 1 : 0;
    }
    return changed;
  }

  engine::SdlWindowResult opened;
  std::unique_ptr<engine::SceneRenderer> renderer;
  std::unique_ptr<engine::Engine> game;
  LevelBehaviour* level = nullptr;
};

// The score burst at its largest changes at least five times the 110 pixels the old glow covered
// at this size.
TEST_F(ShippedFeedbackPictureTest, AScoreBurstChangesAPatchAPlayerSees) {
  engine::ParticleSystem* burst = ShownCupsBurst(*level);
  ASSERT_NE(burst, nullptr);
  const int before = PixelsTheParticlesChange();
  burst->Play();
  int largest = 0;
  for (int i = 0; i < 60 && burst->IsPlaying(); i += 5) {
    Frames(5);
    largest = std::max(largest, PixelsTheParticlesChange() - before);
  }
  EXPECT_GE(largest, 5 * 110) << "at its largest the burst changes " << largest << " pixels of the picture";
}

}  // namespace
