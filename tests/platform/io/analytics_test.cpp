/*
 * Drives JsonlAnalyticsSink against real files in a fresh temporary folder and compares the
 * resulting bytes exactly. The fixture registers a capturing log sink before the test body runs,
 * so a test can count error messages as well as read the file. Where the time matters, a clock
 * function with fixed or counted values is passed in, which makes the "t" field predictable.
 * Failures come from real obstacles: a file where a folder is needed, a FIFO, a device, a lowered
 * file size limit. The final test writes no event and checks how the default path is chosen from
 * the environment.
 */
#include "platform/io/analytics.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/core/log.h"
#include "platform/io/file_helpers.h"
#include "support/scoped_environment.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

class AnalyticsSinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/cupmatch-analytics-XXXXXX";
    // mkdtemp overwrites the X characters in place, so the name must be a writable array and
    // _folder can be set only after the call.
    ASSERT_NE(::mkdtemp(name), nullptr) << std::strerror(errno);
    _folder = name;
    Log::AddSink(_log);
  }
  void TearDown() override {
    Log::RemoveSink(_log);
    // The error_code overload keeps a failed removal from throwing out of the teardown.
    std::error_code ec;
    fs::remove_all(_folder, ec);
  }

  // A file that cannot be opened reads as an empty string, so a missing file shows up as a failed
  // comparison and not as an exception.
  static std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }
  // Replaces the whole content. The temporary stream is closed at the end of the statement, so the
  // bytes can be read back on the next line.
  static void Write(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }
  std::vector<std::string> Errors() const { return _log->Messages(LogLevel::Error); }

  fs::path _folder;
  std::shared_ptr<CaptureLogSink> _log = std::make_shared<CaptureLogSink>();
};

// An absent score leaves the "score" key out, while a score of 0 is written: whether the optional
// holds a value decides, not the value itself.
TEST_F(AnalyticsSinkTest, WritesOneJsonObjectPerLine) {
  struct Case {
    ProgressionStatus status;
    std::string name;
    std::optional<int> score;
    std::string line;
  };
  // In the last case the name holds a real newline, while the raw string of the expected line
  // holds a backslash and an n. The record must therefore stay on one line.
  const std::vector<Case> cases = {
      {ProgressionStatus::Start, "level_1", std::nullopt, R"({"t":1700000000123,"status":"start","name":"level_1"})"},
      {ProgressionStatus::Complete, "level_1", 250,
       R"({"t":1700000000123,"status":"complete","name":"level_1","score":250})"},
      {ProgressionStatus::Start, "level_2", 0, R"({"t":1700000000123,"status":"start","name":"level_2","score":0})"},
      {ProgressionStatus::Complete, "say \"hi\"\\ then\nnext", -3,
       R"({"t":1700000000123,"status":"complete","name":"say \"hi\"\\ then\nnext","score":-3})"},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto& c = cases[i];
    // One file per case, because the sink appends and earlier lines would otherwise be part of the
    // comparison.
    const fs::path file = _folder / ("case" + std::to_string(i) + ".jsonl");
    JsonlAnalyticsSink sink(file, [] { return std::int64_t{1700000000123}; });
    sink.Initialize();
    sink.AddProgressionEvent(c.status, c.name, c.score);
    EXPECT_EQ(Read(file), c.line + "\n") << c.name;
  }
  EXPECT_TRUE(Errors().empty());
}

TEST_F(AnalyticsSinkTest, AppendsAcrossInstancesAndKeepsExistingLines) {
  const fs::path file = _folder / "state" / "cupmatch" / "analytics.jsonl";
  std::int64_t now = 10;
  // Counts up once per call: the first event gets 10 and the second 11. A clock read during
  // Initialize would shift the second to 12.
  auto clock = [&now] { return now++; };
  {
    // Before Initialize, into folders that do not exist yet.
    JsonlAnalyticsSink sink(file, clock);
    sink.AddProgressionEvent(ProgressionStatus::Start, "a");
  }
  // Adds a line the sink did not write, to show that the second instance appends without touching
  // what is there.
  Write(file, Read(file) + "{\"kept\":true}\n");
  {
    JsonlAnalyticsSink sink(file, clock);
    sink.Initialize();
    sink.AddProgressionEvent(ProgressionStatus::Complete, "a", 5);
  }
  EXPECT_EQ(Read(file),
            "{\"t\":10,\"status\":\"start\",\"name\":\"a\"}\n"
            "{\"kept\":true}\n"
            "{\"t\":11,\"status\":\"complete\",\"name\":\"a\",\"score\":5}\n");
  EXPECT_TRUE(Errors().empty());
}

TEST_F(AnalyticsSinkTest, TornLastLineDoesNotSwallowTheNext) {
  const fs::path file = _folder / "analytics.jsonl";
  // A line cut off without its newline, as an interrupted write would leave it.
  Write(file, "{\"t\":1,\"sta");
  JsonlAnalyticsSink sink(file, [] { return std::int64_t{2}; });
  sink.AddProgressionEvent(ProgressionStatus::Start, "b");
  sink.AddProgressionEvent(ProgressionStatus::Start, "c");
  // The missing newline is added once, before "b". The line for "c" follows directly, with no
  // blank line between.
  EXPECT_EQ(Read(file),
            "{\"t\":1,\"sta\n"
            "{\"t\":2,\"status\":\"start\",\"name\":\"b\"}\n"
            "{\"t\":2,\"status\":\"start\",\"name\":\"c\"}\n");
}

TEST_F(AnalyticsSinkTest, UnwritablePathLogsOnceAndTheGameGoesOn) {
  Write(_folder / "blocker", "a file, not a folder");
  struct Case {
    const char* name;
    fs::path file;
    std::string mention;
  };
  // Opening a path below the regular file "blocker" gives ENOTDIR, and the error must carry that
  // text.
  const std::vector<Case> cases = {
      {"folder is a file", _folder / "blocker" / "analytics.jsonl", std::strerror(ENOTDIR)},
      {"device", "/dev/full", "a character device"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // /dev/full does not exist on every system, so the case is passed over where it is missing.
    if (c.file == "/dev/full" && !fs::exists(c.file)) continue;
    _log->Clear();
    JsonlAnalyticsSink sink(c.file);
    sink.Initialize();
    for (int i = 0; i < 3; ++i) sink.AddProgressionEvent(ProgressionStatus::Start, "level_1");
    // Initialize and three events make four chances to fail but one message. This is an ASSERT
    // because the next lines index the first error.
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_NE(Errors()[0].find(c.file.string()), std::string::npos) << Errors()[0];
    EXPECT_NE(Errors()[0].find(c.mention), std::string::npos) << Errors()[0];
  }
}

// Events are appended only to a regular file: a FIFO that nobody reads would stop the game once
// full, and a device is nobody's log.
TEST_F(AnalyticsSinkTest, OnlyARegularFileIsAppendedTo) {
  struct Case {
    const char* name;
    // Gets the folder too, since a link needs a second place for its target. It returns void
    // because the ASSERT macros can be used only in functions that do.
    std::function<void(const fs::path& folder, const fs::path& file)> make;
    const char* mention;
  };
  const std::vector<Case> cases = {
      {"FIFO", [](const fs::path&, const fs::path& file) { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }, "a FIFO"},
      {"link to a FIFO",
       [](const fs::path& folder, const fs::path& file) {
         ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0600), 0);
         fs::create_symlink(folder / "fifo", file);
       },
       "a FIFO"},
      {"link to /dev/null", [](const fs::path&, const fs::path& file) { fs::create_symlink("/dev/null", file); },
       "a character device"},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    const fs::path folder = _folder / ("case" + std::to_string(i));
    fs::create_directory(folder);
    const fs::path file = folder / "analytics.jsonl";
    c.make(folder, file);
    _log->Clear();

    JsonlAnalyticsSink sink(file);
    sink.Initialize();
    for (int event = 0; event < 3; ++event) sink.AddProgressionEvent(ProgressionStatus::Start, "level_1");
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_NE(Errors()[0].find(file.string()), std::string::npos) << Errors()[0];
    EXPECT_NE(Errors()[0].find(c.mention), std::string::npos) << Errors()[0];
    // Finds the FIFO behind a link. The link targets made above are absolute, so the text read
    // from the link can be used as a path directly.
    const fs::path fifo = fs::is_symlink(fs::symlink_status(file)) ? fs::read_symlink(file) : file;
    if (fs::is_fifo(fifo)) {
      // While the sink lives, whatever it wrote is still in the pipe.
      const int fd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
      ASSERT_GE(fd, 0) << std::strerror(errno);
      char buffer[64];
      // A non-blocking read gives 0 when no writer has the pipe open and -1 when one has but the
      // pipe is empty. Only a positive count means that an event was written.
      EXPECT_LE(::read(fd, buffer, sizeof buffer), 0) << "events went into the FIFO";
      ::close(fd);
    }
  }
  // The device node itself must still be there, which matters when the test runs as root and could
  // replace it.
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

TEST_F(AnalyticsSinkTest, LogsAgainOnlyAfterAWriteHasSucceeded) {
  const fs::path blocker = _folder / "state";
  const fs::path file = blocker / "analytics.jsonl";
  Write(blocker, "in the way");
  JsonlAnalyticsSink sink(file, [] { return std::int64_t{7}; });
  sink.AddProgressionEvent(ProgressionStatus::Start, "a");
  sink.AddProgressionEvent(ProgressionStatus::Start, "b");
  // Two failed events in a row give one error.
  EXPECT_EQ(Errors().size(), 1u);

  // With the file gone, the sink can create "state" as a folder on the next event.
  fs::remove(blocker);
  sink.AddProgressionEvent(ProgressionStatus::Start, "c");
  // Only "c" is present: events that failed earlier are dropped, not queued for later.
  EXPECT_EQ(Read(file), "{\"t\":7,\"status\":\"start\",\"name\":\"c\"}\n");

  // Root ignores permissions, so the file size limit makes the next writes fail.
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  rlimit full = saved;
  // The limit equals the present size, so not even one more byte can be appended.
  full.rlim_cur = fs::file_size(file);
  // The soft limit may not exceed the hard one. Skipping here is harmless because nothing has been
  // changed yet.
  if (saved.rlim_max != RLIM_INFINITY && saved.rlim_max < full.rlim_cur) GTEST_SKIP() << "file size hard limit too low";
  // By default SIGXFSZ ends the process. Once it is ignored, the write fails with EFBIG instead.
  const auto previousHandler = ::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &full), 0);
  // Nothing may print while the limit holds: gtest's own output could be cut.
  sink.AddProgressionEvent(ProgressionStatus::Complete, "d");
  sink.AddProgressionEvent(ProgressionStatus::Complete, "e");
  ::setrlimit(RLIMIT_FSIZE, &saved);
  ::signal(SIGXFSZ, previousHandler);

  // The successful "c" made the sink ready to report again, so "d" adds the second error and "e"
  // stays silent.
  ASSERT_EQ(Errors().size(), 2u);
  EXPECT_NE(Errors()[1].find(std::strerror(EFBIG)), std::string::npos) << Errors()[1];
  sink.AddProgressionEvent(ProgressionStatus::Complete, "f");
  // Neither "d" nor "e" left a partial line before "f".
  EXPECT_EQ(Read(file),
            "{\"t\":7,\"status\":\"start\",\"name\":\"c\"}\n"
            "{\"t\":7,\"status\":\"complete\",\"name\":\"f\"}\n");
  EXPECT_EQ(Errors().size(), 2u);
}

// An empty XDG_STATE_HOME counts as unset and gives no note. A relative one is passed over in
// favour of HOME, and the note must then say something.
TEST(JsonlAnalyticsSinkDefaultPathTest, FollowsAbsoluteXdgStateHomeThenHomeNeverTheCurrentFolder) {
  struct Case {
    const char* name;
    std::optional<std::string> stateHome;
    std::optional<std::string> home;
    fs::path expected;
    bool note;
  };
  const auto account = AccountHome();
  const fs::path fromAccount = account ? *account / ".local/state/cupmatch/analytics.jsonl" : fs::path();
  const std::vector<Case> cases = {
      {"xdg wins", "/xdg/state", "/home/ann", "/xdg/state/cupmatch/analytics.jsonl", false},
      {"xdg empty", "", "/home/ann", "/home/ann/.local/state/cupmatch/analytics.jsonl", false},
      {"xdg unset", std::nullopt, "/home/ann", "/home/ann/.local/state/cupmatch/analytics.jsonl", false},
      {"xdg relative", "state", "/home/ann", "/home/ann/.local/state/cupmatch/analytics.jsonl", true},
      {"nothing set", std::nullopt, std::nullopt, fromAccount, true},
  };
  ScopedEnvironment environment;
  for (const auto& c : cases) {
    // Both variables are set in each round, so that no value from the previous case remains in
    // force.
    environment.Set("XDG_STATE_HOME", c.stateHome);
    environment.Set("HOME", c.home);
    std::string note;
    EXPECT_EQ(JsonlAnalyticsSink::DefaultPath(&note), c.expected) << c.name;
    EXPECT_EQ(!note.empty(), c.note) << c.name << ": " << note;
  }
}

}  // namespace
}  // namespace engine
