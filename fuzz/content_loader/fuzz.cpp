// The content loader and installer on a damaged content folder: the small sample content with
// one of its files replaced by the input (the first byte picks which). Loading never crashes,
// hangs or throws; every problem is a line naming its file; and content that loads without a
// problem installs and runs its first frames.
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>

#include "common/scratch_folder.h"
#include "content/content_loader.h"
#include "platform/engine/engine.h"
#include "platform/core/log.h"

namespace {

namespace fs = std::filesystem;

// The files an input may stand in for, by its first byte.
constexpr std::array<std::string_view, 9> kFiles = {
    "game.json",  "materials.json", "balls.json",           "boards.json",           "levels.json",
    "ui.json",    "scene.json",     "templates/level_01.json", "templates/tutorial.json"};

[[noreturn]] void Broken(const std::string& what) {
  std::fprintf(stderr, "content loader fuzz: %s\n", what.c_str());
  std::abort();
}

// This process's copy of the sample.
const fs::path& Folder() {
  static const fs::path folder = fuzzing::ScratchFolder("cupmatch-content-fuzz-");
  return folder;
}

// The sample is copied once; after that only the file the last input replaced is put back.
void Restore(const fs::path& folder, std::string_view& lastReplaced) {
  std::error_code ec;
  if (lastReplaced.empty()) {
    fs::remove_all(folder, ec);
    fs::copy(CUPMATCH_SAMPLE_CONTENT, folder, fs::copy_options::recursive, ec);
  } else {
    fs::copy_file(fs::path(CUPMATCH_SAMPLE_CONTENT) / lastReplaced, folder / lastReplaced,
                  fs::copy_options::overwrite_existing, ec);
  }
  if (ec) Broken("cannot copy the sample content: " + ec.message());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const fs::path& folder = Folder();
  static std::string_view lastReplaced;
  Restore(folder, lastReplaced);
  const std::string_view file = kFiles[data[0] % kFiles.size()];
  lastReplaced = file;
  {
    std::ofstream out(folder / file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
  }

  static const auto log = [] {
    auto sink = std::make_shared<engine::CaptureLogSink>();
    engine::Log::AddSink(sink);
    return sink;
  }();
  log->Clear();

  const content::ContentLoadResult loaded = content::LoadContent(folder);
  for (const std::string& line : loaded.problems) {
    // "<file>: <json pointer>[ (line N)]: <problem>", naming a file of the folder.
    const auto colon = line.find(": ");
    if (colon == std::string::npos || colon == 0) Broken("a problem line names no file: " + line);
  }
  if (!loaded.Ok()) return 0;

  engine::EngineSettings settings;
  settings.logToStderr = false;
  settings.randomSeed = 1;
  engine::Engine engine(settings);

  const content::InstalledContent installed = content::InstallContent(loaded, engine.Scene());
  if (!installed) Broken("content that loaded cleanly did not install");
  engine::SteppedClock clock(engine);
  clock.AdvanceFrames(3);
  return 0;
}
