/*
 * Wraps a preference store and an analytics sink in their syncing versions and passes a callback
 * that records instead of flushing, so a test can tell when a sync ran and what was on disk at
 * that moment. The recorder reads the real file from a temporary folder into a shared list, which
 * gains one entry at the start and one per save or event. Order is proved by content: an entry
 * without the new text would mean the sync ran before the write. Failed writes and a damaged file
 * use a counter and a file check instead.
 */
#include "platform/io/synced_stores.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>


namespace engine {
namespace {

namespace fs = std::filesystem;

class SyncedStoresTest : public ::testing::Test {
 protected:
  SyncedStoresTest() {
    // mkdtemp overwrites the six X characters in place, so the name has to be a writable array and
    // not a pointer to a literal.
    char name[] = "/tmp/cupmatch-synced-XXXXXX";
    // Thrown rather than asserted, because gtest's fatal assertions cannot be used in a
    // constructor.
    if (::mkdtemp(name) == nullptr) throw std::runtime_error(std::string("mkdtemp: ") + std::strerror(errno));
    folder = name;
  }
  ~SyncedStoresTest() override {
    // The error_code overload reports a failed removal instead of throwing, which would end the
    // program from a destructor.
    std::error_code ec;
    fs::remove_all(folder, ec);
  }

  static std::string Read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }

  // What the folder holds each time the store syncs: a sync must come after the write.
  std::function<void()> Recorder(const fs::path& file) {
    // The path is captured by value because callers pass a temporary that is gone by the time the
    // callback runs.
    return [this, file] { seen.push_back(fs::exists(file) ? Read(file) : std::string("(missing)")); };
  }

  fs::path folder;
  std::vector<std::string> seen;
};

TEST_F(SyncedStoresTest, EverySaveIsSyncedOnceItIsInTheFile) {
  const struct {
    const char* what;
    std::function<bool(PreferenceStore&)> save;
    const char* written;
  } cases[] = {
      {"an integer", [](PreferenceStore& s) { return s.SetInt("PlayerLevel", 4); }, "\"PlayerLevel\": 4"},
      {"a string", [](PreferenceStore& s) { return s.SetString("PlayerNickname", "Ann"); },
       "\"PlayerNickname\": \"Ann\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share one folder. Without this, the second case would load the level saved by the
    // first and its starting snapshot would differ.
    fs::remove(folder / "prefs.json");
    seen.clear();
    SyncedPreferenceStore store(std::make_unique<FilePreferenceStore>(folder), Recorder(folder / "prefs.json"));
    ASSERT_EQ(seen.size(), 1u) << "the start syncs what the load may have changed";
    ASSERT_TRUE(c.save(store));
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_NE(seen.back().find(c.written), std::string::npos) << seen.back();
    // Reading changes nothing on disk: nothing to sync.
    (void)store.GetInt("PlayerLevel", 0);
    (void)store.GetString("PlayerNickname", "");
    (void)store.HasKey("PlayerLevel");
    EXPECT_EQ(seen.size(), 2u);
  }
}

TEST_F(SyncedStoresTest, ADamagedFileSetAsideAtTheStartIsSynced) {
  // JSON cut off in the middle of a key, as a write that stopped halfway would leave it.
  std::ofstream(folder / "prefs.json") << "{\"PlayerLevel\": 3, \"Is";
  std::vector<bool> asideWhenSynced;
  SyncedPreferenceStore store(std::make_unique<FilePreferenceStore>(folder),
                              [&] { asideWhenSynced.push_back(fs::exists(folder / "prefs.json.corrupt")); });
  ASSERT_EQ(asideWhenSynced, std::vector<bool>{true});
  EXPECT_EQ(store.GetInt("PlayerLevel", 1), 1) << "a damaged file starts from the defaults";
}

TEST_F(SyncedStoresTest, AFailedSaveIsStillSyncedAndStillFails) {
  auto memory = std::make_unique<MemoryPreferenceStore>();
  memory->SetFailWrites(true);
  int syncs = 0;
  SyncedPreferenceStore store(std::move(memory), [&] { ++syncs; });
  EXPECT_FALSE(store.SetInt("PlayerLevel", 2));
  // One sync from the constructor and one from the save, although that save returned false.
  EXPECT_EQ(syncs, 2);
  EXPECT_EQ(store.GetInt("PlayerLevel", 1), 2) << "kept in memory for this run";
  EXPECT_TRUE(store.Saves().unsaved);
}

TEST_F(SyncedStoresTest, EveryAnalyticsEventIsSyncedOnceItIsInTheFile) {
  const fs::path file = folder / "analytics.jsonl";
  SyncedAnalytics analytics(std::make_unique<JsonlAnalyticsSink>(file, [] { return std::int64_t{1000}; }),
                            Recorder(file));
  analytics.Initialize();
  ASSERT_EQ(seen.size(), 1u);
  analytics.AddProgressionEvent(ProgressionStatus::Start, "Level1");
  analytics.AddProgressionEvent(ProgressionStatus::Complete, "Level1", 50);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_NE(seen[1].find("\"status\":\"start\""), std::string::npos) << seen[1];
  // The first event's snapshot must not hold the second event yet; otherwise the two could have
  // been written together and synced late.
  EXPECT_EQ(seen[1].find("\"complete\""), std::string::npos) << seen[1];
  EXPECT_NE(seen[2].find("\"status\":\"complete\""), std::string::npos) << seen[2];
}

}  // namespace
}  // namespace engine
