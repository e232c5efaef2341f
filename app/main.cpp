// The cupmatch executable: loads the content, checks it, and runs the game in a window, or
// headless on the stepped clock. Each mode is a function of its own.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <system_error>
#include <utility>
#include <vector>

#include "assembly/game_assembly.h"
#include "content/content_hash.h"
#include "content/content_loader.h"
#include "flow/command_line.h"
#include "flow/headless_game.h"
#include "flow/level_analysis.h"
#include "flow/moments.h"
#include "flow/replay.h"
#include "flow/window_game.h"
#include "platform/core/log.h"
#include "platform/audio/wav.h"
#include "platform/engine/engine.h"
#include "platform/io/atomic_file.h"
#include "platform/io/analytics.h"
#include "platform/io/preferences.h"
#include "platform/io/settings_file.h"
#include "platform/render/gl/gl_renderer.h"
#include "platform/window/sdl/sdl_window.h"
#include "progress/player_data.h"

#ifndef CUPMATCH_VERSION
// The version goes into each recorded replay as its program and is handed to ReplayMismatch on
// playback, so builds that leave it undefined all record and compare "dev".
#define CUPMATCH_VERSION "dev"
#endif

namespace {

// The content installed beside the program, else the one in the current folder.
std::filesystem::path DefaultContentFolder() {
  // Passing ec keeps both filesystem calls from throwing. A program at /opt/cup/cupmatch looks for
  // /opt/cup/content. Where the link cannot be read, or no such folder stands there, the relative
  // "content" is returned and resolves against the current folder.
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    const std::filesystem::path beside = exe.parent_path() / "content";
    if (std::filesystem::is_directory(beside, ec)) return beside;
  }
  return "content";
}

// Without a folder to save in, the run goes on from memory: every save then fails and counts.
std::unique_ptr<engine::PreferenceStore> MakePreferences(const CommandLine& options) {
  // DefaultFolder writes its remark here. With --save-dir the note stays empty, so the notice
  // about where progress is saved concerns the default folder alone.
  std::string note;
  const std::filesystem::path folder = options.saveDir ? std::filesystem::path(*options.saveDir)
                                                       : engine::FilePreferenceStore::DefaultFolder(&note);
  if (folder.empty()) {
    std::fprintf(stderr, "cupmatch: %s; progress cannot be saved in this run (--save-dir DIR names a folder)\n",
                 note.c_str());
    auto memory = std::make_unique<engine::MemoryPreferenceStore>();
    memory->SetFailWrites(true);
    return memory;
  }
  if (!note.empty()) std::fprintf(stderr, "cupmatch: %s; progress is saved in %s\n", note.c_str(), folder.c_str());
  return std::make_unique<engine::FilePreferenceStore>(folder, engine::PreferenceFileCalls{}, PlayerData::StoredKinds());
}

// The switches live beside the progress; without a folder they hold for this run only.
std::unique_ptr<engine::SettingsStore> MakeSettings(const CommandLine& options) {
  const std::filesystem::path folder =
      options.saveDir ? std::filesystem::path(*options.saveDir) : engine::FilePreferenceStore::DefaultFolder();
  if (folder.empty()) return std::make_unique<engine::MemorySettingsStore>();
  return std::make_unique<engine::FileSettingsStore>(folder);
}

// Takes the same steps as MakePreferences, but the fallback drops the events and has no effect on
// the exit status.
std::unique_ptr<engine::Analytics> MakeAnalytics(const CommandLine& options) {
  std::string note;
  const std::filesystem::path file = options.analyticsFile ? std::filesystem::path(*options.analyticsFile)
                                                           : engine::JsonlAnalyticsSink::DefaultPath(&note);
  if (file.empty()) {
    std::fprintf(stderr, "cupmatch: %s; analytics events are not kept in this run (--analytics FILE names a file)\n",
                 note.c_str());
    return std::make_unique<engine::NullAnalytics>();
  }
  if (!note.empty()) std::fprintf(stderr, "cupmatch: %s; analytics events go to %s\n", note.c_str(), file.c_str());
  return std::make_unique<engine::JsonlAnalyticsSink>(file);
}

// The run prints its own report; errors still reach stderr.
struct ErrorsOnly final : engine::LogSink {
  // Stands in for the engine's own stderr log, which the runs using this sink turn off with
  // logToStderr. Entries of other levels are dropped, so they do not mix with the printed level
  // lines.
  void Write(const engine::LogEntry& entry) override {
    if (entry.level == engine::LogLevel::Error) inner.Write(entry);
  }
  engine::StderrLogSink inner;
};

// A log sink for as long as this lives, whichever way the mode ends.
class ScopedLogSink {
 public:
  explicit ScopedLogSink(std::shared_ptr<engine::LogSink> sink) : _sink(std::move(sink)) { engine::Log::AddSink(_sink); }
  ~ScopedLogSink() { engine::Log::RemoveSink(_sink); }
  ScopedLogSink(const ScopedLogSink&) = delete;
  ScopedLogSink& operator=(const ScopedLogSink&) = delete;

 private:
  std::shared_ptr<engine::LogSink> _sink;
};

// A window run keeps this many of its last replays.
constexpr std::size_t kKeptReplays = 10;

// What a recorded run writes, and where.
struct Recording {
  // Empty when the run is not recorded. Line and Write then do nothing, so callers use them
  // without asking first.
  std::optional<ReplayRecorder> recorder;
  std::optional<std::filesystem::path> requested;  // --record
  std::filesystem::path kept;                       // the window's own copy; empty for none
  // Set at the first successful write of the kept copy, so old replays are cleared out once per
  // run and not after each level.
  bool pruned = false;

  void Line(const std::string& line) {
    if (recorder) recorder->AddLine(line);
  }
  // Every file is written whole each time, so that a run cut off keeps what it had.
  bool Write() {
    // Having nothing to write counts as success, so an unrecorded run does not end with a failure
    // status.
    if (!recorder) return true;
    const ReplayFile file = recorder->Recorded();
    bool ok = true;
    // Only the file asked for with --record decides the result: failing to write it returns false,
    // which can turn the exit status into 1. Trouble with the kept copy is just reported.
    if (requested) {
      if (const std::string problem = WriteReplay(*requested, file); !problem.empty()) {
        std::fprintf(stderr, "cupmatch: the replay could not be written: %s\n", problem.c_str());
        ok = false;
      }
    }
    if (!kept.empty()) {
      if (const std::string problem = WriteReplay(kept, file); !problem.empty()) {
        std::fprintf(stderr, "cupmatch: the run's replay could not be kept: %s\n", problem.c_str());
        // Forgetting the path ends the attempts, so the warning appears once and not after every
        // level. The requested file, in contrast, is tried again at each Write.
        kept.clear();
      } else if (!pruned) {
        // Clearing out waits until this run's file is on disk, so the new replay is among those
        // counted against kKeptReplays. The flag is set before the deletions, so a file that
        // cannot be deleted is reported once and not tried again.
        pruned = true;
        for (const std::string& left : KeepNewestReplays(kept.parent_path(), kKeptReplays))
          std::fprintf(stderr, "cupmatch: an old replay could not be deleted: %s\n", left.c_str());
      }
    }
    return ok;
  }
};

// Callers take an empty hash as failure: playback stops with status 2, while a recording stores
// "unknown" in its place.
std::string ContentHashOrComplain(const std::filesystem::path& folder) {
  const content::ContentHash hashed = content::HashContentFolder(folder);
  if (!hashed.error.empty()) std::fprintf(stderr, "cupmatch: the content cannot be hashed: %s\n", hashed.error.c_str());
  return hashed.hash;
}

// The content for the run the options ask for, its problems printed; none when it has any.
std::optional<content::ContentLoadResult> Checked(content::ContentLoadResult loaded,
                                                  const std::filesystem::path& folder) {
  for (const std::string& problem : loaded.problems) std::fprintf(stderr, "%s\n", problem.c_str());
  if (loaded.Ok()) return loaded;
  std::fprintf(stderr, "cupmatch: the content in %s has %zu problem%s; nothing was started\n", folder.c_str(),
               loaded.problems.size(), loaded.problems.size() == 1 ? "" : "s");
  return std::nullopt;
}

content::InstallOptions InstallFor(const CommandLine& options) {
  content::InstallOptions install;
  install.minigame = options.minigame;
  return install;
}

// What the flags ask of a run, the same in the window, a screenshot and headless.
HeadlessRunOptions RunRules(const CommandLine& options) {
  HeadlessRunOptions rules;
  rules.levels = options.levels.value_or(0);
  rules.autoplay = options.autoplay;
  rules.autoplayTaps = !options.noTaps;
  rules.tapJitterMs = options.tapJitterMs.value_or(rules.tapJitterMs);
  rules.maxGameSeconds = options.maxSeconds.value_or(0.0);
  return rules;
}

// A window, screenshot or headless run: its seed, its game and the replay it writes.
struct Run {
  std::uint64_t seed = 0;
  std::unique_ptr<engine::Engine> game;
  Recording recording;  // after the game: its recorder goes first
};

// False when the content does not install. The window keeps a replay of its own (`keepReplay`).
bool StartRun(const CommandLine& options, const content::ContentLoadResult& loaded,
              const std::filesystem::path& contentFolder, bool keepReplay, std::unique_ptr<engine::Haptics> haptics,
              std::unique_ptr<engine::Audio> audio, Run& run) {
  // A run is replayable only on a known seed: without --seed one is picked and said.
  run.seed = options.seed ? *options.seed : (std::uint64_t{std::random_device{}()} << 32) ^ std::random_device{}();
  if (!options.seed)
    std::printf("seed %llu (--seed %llu draws the same again)\n", static_cast<unsigned long long>(run.seed),
                static_cast<unsigned long long>(run.seed));
  GameSetup setup;
  setup.seed = run.seed;
  setup.minigame = options.minigame;
  setup.logToStderr = false;
  setup.preferences = MakePreferences(options);
  setup.settings = MakeSettings(options);
  setup.analytics = MakeAnalytics(options);
  setup.haptics = std::move(haptics);
  setup.audio = std::move(audio);
  // The progress as the run found it, before the game touches it.
  const engine::PreferenceMap startingProgress = ReadProgress(*setup.preferences);
  run.game = MakeGame(loaded, std::move(setup));
  if (run.game == nullptr) return false;

  Recording& recording = run.recording;
  recording.requested = options.record;
  if (keepReplay) {
    std::string note;
    const std::filesystem::path folder = KeptReplayFolder(&note);
    if (folder.empty())
      std::fprintf(stderr, "cupmatch: %s; this run's replay is not kept (--record FILE writes one)\n", note.c_str());
    else
      recording.kept = NewKeptReplayFile(folder, run.seed);
  }
  if (recording.requested || !recording.kept.empty()) {
    ReplayFile start;
    start.program = CUPMATCH_VERSION;
    // Content that cannot be hashed is named so, and a replay of it is refused without --force.
    start.content = ContentHashOrComplain(contentFolder);
    if (start.content.empty()) start.content = "unknown";
    start.seed = run.seed;
    start.minigame = options.minigame || content::Settings(*loaded.content).sceneController ==
                                             content::SceneControllerKind::Minigame;
    start.autoplay = options.autoplay;
    start.progress = startingProgress;
    recording.recorder.emplace(*run.game, std::move(start));
  }
  return true;
}

struct Display {
  // Members are destroyed in reverse order, so the renderer goes first, while the window and its
  // context still exist. Swapping the two would tear the context down under the renderer.
  engine::SdlWindowResult opened;
  std::unique_ptr<engine::SceneRenderer> renderer;
};

// The window and the renderer on its context; a status to exit with when there is none.
int OpenDisplay(const CommandLine& options, Display& display) {
  engine::SdlWindowOptions windowOptions;
  if (options.windowWidth && options.windowHeight) {
    windowOptions.width = *options.windowWidth;
    windowOptions.height = *options.windowHeight;
  } else if (options.screenshot) {
    windowOptions.width = 1080;
    windowOptions.height = 1920;
  }
  windowOptions.fullscreen = options.fullscreen;
  // A picture is made at the fixed step, as fast as it can be drawn, and shown to no one.
  windowOptions.hidden = options.screenshot.has_value();
  windowOptions.vsync = !options.screenshot.has_value();
  display.opened = engine::OpenSdlWindow(windowOptions);
  if (display.opened.window == nullptr) {
    if (display.opened.failure == engine::WindowFailure::NoDisplay)
      std::fprintf(stderr, "cupmatch: there is no display to open a window on (%s); to play without one, run with "
                           "--headless (for example: cupmatch --headless --autoplay --levels 5)\n",
                   display.opened.error.c_str());
    else
      std::fprintf(stderr, "cupmatch: cannot open the window: %s\n", display.opened.error.c_str());
    return 2;
  }
  // Played, the quality follows the device; a picture is drawn as the settings ask.
  engine::GlRendererOptions rendering;
  rendering.followDevice = !options.screenshot.has_value();
  engine::GlRendererResult gl = engine::MakeGlRenderer(rendering);
  if (gl.renderer == nullptr) {
    std::fprintf(stderr, "cupmatch: cannot draw in the window: %s\n", gl.error.c_str());
    return 2;
  }
  display.renderer = std::move(gl.renderer);
  return 0;
}

// What the window and the screenshot share: the window opened while the content loads (making a
// window and its context takes a while, most of all on a software rasteriser; on bad content it
// closes again before anything is drawn), the run, its level lines and frame times. `play` runs
// the frames and gives the status.
int InWindow(const CommandLine& options, const std::filesystem::path& contentFolder,
             std::chrono::steady_clock::time_point startedAt, bool keepReplay,
             const std::function<int(WindowGame&)>& play) {
  const content::InstallOptions install = InstallFor(options);
  std::future<content::ContentLoadResult> loading = std::async(
      std::launch::async, [contentFolder, install] { return content::LoadContent(contentFolder, install); });
  Display display;
  if (const int status = OpenDisplay(options, display); status != 0) {
    loading.wait();
    return status;
  }
  const std::optional<content::ContentLoadResult> loaded = Checked(loading.get(), contentFolder);
  if (!loaded) return 2;
  const ScopedLogSink errors(std::make_shared<ErrorsOnly>());
  Run run;
  // A picture is made in silence.
  std::unique_ptr<engine::Audio> audio;
  if (!options.screenshot) {
    std::string note;
    audio = MakeDeviceAudio(note);
    if (!note.empty()) std::fprintf(stderr, "cupmatch: %s\n", note.c_str());
  }
  if (!StartRun(options, *loaded, contentFolder, keepReplay, engine::MakeSdlHaptics(), std::move(audio), run)) return 2;
  engine::Engine& game = *run.game;
  const HeadlessRunOptions rules = RunRules(options);
  const LevelTracker levels(
      game,
      [&](const LevelRecord& level) {
        const std::string line = FormatLevelLine(level);
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
        run.recording.Line(line);
        run.recording.Write();
      },
      rules.levels);
  AddRunBot(game, rules);

  WindowGame window(game, *display.opened.window, *display.renderer, content::Settings(*loaded->content).scene);
  std::string fontError;
  const std::unique_ptr<engine::UiFont> font = engine::UiFont::Load(engine::FindUiFont(contentFolder), fontError);
  if (font == nullptr) std::fprintf(stderr, "cupmatch: %s; texts are not drawn\n", fontError.c_str());
  window.SetUiFont(font.get());
  window.SetMeasuring(options.frameStats);
  std::optional<MomentCapture> moments;
  if (options.moments) {
    std::error_code ec;
    std::filesystem::create_directories(*options.moments, ec);
    moments.emplace(*AddMomentWatcher(game), *display.renderer, *options.moments);
    window.SetOnPicture([&] { moments->AfterPicture(); });
  }
  // The run ends after its levels as a headless one does: once the last game-over panel is left
  // (or once it has all its moments).
  window.SetStopWhen([&] { return levels.Done() || (moments && moments->Done()); });
  int status = play(window);
  if (moments && !moments->Finish(engine::FindUiFont(contentFolder)) && status == 0) status = 1;
  if (!run.recording.Write() && status == 0) status = 1;
  if (options.frameStats) {
    std::printf("%s\n", FormatFrameStats(window.Times()).c_str());
    if (const auto shown = window.FirstFrameShown())
      std::printf("first frame shown %.1f ms after start\n",
                  std::chrono::duration<double, std::milli>(*shown - startedAt).count());
  }
  return status;
}

int WindowMode(const CommandLine& options, const std::filesystem::path& contentFolder,
               std::chrono::steady_clock::time_point startedAt) {
  return InWindow(options, contentFolder, startedAt, true, [](WindowGame& window) {
    window.Run();
    return 0;
  });
}

int ScreenshotMode(const CommandLine& options, const std::filesystem::path& contentFolder,
                   std::chrono::steady_clock::time_point startedAt) {
  return InWindow(options, contentFolder, startedAt, false, [&](WindowGame& window) {
    const engine::Picture picture = window.RunFixedFrames(options.frames.value_or(1));
    std::string error;
    if (engine::WritePng(picture, *options.screenshot, error)) return 0;
    std::fprintf(stderr, "cupmatch: %s\n", error.c_str());
    return 1;
  });
}

int HeadlessMode(const CommandLine& options, const std::filesystem::path& contentFolder) {
  const std::optional<content::ContentLoadResult> loaded =
      Checked(content::LoadContent(contentFolder, InstallFor(options)), contentFolder);
  if (!loaded) return 2;
  const ScopedLogSink errors(std::make_shared<ErrorsOnly>());
  // --audio-out: refused before the run when the file could never be written.
  std::shared_ptr<engine::AudioTape> tape;
  std::unique_ptr<engine::Audio> audio;
  if (options.audioOut) {
    if (const std::string refusal = engine::RefusalToWrite(*options.audioOut); !refusal.empty()) {
      std::fprintf(stderr, "cupmatch: %s\n", refusal.c_str());
      return 1;
    }
    tape = std::make_shared<engine::AudioTape>();
    std::string problem;
    audio = MakeRecordingAudio(tape, problem);
    if (audio == nullptr) {
      std::fprintf(stderr, "cupmatch: %s cannot be written: %s\n", options.audioOut->c_str(), problem.c_str());
      return 1;
    }
  }
  Run run;
  if (!StartRun(options, *loaded, contentFolder, false, nullptr, std::move(audio), run)) return 2;

  const HeadlessRunOptions headless = RunRules(options);
  const HeadlessRunSummary summary = RunHeadless(*run.game, headless, [&](const std::string& line) {
    std::printf("%s\n", line.c_str());
    run.recording.Line(line);
  });
  std::printf("%s\n", FormatSummary(summary).c_str());
  bool recorded = run.recording.Write();
  if (tape) {
    if (const std::string problem = engine::WriteWav(*options.audioOut, *tape); !problem.empty()) {
      std::fprintf(stderr, "cupmatch: the sound could not be written: %s\n", problem.c_str());
      recorded = false;
    }
  }
  if (summary.timedOut) {
    std::fprintf(stderr, "cupmatch: the run reached its time limit of %g game seconds after %zu level%s\n",
                 RunTimeLimit(headless), summary.levels.size(), summary.levels.size() == 1 ? "" : "s");
    return 1;
  }
  if (!recorded) return 1;
  if (!summary.progressSaved) {
    std::fprintf(stderr, "cupmatch: the progress of this run was not saved\n");
    return 1;
  }
  return 0;
}

int AnalyzeMode(const CommandLine& options, const std::filesystem::path& contentFolder) {
  const std::optional<content::ContentLoadResult> loaded =
      Checked(content::LoadContent(contentFolder, InstallFor(options)), contentFolder);
  if (!loaded) return 2;
  AnalysisOptions analysis;
  analysis.seeds = options.seeds.value_or(analysis.seeds);
  analysis.tapJitterMs = options.tapJitterMs.value_or(analysis.tapJitterMs);
  analysis.jobs = options.jobs.value_or(static_cast<int>(std::max(1u, std::thread::hardware_concurrency())));
  if (options.measure)
    if (const std::optional<AnalysisMeasures> measures = ParseMeasures(*options.measure)) {
      analysis.sweep = measures->windows;
      analysis.inPlay = measures->inPlay;
      analysis.botGames = measures->games;
    }
  const std::optional<ContentAnalysis> result = AnalyzeLevels(FreshGames(*loaded), analysis);
  if (!result) {
    std::fprintf(stderr, "cupmatch: the content in %s could not be played\n", contentFolder.c_str());
    return 2;
  }
  std::fputs((options.json ? FormatAnalysisJson(*result) : FormatAnalysisTable(*result)).c_str(), stdout);
  return 0;
}

// The check reads the content as a run does, so that content the check passes runs.
int CheckContentMode(const CommandLine& options, const std::filesystem::path& contentFolder) {
  if (!Checked(content::LoadContent(contentFolder, InstallFor(options)), contentFolder)) return 2;
  std::printf("content in %s: no problems\n", contentFolder.c_str());
  return 0;
}

int PlayReplayFile(const CommandLine& options, const std::filesystem::path& contentFolder) {
  const std::filesystem::path file = *options.replay;
  const ReplayDecode decoded = ReadReplayFile(file);
  if (!decoded.replay) {
    std::fprintf(stderr, "cupmatch: %s\n", decoded.error.c_str());
    return 2;
  }
  const ReplayFile& replay = *decoded.replay;
  const std::string hash = ContentHashOrComplain(contentFolder);
  if (hash.empty()) return 2;
  if (const std::string mismatch = ReplayMismatch(replay, CUPMATCH_VERSION, hash, contentFolder); !mismatch.empty()) {
    if (!options.force) {
      std::fprintf(stderr, "cupmatch: %s was %s: its levels would not play the same (--force plays it anyway)\n",
                   file.c_str(), mismatch.c_str());
      return 2;
    }
    std::fprintf(stderr, "cupmatch: %s was %s; played all the same, as --force asks\n", file.c_str(), mismatch.c_str());
  }
  content::InstallOptions install;
  install.minigame = replay.minigame;
  const content::ContentLoadResult loaded = content::LoadContent(contentFolder, install);
  for (const std::string& problem : loaded.problems) std::fprintf(stderr, "%s\n", problem.c_str());
  if (!loaded.Ok()) return 2;

  const ScopedLogSink errors(std::make_shared<ErrorsOnly>());
  GameSetup setup;
  setup.seed = replay.seed;
  setup.minigame = replay.minigame;
  setup.logToStderr = false;
  // The replay plays on a copy of the recorded progress: the player's own is never touched.
  setup.preferences = ProgressStore(replay.progress);
  const std::unique_ptr<engine::Engine> game = MakeGame(loaded, std::move(setup));
  if (game == nullptr) return 2;
  ReplayLimits limits;
  limits.maxGameSeconds = options.maxSeconds.value_or(0.0);
  const ReplayResult result =
      PlayReplay(*game, replay, [](const std::string& line) { std::printf("%s\n", line.c_str()); }, limits);
  std::printf("%s\n%s\n", FormatSummary(result.summary).c_str(), DescribeReplayResult(result, replay, limits).c_str());
  return result.matches ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const auto startedAt = std::chrono::steady_clock::now();
  const std::string program = argc > 0 ? argv[0] : "cupmatch";
  const CommandLineResult parsed = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  if (!parsed.error.empty()) {
    std::fprintf(stderr, "cupmatch: %s\n", parsed.error.c_str());
    return 2;
  }
  const CommandLine& options = parsed.options;
  if (options.help) {
    std::fputs(CommandLineHelp(program).c_str(), stdout);
    return 0;
  }
  if (options.version) {
    std::printf("cupmatch %s\n", CUPMATCH_VERSION);
    return 0;
  }
  const std::filesystem::path contentFolder = options.contentDir ? std::filesystem::path(*options.contentDir)
                                                                  : DefaultContentFolder();
  switch (options.mode) {
    case RunMode::Window: return WindowMode(options, contentFolder, startedAt);
    case RunMode::Screenshot: return ScreenshotMode(options, contentFolder, startedAt);
    case RunMode::Headless: return HeadlessMode(options, contentFolder);
    case RunMode::Analyze: return AnalyzeMode(options, contentFolder);
    case RunMode::CheckContent: return CheckContentMode(options, contentFolder);
    case RunMode::Replay: return PlayReplayFile(options, contentFolder);
  }
  return 2;
}
