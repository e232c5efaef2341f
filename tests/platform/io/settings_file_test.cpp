/*
 * Checks the file-backed settings store against real files in a temporary folder, with the log
 * captured so that error lines can be counted and read. A table drives loading: each row gives the
 * starting bytes and the expected switches, error text and file contents afterwards. The other
 * tests save through Set, then read the file directly or through a second store, so that a value
 * held only in memory cannot pass for a saved one. Failing writes are simulated by replacing the
 * Write call, and the synced wrapper is observed through a callback that reads the file each time
 * it runs.
 */
#include "platform/io/settings_file.h"

#include <gmock/gmock.h>

#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/log.h"
#include "platform/io/synced_stores.h"
#include "support/file_bytes.h"
#include "support/temp_folder.h"

namespace engine {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::SizeIs;

// The sink is added in the constructor body, after the members are initialized, and removed in the
// destructor body, before they are destroyed, so log is valid at both calls.
class SettingsFileTest : public ::testing::Test {
 protected:
  SettingsFileTest() { Log::AddSink(log); }
  ~SettingsFileTest() override { Log::RemoveSink(log); }

  fs::path File() const { return folder.path / "settings.json"; }

  TempFolder folder;
  std::shared_ptr<CaptureLogSink> log = std::make_shared<CaptureLogSink>();
};

// Value-initialized, so this relies on the member defaults of SwitchSettings. Braced values
// elsewhere are in the order vibration, sfx, music.
constexpr SwitchSettings kAllOn{};

TEST_F(SettingsFileTest, WhatAFileHoldsIsReadReportedAndKeptAside) {
  const struct {
    const char* what;
    std::optional<std::string> bytes;  // none: no file
    SwitchSettings read;
    const char* reported;  // in the one error line; null when nothing is
    // What settings.json holds after the load: the kept values written afresh, or as it was.
    std::optional<std::string> after;
  } cases[] = {
      {"no file: a first start", std::nullopt, kAllOn, nullptr, std::nullopt},
      {"all three", R"({"vibration": false, "sfx": false, "music": true})", {false, false, true}, nullptr,
       R"({"vibration": false, "sfx": false, "music": true})"},
      {"some keys: the rest are on", R"({"music": false})", {true, true, false}, nullptr, R"({"music": false})"},
      {"an unknown key is left for a later version", R"({"sfx": false, "haptics": 2})", {true, false, true}, nullptr,
       R"({"sfx": false, "haptics": 2})"},
      {"bad JSON", R"({"vibration": fal)", kAllOn, "is not valid JSON", std::nullopt},
      {"not an object", "[true, false]", kAllOn, "is not a JSON object", std::nullopt},
      {"wrong types", R"({"vibration": 0, "sfx": "off", "music": null})", kAllOn,
       R"(holds values that cannot be used for keys "vibration" (number, not a boolean), "sfx" (string, not a )"
       R"(boolean), "music" (null, not a boolean); those are on)",
       std::nullopt},
      {"one wrong type: the good ones are kept and written back", R"({"vibration": false, "music": 1})",
       {false, true, true}, R"("music" (number, not a boolean); those are on; 1 value is kept)",
       "{\n  \"vibration\": false,\n  \"sfx\": true,\n  \"music\": true\n}\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each row starts from an empty folder; otherwise a settings.json or .corrupt file left by the
    // previous row would decide this one's result.
    fs::remove_all(folder.path);
    fs::create_directories(folder.path);
    log->Clear();
    if (c.bytes) WriteBytes(File(), *c.bytes);

    FileSettingsStore store(folder.path);
    EXPECT_EQ(store.Get(), c.read);
    EXPECT_TRUE(store.Persistent());
    const std::vector<std::string> errors = log->Messages(LogLevel::Error);
    if (c.reported == nullptr) {
      EXPECT_THAT(errors, IsEmpty());
      EXPECT_FALSE(fs::exists(File().string() + ".corrupt"));
    } else {
      // An ASSERT, because errors[0] below needs an element; a failure here also ends the test
      // before the later rows.
      ASSERT_THAT(errors, SizeIs(1));
      EXPECT_THAT(errors[0], HasSubstr("Settings: " + File().string() + " "));
      EXPECT_THAT(errors[0], HasSubstr(c.reported));
      EXPECT_THAT(errors[0], HasSubstr("kept as " + File().string() + ".corrupt"));
      EXPECT_EQ(ReadBytes(File().string() + ".corrupt"), c.bytes) << "the bad file is kept whole";
    }
    // An empty optional stands for a missing file. The bad JSON row expects none, while the row
    // with "music": 1 expects a new file holding all three keys, with vibration still false and
    // music back to true.
    EXPECT_EQ(ReadBytes(File()), c.after);
  }
}

TEST_F(SettingsFileTest, SetWritesAllThreeAndTheNextStartReadsThem) {
  {
    // The inner block destroys this store before the file is examined, and the folder does not
    // exist yet, so Set has to create it.
    FileSettingsStore store(folder.path / "new");
    EXPECT_FALSE(fs::exists(folder.path / "new")) << "nothing is written before a change";
    EXPECT_TRUE(store.Set({true, false, false}));
  }
  EXPECT_EQ(ReadBytes(folder.path / "new" / "settings.json"),
            "{\n  \"vibration\": true,\n  \"sfx\": false,\n  \"music\": false\n}\n");
  EXPECT_EQ(FileSettingsStore(folder.path / "new").Get(), (SwitchSettings{true, false, false}));
  EXPECT_THAT(log->Messages(LogLevel::Error), IsEmpty());
}

TEST_F(SettingsFileTest, AFailingDiskIsReportedOnceAndTheSwitchesHoldForTheRun) {
  bool full = true;
  FileCalls calls;
  // Captures full by reference, so changing the local later also changes how the store's writes
  // behave. Returning -1 with errno set follows the convention of write(2).
  calls.Write = [&full](int fd, const void* data, std::size_t size) -> ssize_t {
    if (full) {
      errno = ENOSPC;
      return -1;
    }
    return ::write(fd, data, size);
  };
  FileSettingsStore store(folder.path, calls);
  EXPECT_FALSE(store.Set({false, true, true}));
  // A different value from the first, so both the second failure and the in-memory update can be
  // seen: sfx goes from true to false, yet the log still holds one error.
  EXPECT_FALSE(store.Set({false, false, true}));
  EXPECT_EQ(store.Get(), (SwitchSettings{false, false, true})) << "held in memory all the same";
  ASSERT_THAT(log->Messages(LogLevel::Error), SizeIs(1));
  EXPECT_THAT(log->Messages(LogLevel::Error)[0], HasSubstr("cannot save " + File().string()));
  full = false;
  EXPECT_TRUE(store.Set({false, false, false}));
  EXPECT_EQ(FileSettingsStore(folder.path).Get(), (SwitchSettings{false, false, false}));
  EXPECT_THAT(log->Messages(LogLevel::Error), SizeIs(1));
}

TEST_F(SettingsFileTest, SyncedStoreSyncsAtTheStartAndAfterEverySaveOnceTheBytesAreThere) {
  std::vector<std::optional<std::string>> seen;
  // The callback refers to seen, which is declared first and therefore outlives the store.
  SyncedSettingsStore store(std::make_unique<FileSettingsStore>(folder.path), [&] { seen.push_back(ReadBytes(File())); });
  store.Set({false, true, true});
  ASSERT_THAT(seen, SizeIs(2));
  EXPECT_EQ(seen[0], std::nullopt);
  // A missing file becomes an empty string, which fails the match instead of reading an empty
  // optional.
  EXPECT_THAT(seen[1].value_or(""), HasSubstr("\"vibration\": false"));
  EXPECT_FALSE(store.Get().vibration);
}

}  // namespace
}  // namespace engine
