// The shipped game end to end in a real window on the X server that xvfb-run starts: its
// pictures show what the camera projects, and a click sent through the X server swings the
// hands. Skips where no window with an OpenGL context can be opened.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "content/content_loader.h"
#include "flow/window_game.h"
#include "level/ball_behaviour.h"
#include "level/cup_behaviour.h"
#include "level/player_behaviour.h"
#include "platform/io/preferences.h"
#include "platform/physics/bullet/bullet_physics.h"
#include "platform/render/gl/gl_renderer.h"
#include "platform/render/rendering.h"
#include "platform/rig/rig.h"
#include "platform/ui/ui_layout.h"
#include "platform/window/sdl/sdl_window.h"
#include "progress/player_data.h"
#include "ui/ui_controller.h"

namespace {

// The click test looks this title up with an anchored pattern, so it must differ from the title of
// any other window on the display and hold no characters that a regular expression reads
// specially.
constexpr const char* kTitle = "cupmatch end to end";
// The portrait screen the level camera is placed for.
constexpr int kWidth = 540;
constexpr int kHeight = 960;

// Counts frames that report a press, not clicks: a click reported on two frames would count as 2,
// which the test for exactly one press would catch.
class PressCounter final : public engine::Component {
 public:
  int presses = 0;

 protected:
  void OnUpdate() override {
    if (engine::Input::PrimaryPressedThisFrame()) ++presses;
  }
};

// Each test gets its own engine, window and renderer, and moves them on only through Frames(), so
// positions read between two calls belong to the picture last drawn.
class WindowEndToEndTest : public ::testing::Test {
 protected:
  // A skip or a failed assertion in here leaves later members null. The test body does not run
  // then, but TearDown() still does, and resetting an empty pointer does nothing.
  void SetUp() override {
    const content::ContentLoadResult loaded = content::LoadContent(std::filesystem::path(CUPMATCH_SOURCE_DIR) / "content");
    ASSERT_TRUE(loaded.Ok());
    engine::EngineSettings settings;
    settings.randomSeed = 5;
    settings.logToStderr = false;
    game = std::make_unique<engine::Engine>(settings);
    game->Physics().SetBackend(std::make_unique<engine::BulletPhysicsBackend>());
    // The first regular level: one marked cup, at x = 2.1.
    auto store = std::make_unique<engine::MemoryPreferenceStore>();
    store->SetInt(PlayerData::kPlayerLevelKey, 1);
    store->SetInt(PlayerData::kIsTutorialCompletedKey, 1);
    game->SetPreferences(std::move(store));
    ASSERT_TRUE(content::InstallContent(loaded, game->Scene(), {}));
    // Copied into the fixture because `loaded` ends with SetUp(), while Background() needs the
    // colours for as long as the test runs.
    look = content::Settings(*loaded.content).scene;

    engine::SdlWindowOptions options;
    options.width = kWidth;
    options.height = kHeight;
    // Without vsync the frames do not wait for the display; the time each one plays comes from
    // Frames().
    options.vsync = false;
    options.title = kTitle;
    opened = engine::OpenSdlWindow(options);
    if (opened.window == nullptr) GTEST_SKIP() << "no window with an OpenGL context can be opened here: " << opened.error;
    // The renderer works on the OpenGL context that the window brings, so it can only be made once
    // the window is open.
    engine::GlRendererResult gl = engine::MakeGlRenderer();
    if (gl.renderer == nullptr) GTEST_SKIP() << "no renderer on this context: " << gl.error;
    renderer = std::move(gl.renderer);
    play = std::make_unique<WindowGame>(*game, *opened.window, *renderer, look);
    counter = game->Scene().CreateObject("press counter").AddComponent<PressCounter>();
  }

  // Takes things down in the reverse of the order they were made. `play` was built on the game,
  // the window and the renderer, so it goes first, and the renderer goes while the window's OpenGL
  // context still exists.
  void TearDown() override {
    play.reset();
    renderer.reset();
    opened.window.reset();
    game.reset();
  }

  // Hands over a sixtieth of a second per frame however long drawing really took, so a limit of
  // 120 frames stands for two seconds of play on a slow machine too.
  void Frames(int n) {
    for (int i = 0; i < n; ++i) play->Frame(1.0f / 60.0f);
  }

  // Rounds down instead of cutting off the fraction: a point at -0.5 becomes pixel -1, outside the
  // picture, where a plain cast would give 0. A point without a screen position fails the test and
  // yields (-1, -1), since an EXPECT does not stop the caller.
  static glm::ivec2 Pixel(const glm::vec3& world) {
    const auto screen = engine::Camera::Main()->WorldToScreenPoint(world);
    EXPECT_TRUE(screen.has_value());
    return screen ? glm::ivec2(glm::floor(glm::vec2(*screen))) : glm::ivec2(-1);
  }

  // The median of each channel over a small square: one stray edge pixel does not decide.
  static glm::ivec3 Sample(const engine::Picture& picture, glm::ivec2 at, int half = 2) {
    // Each channel is gathered by itself, so the result can be a mix that no single pixel shows.
    // The default `half` of 2 gives 25 values per channel, 1 gives 9, and 0 reads exactly one
    // pixel.
    std::array<std::vector<int>, 3> channels;
    for (int y = at.y - half; y <= at.y + half; ++y)
      for (int x = at.x - half; x <= at.x + half; ++x) {
        const glm::u8vec4 p = picture.At(x, y);
        for (int c = 0; c < 3; ++c) channels[static_cast<std::size_t>(c)].push_back(p[c]);
      }
    glm::ivec3 median;
    for (int c = 0; c < 3; ++c) {
      auto& v = channels[static_cast<std::size_t>(c)];
      // Only the middle value has to be in its sorted place, at index 12 of 25; the order of the
      // others does not matter.
      std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
      median[c] = v[v.size() / 2];
    }
    return median;
  }

  // Lit or in shade, a surface keeps its colour's order of channels: wherever the material's
  // channels differ clearly, the pixel's differ the same way.
  static bool SameHue(const glm::ivec3& pixel, const glm::vec4& color) {
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) {
        // For a material of (0.1, 0.8, 0.2) green leads red by 0.7 and blue by 0.6, so both leads
        // must be at least 12 in the pixel: (40, 90, 60) passes with 50 and 30. Blue's lead of 0.1
        // over red is too small to be tested. A grey material has no clear lead, so any pixel
        // passes for it.
        if (color[i] - color[j] > 0.25f && pixel[i] - pixel[j] < 12) return false;
      }
    return true;
  }

  // Allows for tinted light and some shade: (150, 160, 180) has a spread of 30 and a mean of 163
  // and passes, while (60, 60, 80) is neutral but too dark with a mean of 66.
  static bool NeutralAndLight(const glm::ivec3& p) {
    const int high = std::max({p.r, p.g, p.b});
    const int low = std::min({p.r, p.g, p.b});
    return high - low <= 45 && (p.r + p.g + p.b) / 3 >= 90;
  }

  // Brings the colour from the 0 to 1 range to the 0 to 255 of a pixel, so 0.6 becomes 153.
  glm::ivec3 Background() const { return glm::ivec3(glm::round(look.background * 255.0f)); }

  // Takes the first IK chain under the character as the arm and the last joint of that chain as
  // the hand. Null when there is no character, no chain or no joint.
  engine::Transform* RightHand() const {
    const PlayerBehaviour* character = game->Scene().FindObjectOfType<PlayerBehaviour>();
    if (character == nullptr) return nullptr;
    const auto arms = character->GetGameObject().GetComponentsInChildren<engine::IKChain>();
    return arms.empty() || arms[0]->Joints().empty() ? nullptr : arms[0]->Joints().back().Get();
  }

  std::unique_ptr<engine::Engine> game;
  engine::SceneSettings look;
  engine::SdlWindowResult opened;
  std::unique_ptr<engine::SceneRenderer> renderer;
  std::unique_ptr<WindowGame> play;
  // Owned by the game's scene, so it is valid only until `game` is reset.
  PressCounter* counter = nullptr;
};

std::string Text(const glm::ivec3& p) {
  return "(" + std::to_string(p.r) + ", " + std::to_string(p.g) + ", " + std::to_string(p.b) + ")";
}

TEST_F(WindowEndToEndTest, PicturesShowWhatTheCameraProjects) {
  // Until a ball is in the air between its launcher and the character.
  const BallBehaviour* flying = nullptr;
  for (int frame = 0; frame < 600 && flying == nullptr; ++frame) {
    Frames(1);
    for (const BallBehaviour* ball : game->Scene().FindObjectsOfType<BallBehaviour>()) {
      const glm::vec3 p = ball->GetTransform().Position();
      const auto* body = ball->GetComponent<engine::RigidBody>();
      if (body != nullptr && !body->IsKinematic() && glm::length(body->Velocity()) > 1.0f && p.y > 3.0f) flying = ball;
    }
  }
  ASSERT_NE(flying, nullptr) << "no ball was launched";
  const engine::Picture picture = renderer->ReadPixels();
  ASSERT_EQ(picture.width, kWidth);
  ASSERT_EQ(picture.height, kHeight);

  const glm::ivec2 ballAt = Pixel(flying->GetTransform().Position());
  const glm::vec4 ballColor = flying->GetComponent<engine::Renderer>()->GetMaterial()->color;
  const glm::ivec3 ball = Sample(picture, ballAt, 1);
  EXPECT_TRUE(SameHue(ball, ballColor)) << "the ball at " << ballAt.x << ", " << ballAt.y << " shows " << Text(ball);

  const CupBehaviour* cup = game->Scene().FindObjectOfType<CupBehaviour>();
  ASSERT_NE(cup, nullptr);
  const engine::Renderer* cupRenderer = cup->GetComponent<engine::Renderer>();
  ASSERT_EQ(cupRenderer->GetMaterial()->name, "Empty Cup");
  const glm::ivec2 cupAt = Pixel(cup->GetTransform().Position() + glm::vec3(0, 0.3f, 0));
  ASSERT_TRUE(cupAt.x >= 0 && cupAt.x < kWidth && cupAt.y >= 0 && cupAt.y < kHeight);
  const glm::ivec3 cupPixel = Sample(picture, cupAt);
  EXPECT_TRUE(NeutralAndLight(cupPixel)) << "the empty cup at " << cupAt.x << ", " << cupAt.y << " shows "
                                         << Text(cupPixel);
  EXPECT_GT(glm::length(glm::vec3(cupPixel - Background())), 40.0f) << "the cup is not the sky";

  // Above the scene, where the sky shows between what stands and floats in it (the top tenth of
  // the picture, however the level is framed): the background, exactly.
  glm::ivec3 closest(0);
  float nearest = 1e9f;
  for (int y = kHeight - 4; y > kHeight - kHeight / 10; y -= 8)
    for (int x = 4; x < kWidth; x += 8) {
      const glm::ivec3 p = Sample(picture, glm::ivec2(x, y), 0);
      if (const float d = glm::length(glm::vec3(p - Background())); d < nearest) {
        nearest = d;
        closest = p;
      }
    }
  EXPECT_LE(nearest, 2.0f) << "the sky shows " << Text(closest) << " at best";
}

TEST_F(WindowEndToEndTest, AScreenPressSwingsTheHands) {
  if (std::system("command -v xdotool >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "xdotool is not installed: no way to send the X server a click";
  // The level is laid out and the crossfade has gone (it darkens the scene as it lifts); the
  // first ball has not come near yet.
  Frames(1);
  const auto covered = [&] {
    const engine::Image* cover = UIController::Instance().CrossfadeImage.Get();
    return cover != nullptr && cover->GetGameObject().ActiveInHierarchy();
  };
  for (int frame = 0; frame < 120 && covered(); ++frame) Frames(1);
  ASSERT_FALSE(covered());
  ASSERT_EQ(engine::UiLayout::HitTest(game->Scene(), glm::vec2(kWidth, kHeight) / 2.0f), nullptr);
  engine::Transform* hand = RightHand();
  ASSERT_NE(hand, nullptr);
  const glm::vec3 restAt = hand->Position();
  const glm::ivec2 before = Pixel(restAt);
  const engine::Picture rest = renderer->ReadPixels();
  const glm::vec4 skin = hand->GetGameObject().GetComponentsInChildren<engine::Renderer>()[0]->GetMaterial()->color;
  ASSERT_TRUE(SameHue(Sample(rest, before, 1), skin)) << "the hand at rest shows " << Text(Sample(rest, before, 1));
  ASSERT_EQ(counter->presses, 0);

  // A left click in the middle of the window, through the X server.
  FILE* search = popen((std::string("xdotool search --name '^") + kTitle + "$' 2>/dev/null").c_str(), "r");
  ASSERT_NE(search, nullptr);
  char id[64] = {};
  const bool found = std::fgets(id, sizeof id, search) != nullptr;
  pclose(search);
  ASSERT_TRUE(found) << "the window was not found on the X server";
  const std::string click = "xdotool mousemove --window " + std::string(id, std::strcspn(id, "\n")) + " " +
                            std::to_string(kWidth / 2) + " " + std::to_string(kHeight / 2) + " click 1";
  ASSERT_EQ(std::system(click.c_str()), 0);

  // The hand swings out: follow it to where it has gone well away from its rest.
  float moved = 0.0f;
  for (int frame = 0; frame < 120 && moved < 0.3f; ++frame) {
    Frames(1);
    moved = glm::length(hand->Position() - restAt);
  }
  ASSERT_GE(moved, 0.3f) << "the hands did not swing";
  EXPECT_EQ(counter->presses, 1) << "one click is one press";
  const engine::Picture swung = renderer->ReadPixels();
  const glm::ivec2 after = Pixel(hand->Position());
  EXPECT_GT(glm::length(glm::vec2(after - before)), 8.0f);
  EXPECT_TRUE(SameHue(Sample(swung, after, 1), skin)) << "the hand shows " << Text(Sample(swung, after, 1));
  EXPECT_NE(Sample(swung, before, 1), Sample(rest, before, 1)) << "the hand left its place";
}

}  // namespace

namespace {

std::string ReadAll(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The game's own program, its window destroyed by another X client (as a session's end or a
// killed window manager does) once a level has been played and saved: it ends as a close does,
// with its progress and its replay whole.
TEST(GameWindowTest, AWindowDestroyedUnderTheGameEndsItCleanly) {
  if (std::system("command -v xdotool >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "xdotool is not installed: no way to destroy the window from outside";
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X display (run under xvfb-run)";
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "cupmatch-window-destroyed";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder / "save");
  const std::string game = CUPMATCH_GAME;
  const std::string dir = folder.string();
  // Once the first level's line is out, the window goes; the game's status is kept in a file.
  const std::string script =
      "cd '" + dir + "' && { (timeout 120 '" + game + "' --window 270x480 --autoplay --seed 1 --save-dir save " +
      "--record w.replay >out 2>err; echo $? >status) & " +
      "for i in $(seq 600); do grep -q '^level 1' out 2>/dev/null && break; sleep 0.1; done; " +
      "timeout 20 xdotool search --sync --name '^cupmatch$' windowclose; wait; }";
  ASSERT_EQ(std::system(script.c_str()), 0) << "the window was not found";
  ASSERT_NE(ReadAll(folder / "out").find("level 1"), std::string::npos) << "no level was played";
  EXPECT_EQ(ReadAll(folder / "status"), "0\n") << "stderr: " << ReadAll(folder / "err");

  const nlohmann::json prefs = nlohmann::json::parse(ReadAll(folder / "save" / "prefs.json"), nullptr, false);
  EXPECT_FALSE(prefs.is_discarded()) << "prefs.json is not whole";
  const std::string replay = "'" + game + "' --replay '" + (folder / "w.replay").string() + "' >'" +
                             (folder / "replayed").string() + "' 2>&1";
  EXPECT_EQ(std::system(replay.c_str()), 0) << ReadAll(folder / "replayed");
  EXPECT_NE(ReadAll(folder / "replayed").find("replay matches the recording"), std::string::npos)
      << ReadAll(folder / "replayed");
}

}  // namespace
