// cupmatch_pictures: pictures of the UI for the docs, from the shipped game in a hidden window.
// Each picture is the game played to a panel (by the bot, or untouched until a ball hits the
// character) at the fixed step with a fixed seed, with taps where a player would make them, so the
// same build makes the same pictures.
//
//   cupmatch_pictures FOLDER WIDTHxHEIGHT [SUFFIX] [NAME...]
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "assembly/game_assembly.h"
#include "content/content_loader.h"
#include "flow/autoplay_bot.h"
#include "flow/window_game.h"
#include "platform/engine/engine.h"
#include "platform/io/preferences.h"
#include "platform/render/gl/gl_renderer.h"
#include "platform/render/picture.h"
#include "platform/ui/ui_font.h"
#include "platform/ui/ui_layout.h"
#include "platform/ui/ui_widgets.h"
#include "platform/window/sdl/sdl_window.h"
#include "progress/player_data.h"
#include "ui/game_over_panel.h"
#include "ui/ui.h"

namespace {

// The window with taps added to its events, as if a finger had made them.
class TappedWindow final : public engine::Window {
 public:
  explicit TappedWindow(engine::Window& inner) : _inner(inner) {}
  void Tap(const glm::vec2& at) {
    for (const auto kind : {engine::WindowEvent::Kind::PointerDown, engine::WindowEvent::Kind::PointerUp}) {
      engine::WindowEvent e;
      e.kind = kind;
      e.position = at;
      _taps.push_back(e);
    }
  }
  glm::ivec2 DrawableSize() const override { return _inner.DrawableSize(); }
  void PollEvents(std::vector<engine::WindowEvent>& out) override {
    _inner.PollEvents(out);
    out.insert(out.end(), _taps.begin(), _taps.end());
    _taps.clear();
  }
  void WaitForEvent(double seconds) override { _inner.WaitForEvent(seconds); }
  void Present() override { _inner.Present(); }
  bool Visible() const override { return _inner.Visible(); }

 private:
  engine::Window& _inner;
  std::vector<engine::WindowEvent> _taps;
};

struct Session {
  std::unique_ptr<engine::Engine> game;
  std::unique_ptr<WindowGame> play;
  AutoplayBot* bot = nullptr;

  void Frames(int n) {
    for (int i = 0; i < n; ++i) play->Frame(engine::kFrameSeconds);
  }
  bool UntilPanel(ContentTypes panel, int most) {
    for (int i = 0; i < most && UI::Panel().CurrentPanel() != panel; ++i) Frames(1);
    return UI::Panel().CurrentPanel() == panel;
  }
  engine::GameObject* Find(const std::string& name) const {
    for (engine::GameObject* o : engine::UiLayout::DrawOrder(game->Scene()))
      if (o->Name() == name) return o;
    return nullptr;
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s FOLDER WIDTHxHEIGHT [SUFFIX] [NAME...]\n", argv[0]);
    return 2;
  }
  const std::filesystem::path out = argv[1];
  int width = 0, height = 0;
  if (std::sscanf(argv[2], "%dx%d", &width, &height) != 2 || width <= 0 || height <= 0) {
    std::fprintf(stderr, "cupmatch_pictures: \"%s\" is not a size such as 540x960\n", argv[2]);
    return 2;
  }
  const std::string suffix = argc > 3 ? argv[3] : "";
  const std::vector<std::string> only(argv + std::min(argc, 4), argv + argc);

  const std::filesystem::path contentFolder = std::filesystem::path(argv[0]).parent_path() / "content";
  const content::ContentLoadResult loaded = content::LoadContent(contentFolder);
  for (const std::string& problem : loaded.problems) std::fprintf(stderr, "%s\n", problem.c_str());
  if (!loaded.Ok()) return 2;
  engine::SdlWindowOptions options;
  options.width = width;
  options.height = height;
  options.hidden = true;
  options.vsync = false;
  engine::SdlWindowResult opened = engine::OpenSdlWindow(options);
  if (opened.window == nullptr) {
    std::fprintf(stderr, "cupmatch_pictures: no window: %s\n", opened.error.c_str());
    return 2;
  }
  engine::GlRendererResult gl = engine::MakeGlRenderer();
  if (gl.renderer == nullptr) {
    std::fprintf(stderr, "cupmatch_pictures: no renderer: %s\n", gl.error.c_str());
    return 2;
  }
  std::string error;
  const std::unique_ptr<engine::UiFont> font = engine::UiFont::Load(engine::FindUiFont(contentFolder), error);
  if (font == nullptr) {
    std::fprintf(stderr, "cupmatch_pictures: %s\n", error.c_str());
    return 2;
  }
  TappedWindow window(*opened.window);

  // A game from a store with the tutorial done at `level` (0: a fresh one), the bot playing
  // when `bot`; it never presses the panels' buttons.
  const auto start = [&](int level, bool bot) {
    Session s;
    GameSetup setup;
    setup.seed = 1;
    setup.logToStderr = false;
    auto store = std::make_unique<engine::MemoryPreferenceStore>();
    if (level > 0) {
      store->SetInt(PlayerData::kPlayerLevelKey, level);
      store->SetInt(PlayerData::kIsTutorialCompletedKey, 1);
      store->SetInt(PlayerData::kPlayerSoftCurrencyKey, 40 + 10 * level);
    }
    setup.preferences = std::move(store);
    s.game = MakeGame(loaded, std::move(setup));
    if (s.game == nullptr) return s;
    if (bot) {
      s.bot = s.game->Scene().CreateObject("Autoplay").AddComponent<AutoplayBot>();
      s.bot->ButtonDelay = 1e9f;
    }
    s.play = std::make_unique<WindowGame>(*s.game, window, *gl.renderer);
    s.play->SetUiFont(font.get());
    return s;
  };
  const auto tap = [&](Session& s, const std::string& name) {
    if (engine::GameObject* o = s.Find(name))
      if (const auto at = engine::UiLayout::ScreenCenter(*o)) window.Tap(*at);
  };

  struct Shot {
    std::string name;
    std::function<bool(Session&)> play;
    int level;
    bool bot;
  };
  const std::vector<Shot> shots = {
      // The first level of a fresh game, with the tap hint.
      {"ui-in-game", [](Session& s) { s.Frames(75); return true; }, 0, false},
      {"ui-settings",
       [&](Session& s) {
         s.Frames(60);
         tap(s, "SettingsButton");
         s.Frames(20);
         tap(s, "Sfx");  // one switch turned off
         s.Frames(30);
         return true;
       },
       3, false},
      {"ui-game-over-won",
       [](Session& s) {
         if (!s.UntilPanel(ContentTypes::GameOverPanel, 60 * 60)) return false;
         s.Frames(40);
         return true;
       },
       0, true},
      {"ui-coin-burst",
       [&](Session& s) {
         if (!s.UntilPanel(ContentTypes::GameOverPanel, 60 * 60)) return false;
         s.Frames(40);
         tap(s, "SuccessButton");
         s.Frames(70);
         return true;
       },
       0, true},
      // Untouched, a ball knocks the character out of level 6.
      {"ui-game-over-lost",
       [](Session& s) {
         if (!s.UntilPanel(ContentTypes::GameOverPanel, 60 * 60)) return false;
         s.Frames(40);
         return true;
       },
       6, false},
      // No operation of the game opens the main menu: it is opened here as a picture of it.
      {"ui-main-menu",
       [](Session& s) {
         s.Frames(40);
         UI::Panel().ChangePanel(ContentTypes::MainMenuPanel, std::make_shared<UiArgs>(false));
         s.Frames(2);
         return true;
       },
       4, false},
  };
  int status = 0;
  for (const Shot& shot : shots) {
    if (!only.empty() && std::find(only.begin(), only.end(), shot.name) == only.end()) continue;
    Session s = start(shot.level, shot.bot);
    if (s.play == nullptr || !shot.play(s)) {
      std::fprintf(stderr, "cupmatch_pictures: %s: the game did not get there\n", shot.name.c_str());
      status = 1;
      continue;
    }
    const std::filesystem::path file = out / (shot.name + suffix + ".png");
    if (!engine::WritePng(gl.renderer->ReadPixels(), file, error)) {
      std::fprintf(stderr, "cupmatch_pictures: %s\n", error.c_str());
      status = 1;
      continue;
    }
    std::printf("%s\n", file.c_str());
  }
  return status;
}
