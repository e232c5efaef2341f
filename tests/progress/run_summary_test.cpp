// What a headless run reports of the player's progress: a run whose progress cannot be saved says
// so once, counts the failed saves in its summary and reports the progress as not saved; a run
// that saves says nothing of it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "support/shipped_game.h"
#include "platform/core/log.h"
#include "platform/io/preferences.h"
#include "progress/player_data.h"

namespace {

namespace fs = std::filesystem;

// Gives each test its own temporary folder and a sink that captures the log while the run plays.
class RunProgressTest : public ::testing::Test {
 protected:
  RunProgressTest() {
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char name[] = "/tmp/cupmatch-unsaved-XXXXXX";
    // A throw here skips the destructor, so the sink is added after it and cannot stay registered.
    if (::mkdtemp(name) == nullptr) throw std::runtime_error("cannot make a temporary folder");
    _root = name;
    engine::Log::AddSink(_log);
  }
  ~RunProgressTest() override {
    engine::Log::RemoveSink(_log);
    // The error_code overload reports a failed removal through `ec`; the other one could throw out
    // of a destructor.
    std::error_code ec;
    fs::remove_all(_root, ec);
  }

  // Runs two levels on autoplay with preferences kept in files under `saveFolder`, which need not
  // exist yet.
  ShippedResult Play(const fs::path& saveFolder) {
    ShippedRun run;
    run.options.levels = 2;
    run.options.autoplay = true;
    run.preferences =
        std::make_unique<engine::FilePreferenceStore>(saveFolder, engine::PreferenceFileCalls{}, PlayerData::StoredKinds());
    return PlayShipped(std::move(run));
  }

  fs::path _root;
  std::shared_ptr<engine::CaptureLogSink> _log = std::make_shared<engine::CaptureLogSink>();
};

// A regular file stands where a parent folder is needed, so the save folder cannot be made,
// whatever rights the user has. The inner braces close the stream before the run starts.
TEST_F(RunProgressTest, SaveFolderUnderAFileIsReportedOnceAndCounted) {
  { std::ofstream(_root / "blocker") << "a file, not a folder"; }
  const ShippedResult result = Play(_root / "blocker" / "cupmatch");
  ASSERT_TRUE(result.installed);
  ASSERT_EQ(result.summary.levels.size(), 2u);

  const auto errors = _log->Messages(engine::LogLevel::Error);
  // Has to be an ASSERT, because errors[0] is read next.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("cannot save " + (_root / "blocker" / "cupmatch" / "prefs.json").string()),
            std::string::npos)
      << errors[0];
  EXPECT_GE(result.summary.saves, 2);
  // Together with the check above, this rules out a pass with nothing attempted: 0 of 0 would also
  // be equal.
  EXPECT_EQ(result.summary.failedSaves, result.summary.saves);
  EXPECT_FALSE(result.summary.progressSaved);
  const std::string summary = FormatSummary(result.summary);
  EXPECT_NE(summary.find("; " + std::to_string(result.summary.saves) + " of " + std::to_string(result.summary.saves) +
                         " saves failed, progress not saved"),
            std::string::npos)
      << summary;
}

TEST_F(RunProgressTest, RunThatSavesSaysNothingOfIt) {
  const ShippedResult result = Play(_root / "save");
  ASSERT_TRUE(result.installed);
  EXPECT_TRUE(_log->Messages(engine::LogLevel::Error).empty());
  EXPECT_GE(result.summary.saves, 2);
  EXPECT_EQ(result.summary.failedSaves, 0);
  EXPECT_TRUE(result.summary.progressSaved);
  // The summary text must leave out the whole clause about saves, not print it with a zero count.
  EXPECT_EQ(FormatSummary(result.summary).find("saves"), std::string::npos);
}

// Checks the wording without playing anything. In "saved at last", 1 of 4 saves failed but
// progressSaved is true, so the text ends in "the last one worked".
TEST(RunSummaryTest, CountsReadAsEnglish) {
  struct Case {
    const char* name;
    int levels;
    int saves;
    int failedSaves;
    bool progressSaved;
    const char* expected;
  };
  const Case cases[] = {
      {"none", 0, 0, 0, true, "played 0 levels: 0 won, 0 lost; soft currency 0; 1.00 game seconds in 0.500 wall seconds"},
      {"one", 1, 2, 0, true, "played 1 level: 1 won, 0 lost; soft currency 0; 1.00 game seconds in 0.500 wall seconds"},
      {"two", 2, 4, 0, true, "played 2 levels: 2 won, 0 lost; soft currency 0; 1.00 game seconds in 0.500 wall seconds"},
      {"unsaved", 1, 2, 2, false,
       "played 1 level: 1 won, 0 lost; soft currency 0; 1.00 game seconds in 0.500 wall seconds; 2 of 2 saves failed, "
       "progress not saved"},
      {"saved at last", 2, 4, 1, true,
       "played 2 levels: 2 won, 0 lost; soft currency 0; 1.00 game seconds in 0.500 wall seconds; 1 of 4 saves failed, "
       "the last one worked"},
  };
  for (const Case& c : cases) {
    HeadlessRunSummary summary;
    // The entries keep their defaults; the won count is set separately below.
    summary.levels.resize(static_cast<std::size_t>(c.levels));
    summary.won = c.levels;
    summary.gameSeconds = 1.0;
    summary.wallSeconds = 0.5;
    summary.saves = c.saves;
    summary.failedSaves = c.failedSaves;
    summary.progressSaved = c.progressSaved;
    EXPECT_EQ(FormatSummary(summary), c.expected) << c.name;
  }
}

}  // namespace
