// The save store on any prefs.json: the load never crashes, hangs or throws; it reports a bad
// file in one line and keeps its bytes aside whole; a clean file is left as it was; and what
// the store holds is written so that the next start reads exactly the same values, cleanly.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "common/scratch_folder.h"
#include "platform/core/log.h"
#include "platform/io/preferences.h"

namespace {

namespace fs = std::filesystem;

// The keys and kinds the game declares for its progress.
const engine::PreferenceKinds Kinds = {{"PlayerLevel", engine::PreferenceKind::Int},
                                       {"IsTutorialCompleted", engine::PreferenceKind::Int},
                                       {"PlayerSoftCurrency", engine::PreferenceKind::Int},
                                       {"PlayerHardCurrency", engine::PreferenceKind::Int},
                                       {"PlayerNickname", engine::PreferenceKind::String}};

[[noreturn]] void Broken(const std::string& what) {
  std::fprintf(stderr, "save store fuzz: %s\n", what.c_str());
  std::abort();
}

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// One folder for the whole run; flushes cost nothing in memory, and they are stubbed out besides.
const fs::path& Folder() {
  static const fs::path folder = [] {
    const fs::path mine = fuzzing::ScratchFolder("cupmatch-fuzz-");
    std::error_code ec;
    if (!fs::create_directory(mine, ec)) Broken("cannot make " + mine.string() + ": " + ec.message());
    return mine;
  }();
  return folder;
}

engine::PreferenceFileCalls FastCalls() {
  engine::PreferenceFileCalls calls;
  calls.FsyncFile = [](int) { return 0; };
  calls.FsyncFolder = [](int) { return 0; };
  return calls;
}

void ExpectSame(const engine::PreferenceStore& store, const engine::PreferenceMap& values, const char* when) {
  for (const auto& [key, value] : values) {
    if (!store.HasKey(key)) Broken(std::string(when) + ": key lost");
    if (const int* number = std::get_if<int>(&value)) {
      if (store.GetInt(key, ~*number) != *number) Broken(std::string(when) + ": integer changed");
    } else {
      const std::string& text = std::get<std::string>(value);
      if (store.GetString(key, text + "x") != text) Broken(std::string(when) + ": string changed");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fs::path& folder = Folder();
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) fs::remove_all(entry.path(), ec);
  const fs::path file = folder / "prefs.json";
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  {
    std::ofstream out(file, std::ios::binary);
    out << bytes;
  }

  static const auto log = [] {
    auto sink = std::make_shared<engine::CaptureLogSink>();
    engine::Log::AddSink(sink);
    return sink;
  }();
  log->Clear();

  const engine::DecodedPreferences decoded = engine::DecodePreferences(bytes, Kinds);
  engine::FilePreferenceStore store(folder, FastCalls(), Kinds);
  const auto errors = log->Messages(engine::LogLevel::Error);
  if (errors.size() > 1) Broken("more than one error for one load");
  if (decoded.Clean() != errors.empty()) Broken("the error does not match the decoding");
  if (!store.Persistent()) Broken("a bad file in a writable folder was not moved aside");
  if (errors.empty()) {
    if (ReadAll(file) != bytes) Broken("a clean file was changed by its load");
  } else {
    if (!fs::exists(folder / "prefs.json.corrupt") || ReadAll(folder / "prefs.json.corrupt") != bytes) {
      Broken("the bad file was not kept whole as prefs.json.corrupt");
    }
  }
  ExpectSame(store, decoded.values, "load");

  // One more save, then a fresh start must read every value back, with no complaint.
  if (!store.SetInt("fuzz probe", 1)) Broken("a save to a writable folder failed");
  engine::PreferenceMap expected = decoded.values;
  expected["fuzz probe"] = 1;
  log->Clear();
  engine::FilePreferenceStore restarted(folder, FastCalls(), Kinds);
  if (!log->Messages(engine::LogLevel::Error).empty()) Broken("a saved file does not load cleanly");
  ExpectSame(restarted, expected, "restart");
  const engine::DecodedPreferences saved = engine::DecodePreferences(ReadAll(file), Kinds);
  if (!saved.Clean() || saved.values != expected) Broken("the saved file holds other values than the store");
  return 0;
}
