// The executable's headless run on the shipped content: the same seed gives the same level
// lines, and what it saves and reports agrees with what it printed.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/shipped_game.h"
#include "platform/io/preferences.h"

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

#if defined(__SANITIZE_ADDRESS__)
// Plays the shipped game twice with one seed, each run in its own temporary folder, and compares
// what the runs returned and wrote. The suite's setup does both runs once and keeps them in static
// members; the tests afterwards just read them. One test sets the two runs side by side, while the
// others replay the first run's results to predict its saved progress and its analytics.
constexpr int kLevels = 3;  // instrumented code plays about a tenth as fast
#else
constexpr int kLevels = 6;
#endif

class TempFolder {
 public:
  TempFolder() {
    // mkdtemp overwrites the six X's in the string's own buffer, so the path is taken from it
    // after the call.
    std::string pattern = (fs::temp_directory_path() / "cupmatch-run-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a temporary folder");
    path = pattern;
  }
  ~TempFolder() {
    // The error_code overload reports failure without throwing, which a destructor must not do; a
    // folder left behind is accepted.
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
  fs::path path;
};

struct SavedRun {
  ShippedResult result;
  Json prefs;
  std::vector<Json> events;
};

SavedRun RunInFolder(const fs::path& folder) {
  ShippedRun run;
  run.seed = 1;
  run.options.levels = kLevels;
  run.options.autoplay = true;
  // A limit in game seconds, so a run that never finishes its levels still ends; the first test
  // expects it not to be reached.
  run.options.maxGameSeconds = 4000.0;
  run.preferences = std::make_unique<engine::FilePreferenceStore>(folder / "save");
  run.analyticsFile = folder / "analytics.jsonl";
  SavedRun saved;
  // The files are read after this returns, once the run has finished with them.
  saved.result = PlayShipped(std::move(run));
  std::ifstream prefs(folder / "save" / "prefs.json");
  // Without the file prefs stays a JSON null, which the progress test reports through its
  // is_object check.
  if (prefs) saved.prefs = Json::parse(prefs);
  std::ifstream analytics(folder / "analytics.jsonl");
  for (std::string line; std::getline(analytics, line);)
    if (!line.empty()) saved.events.push_back(Json::parse(line));
  return saved;
}

// Read from the content, so a changed reward needs no change here; a missing key makes get throw.
int WinReward() {
  std::ifstream in(ShippedContent() / "game.json");
  return Json::parse(in)["_winReward"].get<int>();
}

}  // namespace

class ShippedRunTest : public ::testing::Test {
 protected:
  // Runs once for the suite, as playing the levels is the slow part. Tests must not alter the
  // shared results.
  static void SetUpTestSuite() {
    first = new SavedRun(RunInFolder(folders[0].path));
    second = new SavedRun(RunInFolder(folders[1].path));
  }
  static void TearDownTestSuite() {
    delete first;
    delete second;
    first = second = nullptr;
  }
  static inline TempFolder folders[2];
  static inline SavedRun* first = nullptr;
  static inline SavedRun* second = nullptr;
};

TEST_F(ShippedRunTest, TheSameSeedPrintsTheSameLevelLines) {
  ASSERT_TRUE(first->result.installed);
  ASSERT_EQ(first->result.lines.size(), static_cast<std::size_t>(kLevels));
  EXPECT_FALSE(first->result.summary.timedOut);
  EXPECT_EQ(first->result.lines, second->result.lines);
  EXPECT_EQ(first->result.summary.won, second->result.summary.won);
  // Compared exactly on purpose: equal seeds must take the same number of steps.
  EXPECT_EQ(first->result.summary.gameSeconds, second->result.summary.gameSeconds);
}

TEST_F(ShippedRunTest, SavedProgressAgreesWithThePrintedResults) {
  const auto& levels = first->result.summary.levels;
  ASSERT_FALSE(levels.empty());
  // Each line's level follows from the one before: a regular win moves on by one.
  int level = levels.front().storedLevel;
  bool tutorialDone = !levels.front().tutorial;
  int wins = 0;
  for (std::size_t i = 0; i < levels.size(); ++i) {
    EXPECT_EQ(levels[i].storedLevel, level) << first->result.lines[i];
    EXPECT_EQ(levels[i].tutorial, !tutorialDone) << first->result.lines[i];
    if (!levels[i].won) continue;
    ++wins;
    if (levels[i].tutorial)
      tutorialDone = true;
    else
      ++level;
  }
  ASSERT_TRUE(first->prefs.is_object()) << "no prefs.json";
  // The default -1 matches no expected value, so a missing key fails instead of passing as 0.
  EXPECT_EQ(first->prefs.value("PlayerLevel", -1), level);
  EXPECT_EQ(first->prefs.value("IsTutorialCompleted", -1), tutorialDone ? 1 : 0);
  EXPECT_EQ(first->prefs.value("PlayerSoftCurrency", -1), wins * WinReward());
  EXPECT_EQ(first->result.summary.softCurrency, wins * WinReward());
}

TEST_F(ShippedRunTest, AnalyticsHaveAStartForEveryLevelAndACompleteForEveryResult) {
  int starts = 0;
  int completes = 0;
  std::string started;
  for (const Json& event : first->events) {
    const std::string status = event.value("status", "");
    if (status == "start") {
      ++starts;
      started = event.value("name", "");
    } else if (status == "complete") {
      ++completes;
      EXPECT_EQ(event.value("name", ""), started) << "a complete event names the level in play";
    }
  }
  const int results = static_cast<int>(first->result.summary.levels.size());
  EXPECT_EQ(completes, results);
  // The level after the last result may have started before the run stopped.
  EXPECT_GE(starts, results);
  // With 6 results, 6 or 7 starts are accepted.
  EXPECT_LE(starts, results + 1);
}
