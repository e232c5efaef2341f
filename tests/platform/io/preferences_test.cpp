/*
 * Checks the preference stores: a shared contract run on the memory and the file store, then the
 * file store against corrupt files, links, odd file kinds, failing system calls and a killed
 * process. The usual path is to put something at prefs.json in a temporary folder, construct a
 * FilePreferenceStore, and look at its values, the captured errors and the names left in the
 * folder. Construction already loads the file, so the file and the injected calls must be ready
 * before it. A second store on the same folder plays the part of a restart and shows what really
 * reached the disk.
 */
#include "platform/io/preferences.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/log.h"
#include "platform/io/file_helpers.h"
#include "support/file_bytes.h"
#include "support/scoped_environment.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

// Owns a unique folder for as long as the object lives. Copying is deleted because two owners
// would both remove the same folder.
class TempFolder {
 public:
  TempFolder() {
    char name[] = "/tmp/cupmatch-prefs-XXXXXX";
    // Throws because gtest's ASSERT macros cannot be used in a constructor, and a test without its
    // folder must not run on.
    if (::mkdtemp(name) == nullptr) throw std::runtime_error(std::string("mkdtemp: ") + std::strerror(errno));
    _path = name;
  }
  ~TempFolder() {
    // A destructor must not throw, so removal errors go into this unused code.
    std::error_code ec;
    fs::remove_all(_path, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const fs::path& Path() const { return _path; }

 private:
  fs::path _path;
};

// Lists the direct entries only, with links and folders counted by their own names. The set makes
// comparisons independent of the order in which the directory is read.
std::set<std::string> Names(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

// Searching backwards from position 0 can match only at the start, so this is a prefix test:
// "prefs.json.tmp.a1B2c3" counts, "prefs.json.bak" does not.
std::vector<std::string> Temporaries(const fs::path& folder) {
  std::vector<std::string> found;
  for (const auto& name : Names(folder))
    if (name.rfind("prefs.json.tmp.", 0) == 0) found.push_back(name);
  return found;
}

// Captures log messages between SetUp and TearDown. Fixture members are constructed before SetUp,
// so a store held as a member would load unheard; tests that count errors build their stores in
// the body.
class LoggedTest : public ::testing::Test {
 protected:
  void SetUp() override { Log::AddSink(_log); }
  void TearDown() override { Log::RemoveSink(_log); }
  std::vector<std::string> Errors() const { return _log->Messages(LogLevel::Error); }

  std::shared_ptr<CaptureLogSink> _log = std::make_shared<CaptureLogSink>();
};

// ---- What every store must do ----

struct StoreKind {
  const char* name;
  // Builds the store under test. The folder is there for stores that need one; the memory store
  // ignores it.
  std::function<std::unique_ptr<PreferenceStore>(const fs::path& folder)> make;
};

// gtest finds this by argument-dependent lookup, so it must stay in the namespace of StoreKind.
// Without it a failure would print the parameter as raw bytes.
void PrintTo(const StoreKind& kind, std::ostream* os) { *os << kind.name; }

class PreferenceStoreContractTest : public ::testing::TestWithParam<StoreKind> {
 protected:
  // Declared before _store, which is made from its path. Destruction runs the other way round, so
  // the store is gone before its folder is removed.
  TempFolder _folder;
  std::unique_ptr<PreferenceStore> _store = GetParam().make(_folder.Path());
};

TEST_P(PreferenceStoreContractTest, EmptyStoreReadsDefaults) {
  EXPECT_FALSE(_store->HasKey("level"));
  EXPECT_EQ(_store->GetInt("level", 12), 12);
  EXPECT_EQ(_store->GetString("level", "none"), "none");
}

// A key holds one value of one type. Reading it as the other type gives the caller's default and
// converts nothing: the string "5" read as an integer gives -1 here.
TEST_P(PreferenceStoreContractTest, SetReplacesValueAndType) {
  ASSERT_TRUE(_store->SetInt("level", 5));
  EXPECT_EQ(_store->GetInt("level", 0), 5);
  EXPECT_EQ(_store->GetString("level", "default"), "default");

  ASSERT_TRUE(_store->SetString("level", "5"));
  EXPECT_TRUE(_store->HasKey("level"));
  EXPECT_EQ(_store->GetInt("level", -1), -1);
  EXPECT_EQ(_store->GetString("level", "default"), "5");

  ASSERT_TRUE(_store->SetInt("level", 6));
  EXPECT_EQ(_store->GetInt("level", 0), 6);
  EXPECT_EQ(_store->GetString("level", "default"), "default");
}

// The last argument makes kind.name part of the test name, so names must be unique and consist of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Stores, PreferenceStoreContractTest,
    ::testing::Values(StoreKind{"Memory", [](const fs::path&) { return std::make_unique<MemoryPreferenceStore>(); }},
                      StoreKind{"File",
                                [](const fs::path& folder) { return std::make_unique<FilePreferenceStore>(folder); }}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

// A false return means that the value was not saved, not that it was refused: reads in the same
// session still see it. The file store keeps the same rule.
TEST(MemoryPreferenceStoreTest, FailedWritesStillKeepTheValue) {
  MemoryPreferenceStore store;
  store.SetFailWrites(true);
  EXPECT_FALSE(store.SetInt("level", 3));
  EXPECT_FALSE(store.SetString("name", "Ann"));
  EXPECT_EQ(store.GetInt("level", 0), 3);
  EXPECT_EQ(store.GetString("name", ""), "Ann");
  store.SetFailWrites(false);
  EXPECT_TRUE(store.SetInt("level", 4));
}

// ---- The file store ----

class FilePreferenceStoreTest : public LoggedTest {
 protected:
  fs::path File() const { return _folder.Path() / "prefs.json"; }
  TempFolder _folder;
};

// Reading must leave no trace on disk, not even an empty folder; the first Set creates what is
// missing.
TEST_F(FilePreferenceStoreTest, FreshFolderReadsDefaultsAndCreatesFoldersOnlyOnSet) {
  const fs::path folder = _folder.Path() / "data" / "cupmatch";
  FilePreferenceStore store(folder);
  EXPECT_EQ(store.FilePath(), folder / "prefs.json");
  EXPECT_FALSE(store.HasKey("level"));
  EXPECT_EQ(store.GetInt("level", 1), 1);
  // Checks entries of every level, not only errors: a first start is normal and deserves no
  // message.
  EXPECT_TRUE(_log->Entries().empty());
  EXPECT_FALSE(fs::exists(_folder.Path() / "data"));

  ASSERT_TRUE(store.SetInt("level", 2));
  // Both missing levels are created, and both must be private to the owner.
  for (const fs::path& created : {_folder.Path() / "data", folder}) {
    struct stat st {};
    ASSERT_EQ(::stat(created.c_str(), &st), 0) << created;
    // The mask removes the file type bits, which st_mode holds beside the permissions.
    EXPECT_EQ(st.st_mode & 0777, 0700u) << created;
  }
  // A separate store reads from disk, so this cannot pass on values that are only in the first
  // store's memory.
  EXPECT_EQ(FilePreferenceStore(folder).GetInt("level", 1), 2);
  EXPECT_TRUE(_log->Entries().empty());
}

TEST_F(FilePreferenceStoreTest, EveryValueSurvivesARestart) {
  struct Case {
    const char* key;
    std::variant<int, std::string> value;
  };
  // The "nul" case gives its length explicitly, because a string built from the bare literal would
  // end at the zero byte. The empty string is also tried as a key.
  const std::vector<Case> cases = {
      {"zero", 0},
      {"min", INT_MIN},
      {"max", INT_MAX},
      {"negative", -42},
      {"empty", std::string()},
      {"unicode", std::string("caf\xc3\xa9 \xf0\x9f\x8d\xb5")},
      {"escapes", std::string("quote\" backslash\\ newline\n tab\t")},
      {"nul", std::string("a\0b", 3)},
      {"", std::string("empty key")},
      {"key with \"quotes\"", 7},
  };
  {
    FilePreferenceStore store(_folder.Path());
    // Written first with the other type, so that the restart must keep the replacement.
    for (const auto& c : cases) {
      if (std::holds_alternative<int>(c.value)) {
        ASSERT_TRUE(store.SetString(c.key, "wrong type"));
        ASSERT_TRUE(store.SetInt(c.key, std::get<int>(c.value)));
      } else {
        ASSERT_TRUE(store.SetInt(c.key, 99));
        ASSERT_TRUE(store.SetString(c.key, std::get<std::string>(c.value)));
      }
    }
  }
  FilePreferenceStore restarted(_folder.Path());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    ASSERT_TRUE(restarted.HasKey(c.key));
    if (std::holds_alternative<int>(c.value)) {
      // None of the stored integers is 12345, so a lost key cannot pass by way of the default.
      EXPECT_EQ(restarted.GetInt(c.key, 12345), std::get<int>(c.value));
      EXPECT_EQ(restarted.GetString(c.key, "default"), "default");
    } else {
      EXPECT_EQ(restarted.GetString(c.key, "default"), std::get<std::string>(c.value));
      EXPECT_EQ(restarted.GetInt(c.key, 12345), 12345);
    }
  }
  const auto document = nlohmann::json::parse(ReadBytes(File()).value());
  ASSERT_TRUE(document.is_object());
  // Ten keys must give ten members: replacing a value of the other type may not leave a second
  // entry behind.
  EXPECT_EQ(document.size(), cases.size());
  EXPECT_TRUE(Errors().empty());
  EXPECT_TRUE(Temporaries(_folder.Path()).empty());
}

// A temporary is what an interrupted save leaves behind. Its content is not used, so the level
// stays 4 and not 5, and files outside the temporary prefix are not touched.
TEST_F(FilePreferenceStoreTest, LeftoverTemporariesAreRemovedOnLoad) {
  WriteBytes(File(), R"({"level": 4})");
  WriteBytes(_folder.Path() / "prefs.json.tmp.a1B2c3", R"({"level": 5, "na)");
  WriteBytes(_folder.Path() / "prefs.json.tmp.zzzzzz", "");
  WriteBytes(_folder.Path() / "prefs.json.bak", "mine");
  WriteBytes(_folder.Path() / "other.txt", "mine");

  FilePreferenceStore store(_folder.Path());
  EXPECT_EQ(store.GetInt("level", 0), 4);
  EXPECT_EQ(Names(_folder.Path()), (std::set<std::string>{"prefs.json", "prefs.json.bak", "other.txt"}));
  EXPECT_TRUE(Errors().empty());
}

// The byte 0xff occurs nowhere in valid UTF-8, and it is tried both in a value and in a key. Each
// of these saves is reported on its own, so two calls give two errors.
TEST_F(FilePreferenceStoreTest, InvalidUtf8IsReportedWithoutBlockingOtherSaves) {
  FilePreferenceStore store(_folder.Path());
  EXPECT_FALSE(store.SetString("name", "Ann\xff"));
  EXPECT_FALSE(store.SetInt("key\xff", 1));
  // In memory the original bytes stay as they were given.
  EXPECT_EQ(store.GetString("name", ""), "Ann\xff");
  EXPECT_EQ(store.GetInt("key\xff", 0), 1);
  ASSERT_EQ(Errors().size(), 2u);
  for (const auto& error : Errors()) EXPECT_NE(error.find("UTF-8"), std::string::npos) << error;

  // The bad strings are still in the store, yet this save must go through.
  EXPECT_TRUE(store.SetInt("level", 3));
  FilePreferenceStore restarted(_folder.Path());
  EXPECT_EQ(restarted.GetInt("level", 0), 3);
  // On disk the bad byte has become EF BF BD, the UTF-8 form of the replacement character U+FFFD.
  EXPECT_EQ(restarted.GetString("name", ""), "Ann\xef\xbf\xbd");
  EXPECT_EQ(Errors().size(), 2u);
}

TEST(FilePreferenceStoreDefaultFolderTest, FollowsAbsoluteXdgDataHomeThenHomeNeverTheCurrentFolder) {
  struct Case {
    const char* name;
    std::optional<std::string> dataHome;
    std::optional<std::string> home;
    fs::path expected;
    const char* note;  // in the note, or empty for none
  };
  // Without HOME the user database has the last word; it is whatever this machine says.
  const auto account = AccountHome();
  // An empty path stands for "no home known" when the lookup finds none.
  const fs::path fromAccount = account ? *account / ".local/share/cupmatch" : fs::path();
  const std::vector<Case> cases = {
      {"xdg wins", "/xdg/data", "/home/ann", "/xdg/data/cupmatch", ""},
      {"xdg empty", "", "/home/ann", "/home/ann/.local/share/cupmatch", ""},
      {"xdg unset", std::nullopt, "/home/ann", "/home/ann/.local/share/cupmatch", ""},
      {"xdg relative", "data", "/home/ann", "/home/ann/.local/share/cupmatch", "XDG_DATA_HOME is not an absolute path"},
      {"home empty", std::nullopt, "", fromAccount, "HOME is not set"},
      {"home relative", std::nullopt, "ann", fromAccount, "HOME is not an absolute path"},
      {"nothing set", std::nullopt, std::nullopt, fromAccount, "HOME is not set"},
  };
  ScopedEnvironment environment;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Set in each round together with HOME, so that a case does not inherit values from the one
    // before.
    environment.Set("XDG_DATA_HOME", c.dataHome);
    environment.Set("HOME", c.home);
    std::string note;
    const fs::path folder = FilePreferenceStore::DefaultFolder(&note);
    EXPECT_EQ(folder, c.expected);
    // The note must be empty exactly when the case names no text.
    EXPECT_EQ(note.empty(), *c.note == '\0') << note;
    // Searching for an empty string succeeds at position 0, so this line asks nothing of the cases
    // without a note.
    EXPECT_NE(note.find(c.note), std::string::npos) << note;
    EXPECT_FALSE(folder.is_relative());
  }
}

// ---- Corrupt files ----

struct CorruptCase {
  const char* name;
  std::string bytes;
  // What must survive the load. When it is empty, the test also expects that no prefs.json remains
  // afterwards.
  PreferenceMap kept;
  // Each must appear in the one error: the parser's words or the bad keys.
  std::vector<std::string> mentions;
  // The type required for particular keys. A key that is not listed may hold an integer or a
  // string.
  PreferenceKinds expected = {};
};

// As the game declares its progress.
const PreferenceKinds ProgressKinds = {{"PlayerLevel", PreferenceKind::Int},
                                       {"IsTutorialCompleted", PreferenceKind::Int},
                                       {"PlayerSoftCurrency", PreferenceKind::Int},
                                       {"PlayerNickname", PreferenceKind::String}};

void PrintTo(const CorruptCase& c, std::ostream* os) { *os << c.name; }

// The defaults -7 and "default" differ from the values kept in the cases, so a missing key fails
// the comparison.
void ExpectKept(const PreferenceStore& store, const PreferenceMap& kept) {
  for (const auto& [key, value] : kept) {
    if (const int* number = std::get_if<int>(&value)) {
      EXPECT_EQ(store.GetInt(key, -7), *number) << key;
    } else {
      EXPECT_EQ(store.GetString(key, "default"), std::get<std::string>(value)) << key;
    }
  }
}

class CorruptPreferencesTest : public LoggedTest, public ::testing::WithParamInterface<CorruptCase> {
 protected:
  fs::path File() const { return _folder.Path() / "prefs.json"; }
  TempFolder _folder;
};

// Runs three starts in one folder, each with a fresh bad file. Each start must give one error,
// move the file to the first free name, and keep what can be used.
TEST_P(CorruptPreferencesTest, KeepsGoodValuesAndMovesBadFileAside) {
  const CorruptCase& c = GetParam();
  // Each start after the first finds the earlier copies and must not overwrite them.
  const std::vector<std::pair<std::string, std::string>> starts = {
      {"prefs.json.corrupt", c.bytes},
      {"prefs.json.1.corrupt", c.bytes + " "},
      {"prefs.json.2.corrupt", c.bytes + "\n\n"},
  };
  for (std::size_t i = 0; i < starts.size(); ++i) {
    SCOPED_TRACE("start " + std::to_string(i));
    WriteBytes(File(), starts[i].second);
    _log->Clear();

    // The empty second argument leaves the file calls at their defaults; the third declares which
    // types are expected.
    FilePreferenceStore store(_folder.Path(), {}, c.expected);
    const std::vector<std::string> errors = Errors();
    // However many values are bad, they share one message, which must then contain all the
    // mentions.
    ASSERT_EQ(errors.size(), 1u);
    const std::string& error = errors[0];
    EXPECT_NE(error.find(File().string()), std::string::npos) << error;
    for (const auto& mention : c.mentions) {
      EXPECT_NE(error.find(mention), std::string::npos) << mention << " in " << error;
    }
    // With the bad file out of the way, saving is allowed again.
    EXPECT_TRUE(store.Persistent());
    ExpectKept(store, c.kept);
    // Keys that appear in the cases or in ProgressKinds. One that was not kept must be absent
    // altogether, and not present with a value made up for it.
    for (const char* key : {"level", "speed", "sound", "coins", "none", "list", "low", "high", "PlayerLevel",
                            "IsTutorialCompleted", "PlayerSoftCurrency", "PlayerNickname"}) {
      if (c.kept.count(key)) continue;
      EXPECT_FALSE(store.HasKey(key)) << key;
      EXPECT_EQ(store.GetInt(key, -7), -7) << key;
    }

    // After start 2, for example, all three copies are compared, which shows that the later starts
    // left the earlier ones alone.
    for (std::size_t j = 0; j <= i; ++j) EXPECT_EQ(ReadBytes(_folder.Path() / starts[j].first), starts[j].second);
    // The next number must still be free: after start 0 there is no prefs.json.1.corrupt, so one
    // start makes one copy.
    EXPECT_FALSE(fs::exists(_folder.Path() / ("prefs.json." + std::to_string(i + 1) + ".corrupt")));

    if (c.kept.empty()) {
      EXPECT_FALSE(fs::exists(File()));
    } else {
      // Rewritten at once, so that a crash before the next Set cannot lose them.
      _log->Clear();
      FilePreferenceStore restarted(_folder.Path(), {}, c.expected);
      EXPECT_TRUE(Errors().empty());
      ExpectKept(restarted, c.kept);
      // The rewritten file holds the kept values and nothing else. For RepeatedKey that is three
      // members, although six were in the bad file.
      EXPECT_EQ(nlohmann::json::parse(ReadBytes(File()).value()).size(), c.kept.size());
    }
  }
}

// 2147483648 and -2147483649 lie one step outside the range of a 32-bit int, while the mixed case
// keeps the two limits themselves. For a repeated key the last value decides: 3 then 7 gives 7. If
// the last one is bad, as with 3 then 1.5, the key is dropped and the earlier 3 does not come
// back.
INSTANTIATE_TEST_SUITE_P(
    Files, CorruptPreferencesTest,
    ::testing::Values(
        CorruptCase{"NotJson", "level=3", {}, {"parse error at line"}},
        CorruptCase{"Empty", "", {}, {"parse error"}},
        CorruptCase{"TruncatedJson", R"({"level": 3, "name": "An)", {}, {"parse error at line"}},
        CorruptCase{"NotUtf8", "{\"name\": \"\xff\"}", {}, {"parse error"}},
        CorruptCase{"JsonArray", "[1, 2, 3]", {}, {"not a JSON object"}},
        CorruptCase{"JsonString", R"("level")", {}, {"not a JSON object"}},
        CorruptCase{"FloatValue", R"({"speed": 1.5})", {}, {"\"speed\""}},
        CorruptCase{"BoolValue", R"({"sound": true})", {}, {"\"sound\""}},
        CorruptCase{"OutOfRangeInt", R"({"coins": 2147483648})", {}, {"\"coins\""}},
        CorruptCase{"MixOfGoodAndBad",
                    R"({"level": 7, "name": "Ann", "speed": 2.0, "max": 2147483647, "min": -2147483648,
                        "none": null, "list": [1], "low": -2147483649, "high": 99999999999999999999})",
                    {{"level", 7}, {"name", std::string("Ann")}, {"max", INT_MAX}, {"min", INT_MIN}},
                    {"\"speed\"", "\"none\"", "\"list\"", "\"low\"", "\"high\""}},
        // Too large for a double: the parser throws out_of_range, not parse_error.
        CorruptCase{"NumberTooLargeForADouble", R"({"level": 1e400})", {}, {"is not valid JSON", "out_of_range"}},
        CorruptCase{"NegativeNumberTooLargeForADouble", R"({"name": "Ann", "level": -1e309})", {}, {"out_of_range"}},
        CorruptCase{"NumberTooLargeForADoubleInAList", R"({"level": 2, "list": [1e309]})", {}, {"out_of_range"}},
        // A wrong-typed save must not be read as a fresh one and then overwritten.
        CorruptCase{"WrongTypedProgress",
                    R"({"PlayerLevel": "7", "IsTutorialCompleted": "1", "PlayerSoftCurrency": "60",
                        "PlayerNickname": "Ann", "level": "any kind is fine here"})",
                    {{"PlayerNickname", std::string("Ann")}, {"level", std::string("any kind is fine here")}},
                    {"\"PlayerLevel\" (a string where an integer is expected)", "\"IsTutorialCompleted\"",
                     "\"PlayerSoftCurrency\""},
                    ProgressKinds},
        CorruptCase{"IntegerWhereAStringIsExpected",
                    R"({"PlayerNickname": 5, "PlayerLevel": 7})",
                    {{"PlayerLevel", 7}},
                    {"\"PlayerNickname\" (an integer where a string is expected)"},
                    ProgressKinds},
        CorruptCase{"RepeatedKey",
                    R"({"level": 3, "name": "Ann", "level": 7, "coins": 1, "coins": 2, "coins": 3})",
                    {{"level", 7}, {"name", std::string("Ann")}, {"coins", 3}},
                    {"\"level\" (2 times)", "\"coins\" (3 times)", "the last of each is used"}},
        CorruptCase{"RepeatedKeyWithABadValue",
                    R"({"level": 3, "level": 1.5, "list": {"a": 1, "a": 2}})",
                    {},
                    {"\"level\" (2 times)", "\"level\" (a floating-point number)", "\"list\" (an object)"}}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

// A folder at the file's path is treated like a bad file: it is moved as a whole, with its
// content, and the freed name can be saved to.
TEST_F(FilePreferenceStoreTest, FolderInPlaceOfTheFileIsMovedAside) {
  fs::create_directory(File());
  WriteBytes(File() / "inside", "kept");

  FilePreferenceStore store(_folder.Path());
  ASSERT_EQ(Errors().size(), 1u);
  EXPECT_NE(Errors()[0].find(std::strerror(EISDIR)), std::string::npos) << Errors()[0];
  EXPECT_EQ(ReadBytes(_folder.Path() / "prefs.json.corrupt" / "inside"), "kept");
  EXPECT_TRUE(store.SetInt("level", 1));
  EXPECT_EQ(FilePreferenceStore(_folder.Path()).GetInt("level", 0), 1);
}

// Not files to read: each must be refused at once, without blocking or reading without end,
// and only our own entry is moved aside, never what a link points at.
TEST_F(FilePreferenceStoreTest, OnlyRegularFilesAreRead) {
  struct Case {
    const char* name;
    // Returns void so that ASSERT can be used inside.
    std::function<void(const fs::path& file)> make;
    const char* mention;
  };
  // The folder link points at the parent of the test folder, so the target is a real folder that
  // the test does not own.
  const std::vector<Case> cases = {
      {"fifo", [](const fs::path& file) { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }, "a FIFO"},
      {"link to /dev/zero", [](const fs::path& file) { fs::create_symlink("/dev/zero", file); }, "character device"},
      {"link to /dev/urandom", [](const fs::path& file) { fs::create_symlink("/dev/urandom", file); },
       "character device"},
      {"link to a folder",
       [](const fs::path& file) { fs::create_directory_symlink(file.parent_path().parent_path(), file); },
       std::strerror(EISDIR)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    const fs::path file = folder.Path() / "prefs.json";
    c.make(file);
    // Read before the store is built, because loading moves the link to another name.
    const auto linkTarget = fs::is_symlink(file) ? std::optional(fs::read_symlink(file)) : std::nullopt;
    _log->Clear();

    FilePreferenceStore store(folder.Path());
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_NE(Errors()[0].find("is not a regular file"), std::string::npos) << Errors()[0];
    EXPECT_NE(Errors()[0].find(c.mention), std::string::npos) << Errors()[0];
    EXPECT_NE(Errors()[0].find(file.string() + ".corrupt"), std::string::npos) << Errors()[0];
    EXPECT_TRUE(store.Persistent());
    if (linkTarget) {
      // The moved entry is still a link with the same target text, which shows that the link was
      // renamed and its target was left where it was.
      EXPECT_EQ(fs::read_symlink(folder.Path() / "prefs.json.corrupt"), *linkTarget);
    } else {
      EXPECT_TRUE(fs::is_fifo(folder.Path() / "prefs.json.corrupt"));
    }

    EXPECT_TRUE(store.SetInt("level", 2));
    // symlink_status looks at the entry itself. A link that leads to a regular file would not
    // pass: the save must have made a file of its own.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file)));
    EXPECT_EQ(FilePreferenceStore(folder.Path()).GetInt("level", 0), 2);
    // Neither the save nor the second start may add an error.
    EXPECT_EQ(Errors().size(), 1u);
  }
  EXPECT_TRUE(fs::exists("/dev/zero"));
}

// One byte over the limit is enough. The file begins with valid JSON, so a load that read only the
// first part could be taken in by it.
TEST_F(FilePreferenceStoreTest, FileLargerThanALoadReadsIsMovedAside) {
  {
    std::ofstream out(File(), std::ios::binary);
    out << R"({"level": 3})";
  }
  // Sparse: the size is there without the disk space.
  fs::resize_file(File(), LargestPreferenceFile + 1);

  FilePreferenceStore store(_folder.Path());
  ASSERT_EQ(Errors().size(), 1u);
  EXPECT_NE(Errors()[0].find("is larger than 16 MiB"), std::string::npos) << Errors()[0];
  // The full size shows that the file was moved as it was, not cut or copied in part.
  EXPECT_EQ(fs::file_size(_folder.Path() / "prefs.json.corrupt"), LargestPreferenceFile + 1);
  EXPECT_FALSE(store.HasKey("level"));
}

// A save that the next start would reject must fail now, while the old file is still good.
TEST_F(FilePreferenceStoreTest, SaveTooLargeToLoadAgainIsRefused) {
  FilePreferenceStore store(_folder.Path());
  ASSERT_TRUE(store.SetInt("level", 3));
  const std::string oldBytes = ReadBytes(File()).value();

  // The text alone is as long as the limit; the quotes, the key and the stored level take the
  // document over it.
  EXPECT_FALSE(store.SetString("notes", std::string(LargestPreferenceFile, 'x')));
  ASSERT_EQ(Errors().size(), 1u);
  EXPECT_NE(Errors()[0].find("more than the 16 MiB that a start reads"), std::string::npos) << Errors()[0];
  EXPECT_EQ(ReadBytes(File()), oldBytes);
  EXPECT_TRUE(Temporaries(_folder.Path()).empty());
}

// The target lives in a second folder, so files made beside the link can be told from files made
// beside the target.
class LinkedPreferencesTest : public FilePreferenceStoreTest {
 protected:
  fs::path Elsewhere() const { return _elsewhere.Path(); }
  TempFolder _elsewhere;
};

TEST_F(LinkedPreferencesTest, SavesGoThroughTheLinkAndKeepIt) {
  struct Case {
    const char* name;
    bool relative;
  };
  for (const Case& c : {Case{"absolute link", false}, Case{"relative link", true}}) {
    SCOPED_TRACE(c.name);
    const fs::path target = Elsewhere() / (std::string(c.name) + ".json");
    WriteBytes(target, R"({"level": 4, "name": "Ann"})");
    // Removes the link of the previous round, not what it points to. In the first round there is
    // nothing to remove, which is no error.
    fs::remove(File());
    // A relative link is resolved from the folder that holds it, so the target is expressed
    // relative to _folder and not to the current folder.
    fs::create_symlink(c.relative ? fs::relative(target, _folder.Path()) : target, File());

    FilePreferenceStore store(_folder.Path());
    EXPECT_EQ(store.GetInt("level", 0), 4);
    ASSERT_TRUE(store.SetInt("level", 5));

    EXPECT_TRUE(fs::is_symlink(File()));
    // Compares parsed documents, so spacing and the order of keys may change. The untouched name
    // must be carried along with the new level.
    EXPECT_EQ(nlohmann::json::parse(ReadBytes(target).value()), nlohmann::json::parse(R"({"level": 5, "name": "Ann"})"));
    EXPECT_EQ(FilePreferenceStore(_folder.Path()).GetInt("level", 0), 5);
    EXPECT_TRUE(Temporaries(_folder.Path()).empty());
    // The temporary may be made in either folder, so both are searched.
    for (const auto& name : Names(Elsewhere())) EXPECT_EQ(name.find(".tmp."), std::string::npos) << name;
  }
  EXPECT_TRUE(Errors().empty());
}

// A link whose target does not exist yet counts as a missing file, so the load reports nothing.
TEST_F(LinkedPreferencesTest, DanglingLinkIsAFirstStartWhoseSaveCreatesTheTarget) {
  const fs::path target = Elsewhere() / "real.json";
  fs::create_symlink(target, File());

  FilePreferenceStore store(_folder.Path());
  EXPECT_TRUE(Errors().empty());
  ASSERT_TRUE(store.SetInt("level", 2));
  EXPECT_TRUE(fs::is_symlink(File()));
  EXPECT_EQ(nlohmann::json::parse(ReadBytes(target).value())["level"], 2);
}

// Unlike a missing data folder, which the store creates, the folder of a link's target must exist
// already. The error names the target, since the path of the link alone would not show what is
// missing.
TEST_F(LinkedPreferencesTest, LinkIntoAMissingFolderFailsNamingTheTarget) {
  const fs::path target = Elsewhere() / "gone" / "real.json";
  fs::create_symlink(target, File());

  FilePreferenceStore store(_folder.Path());
  EXPECT_FALSE(store.SetInt("level", 2));
  ASSERT_EQ(Errors().size(), 1u);
  EXPECT_NE(Errors()[0].find("through the link to " + target.string()), std::string::npos) << Errors()[0];
  EXPECT_FALSE(fs::exists(Elsewhere() / "gone")) << "folders are made only for our own file";
}

// With a link the bad copy goes beside the target, under the target's name. The link stays in
// place and goes on leading to the live file.
TEST_F(LinkedPreferencesTest, BadTargetIsKeptBesideItselfAndTheLinkStays) {
  const fs::path target = Elsewhere() / "real.json";
  const std::string bytes = R"({"level": 6, "speed": 1.5})";
  WriteBytes(target, bytes);
  fs::create_symlink(target, File());

  FilePreferenceStore store(_folder.Path());
  ASSERT_EQ(Errors().size(), 1u);
  EXPECT_NE(Errors()[0].find("a link to " + target.string()), std::string::npos) << Errors()[0];
  EXPECT_EQ(ReadBytes(Elsewhere() / "real.json.corrupt"), bytes);
  EXPECT_TRUE(fs::is_symlink(File()));
  // The kept values were written back through the link at once.
  EXPECT_EQ(nlohmann::json::parse(ReadBytes(target).value()), nlohmann::json::parse(R"({"level": 6})"));
}

TEST_F(FilePreferenceStoreTest, BadFileThatCannotBeMovedIsNeverWritten) {
  const std::string bytes = R"({"level": 9, "speed": 1.5})";
  WriteBytes(File(), bytes);
  PreferenceFileCalls calls;
  // Replaces only the call that moves a bad file aside; the other members keep their defaults, so
  // loading works as usual.
  calls.RenameNoReplace = [](const char*, const char*) {
    errno = EROFS;
    return -1;
  };

  FilePreferenceStore store(_folder.Path(), calls);
  ASSERT_EQ(Errors().size(), 1u);
  EXPECT_NE(Errors()[0].find(std::strerror(EROFS)), std::string::npos) << Errors()[0];
  EXPECT_NE(Errors()[0].find("nothing will be saved"), std::string::npos) << Errors()[0];
  // The bad file could not be preserved, so writing over it would destroy the only copy. The store
  // therefore gives up saving for the whole session.
  EXPECT_FALSE(store.Persistent());
  // The good value was still read, so the player goes on from level 9 and not from a default.
  EXPECT_EQ(store.GetInt("level", 0), 9);

  EXPECT_FALSE(store.SetInt("level", 10));
  EXPECT_FALSE(store.SetString("name", "Ann"));
  // Changes last for the session even though both calls returned false.
  EXPECT_EQ(store.GetInt("level", 0), 10);
  EXPECT_EQ(ReadBytes(File()), bytes);
  EXPECT_EQ(Names(_folder.Path()), std::set<std::string>{"prefs.json"});
  // The refusal was announced at load, so the two failed saves add nothing.
  EXPECT_EQ(Errors().size(), 1u);
}

// A file the game cannot read is not damage: it stays where it is, the game plays from
// defaults, and no save may replace it. Root reads anything, so the refusals are injected.
TEST_F(FilePreferenceStoreTest, UnreadableFileIsLeftInPlaceAndNeverSavedOver) {
  struct Case {
    const char* name;
    // Fails the load's open (true) or its first read (false) with `error`; 0: a real refusal.
    bool open;
    // The errno value to inject, whose text the message must contain.
    int error;
    std::function<void(const fs::path& file)> make;
  };
  // The link points at its own name, so opening it fails with ELOOP without any injected call.
  const auto loop = [](const fs::path& file) {
    fs::create_symlink("prefs.json", file);
  };
  const std::vector<Case> cases = {
      {"permission denied", true, EACCES, {}},
      {"not permitted", true, EPERM, {}},
      {"input/output error on open", true, EIO, {}},
      {"input/output error on read", false, EIO, {}},
      {"link that loops", true, 0, loop},
  };
  const std::string bytes = R"({"level": 7})";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    const fs::path file = folder.Path() / "prefs.json";
    // An empty std::function tests as false, so cases without a make function get an ordinary file
    // with level 7.
    if (c.make) {
      c.make(file);
    } else {
      WriteBytes(file, bytes);
    }
    PreferenceFileCalls calls;
    if (c.error != 0 && c.open) {
      // The error number is copied into the function, which therefore does not depend on the loop
      // variable.
      calls.Open = [error = c.error](const char*, int) {
        errno = error;
        return -1;
      };
    } else if (c.error != 0) {
      calls.Read = [error = c.error](int, void*, std::size_t) -> ssize_t {
        errno = error;
        return -1;
      };
    }
    _log->Clear();

    FilePreferenceStore store(folder.Path(), calls);
    // The looping link has no injected error, so its real one is expected.
    const int error = c.error != 0 ? c.error : ELOOP;
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_NE(Errors()[0].find(file.string()), std::string::npos) << Errors()[0];
    EXPECT_NE(Errors()[0].find(std::strerror(error)), std::string::npos) << Errors()[0];
    EXPECT_NE(Errors()[0].find("nothing will be saved"), std::string::npos) << Errors()[0];
    // No copy may be mentioned: being unreadable says nothing about the content, so the file is
    // not moved.
    EXPECT_EQ(Errors()[0].find(".corrupt"), std::string::npos) << Errors()[0];
    EXPECT_FALSE(store.Persistent());
    EXPECT_EQ(store.GetInt("level", 1), 1) << "defaults, not the file's";

    EXPECT_FALSE(store.SetInt("level", 2));
    EXPECT_FALSE(store.SetInt("level", 3));
    // Saves refused from the start still count as failed, even though they are not logged one by
    // one.
    EXPECT_EQ(store.Saves().failed, 2);
    EXPECT_EQ(Errors().size(), 1u) << "said once";
    EXPECT_EQ(Names(folder.Path()), std::set<std::string>{"prefs.json"});
    if (c.make) {
      // Looks at the link itself; following it would run into the loop again.
      EXPECT_TRUE(fs::is_symlink(fs::symlink_status(file)));
    } else {
      EXPECT_EQ(ReadBytes(file), bytes);
    }
  }
}

// The same through the real permissions, where they hold (not for root).
TEST_F(FilePreferenceStoreTest, FileWithoutReadPermissionIsLeftInPlace) {
  // Without this the load would succeed for root and the expected error would not come.
  if (::geteuid() == 0) GTEST_SKIP() << "root reads a file without read permission";
  const std::string bytes = R"({"level": 7})";
  WriteBytes(File(), bytes);
  fs::permissions(File(), fs::perms::none);

  FilePreferenceStore store(_folder.Path());
  ASSERT_EQ(Errors().size(), 1u);
  EXPECT_NE(Errors()[0].find(std::strerror(EACCES)), std::string::npos) << Errors()[0];
  EXPECT_EQ(store.GetInt("level", 1), 1);
  EXPECT_FALSE(store.SetInt("level", 2));
  // Listing depends on the folder's permissions, not on those of the file, so it works while the
  // file is still unreadable.
  EXPECT_EQ(Names(_folder.Path()), std::set<std::string>{"prefs.json"});
  // Access is given back so that the test can read the bytes and compare them.
  fs::permissions(File(), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(ReadBytes(File()), bytes);
}

// ---- Failed saves ----

enum class Step { Mkstemp, Write, FsyncFile, Close, Rename, FsyncFolder };

// One step of a save that fails, the errno it reports, and whether the old file must still be in
// place afterwards.
struct FailedStepCase {
  const char* name;
  Step step;
  int error;
  // Past the rename the new file is in place already; only the folder's flush is missing.
  bool oldFileKept;
};

void PrintTo(const FailedStepCase& c, std::ostream* os) { *os << c.name; }

class FailedSaveTest : public LoggedTest, public ::testing::WithParamInterface<FailedStepCase> {
 protected:
  fs::path File() const { return _folder.Path() / "prefs.json"; }
  TempFolder _folder;
};

// Breaks one step of a save and checks the result, then lets the same store save again. The old
// file comes from a first store that uses the real calls.
TEST_P(FailedSaveTest, ReturnsFalseLogsOnceAndLeavesNoTemporary) {
  const FailedStepCase& c = GetParam();
  {
    FilePreferenceStore first(_folder.Path());
    ASSERT_TRUE(first.SetInt("level", 1));
  }
  const std::string oldBytes = ReadBytes(File()).value();

  // This flag and the counter are captured by reference, so changing them later affects the
  // functions already inside the store. They are declared before the store and so outlive it.
  bool failing = true;
  int calls = 0;
  // Stands in for one step; a real close still releases the descriptor when it fails.
  auto failOr = [&](auto real) {
    // The real function and the case are copied, because the parameter of the outer lambda is gone
    // once it returns.
    return [&failing, &calls, real, c](auto... args) {
      if (!failing) return real(args...);
      ++calls;
      if (c.step == Step::Close) real(args...);
      // Set after the real close, which could otherwise overwrite it.
      errno = c.error;
      // Gives -1 in the type the real call returns, as the steps do not all share one. The call
      // inside decltype is not carried out.
      return decltype(real(args...))(-1);
    };
  };
  // Starts from the working calls, so that exactly one step differs from a normal save.
  PreferenceFileCalls injected = PreferenceFileCalls::System();
  const PreferenceFileCalls system = PreferenceFileCalls::System();
  switch (c.step) {
    case Step::Mkstemp: injected.Mkstemp = failOr(system.Mkstemp); break;
    case Step::Write: injected.Write = failOr(system.Write); break;
    case Step::FsyncFile: injected.FsyncFile = failOr(system.FsyncFile); break;
    case Step::Close: injected.Close = failOr(system.Close); break;
    case Step::Rename: injected.Rename = failOr(system.Rename); break;
    case Step::FsyncFolder: injected.FsyncFolder = failOr(system.FsyncFolder); break;
  }
  FilePreferenceStore store(_folder.Path(), injected);
  ASSERT_EQ(store.GetInt("level", 0), 1);

  EXPECT_FALSE(store.SetInt("level", 2));
  // The count began before the store was built, so it also shows that loading did not go through
  // the failing step.
  EXPECT_EQ(calls, 1) << "a failed step must not be retried";
  ASSERT_EQ(Errors().size(), 1u);
  EXPECT_NE(Errors()[0].find(File().string()), std::string::npos) << Errors()[0];
  EXPECT_NE(Errors()[0].find(std::strerror(c.error)), std::string::npos) << Errors()[0];
  EXPECT_TRUE(Temporaries(_folder.Path()).empty());
  // The FsyncFolder case is left out because its rename has already put the new file in place.
  if (c.oldFileKept) {
    EXPECT_EQ(ReadBytes(File()), oldBytes);
  }
  EXPECT_EQ(store.GetInt("level", 0), 2);

  // The next save that works carries the value that failed too.
  failing = false;
  // Sets a different key on purpose: a save writes the whole map, so level 2 must reach the disk
  // together with the name.
  EXPECT_TRUE(store.SetString("name", "Ann"));
  FilePreferenceStore restarted(_folder.Path());
  EXPECT_EQ(restarted.GetInt("level", 0), 2);
  EXPECT_EQ(restarted.GetString("name", ""), "Ann");
  EXPECT_EQ(Errors().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Steps, FailedSaveTest,
                         ::testing::Values(FailedStepCase{"Mkstemp", Step::Mkstemp, EMFILE, true},
                                           FailedStepCase{"Write", Step::Write, ENOSPC, true},
                                           FailedStepCase{"FsyncFile", Step::FsyncFile, EIO, true},
                                           FailedStepCase{"Close", Step::Close, EIO, true},
                                           FailedStepCase{"Rename", Step::Rename, EXDEV, true},
                                           FailedStepCase{"FsyncFolder", Step::FsyncFolder, EIO, false}),
                         [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

TEST_F(FilePreferenceStoreTest, ShortAndInterruptedWritesStillSaveTheWholeFile) {
  PreferenceFileCalls calls;
  int count = 0;
  // Odd calls write at most 5 bytes and even calls fail with EINTR. The JSON text is over 300
  // bytes, so the save needs more than 60 short writes with an interruption between them.
  calls.Write = [&count](int fd, const void* data, std::size_t size) -> ssize_t {
    if (++count % 2 == 0) {
      errno = EINTR;
      return -1;
    }
    return ::write(fd, data, std::min<std::size_t>(size, 5));
  };
  const std::string name(300, 'n');
  {
    FilePreferenceStore store(_folder.Path(), calls);
    ASSERT_TRUE(store.SetString("name", name));
  }
  EXPECT_EQ(FilePreferenceStore(_folder.Path()).GetString("name", ""), name);
  EXPECT_TRUE(Errors().empty());
}

// Root ignores permissions, so the disk is made to refuse through the file size limit.
TEST_F(FilePreferenceStoreTest, RealWriteFailureKeepsTheOldFile) {
  FilePreferenceStore store(_folder.Path());
  ASSERT_TRUE(store.SetInt("level", 4));
  const std::string oldBytes = ReadBytes(File()).value();
  // 64 KiB is far above the limit of 4096 bytes set below, while the file already saved is far
  // under it.
  const std::string notes(64 * 1024, 'x');

  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  // Checked before anything is changed, so a skip leaves no limit or signal handler to restore.
  if (saved.rlim_max != RLIM_INFINITY && saved.rlim_max < 4096) GTEST_SKIP() << "file size hard limit too low";
  rlimit small = saved;
  small.rlim_cur = 4096;
  // With the signal ignored, passing the limit gives EFBIG from the write instead of ending the
  // process.
  const auto previousHandler = ::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  // Nothing may print while the limit holds: gtest's own output could be cut.
  const bool saved4 = store.SetString("notes", notes);
  ::setrlimit(RLIMIT_FSIZE, &saved);
  ::signal(SIGXFSZ, previousHandler);

  EXPECT_FALSE(saved4);
  ASSERT_EQ(Errors().size(), 1u);
  EXPECT_NE(Errors()[0].find(File().string()), std::string::npos) << Errors()[0];
  EXPECT_NE(Errors()[0].find(std::strerror(EFBIG)), std::string::npos) << Errors()[0];
  // What was written before the limit was reached went to a temporary, so the old file is still
  // whole.
  EXPECT_EQ(ReadBytes(File()), oldBytes);
  EXPECT_TRUE(Temporaries(_folder.Path()).empty());
  EXPECT_EQ(store.GetString("notes", ""), notes);
  EXPECT_EQ(FilePreferenceStore(_folder.Path()).GetInt("level", 0), 4);
}

// However a folder refuses, the player reads one line about it and a count at the end, not a
// line per save; a save that works again ends the episode.
TEST_F(FilePreferenceStoreTest, SavesThatKeepFailingAreLoggedOnceAndCounted) {
  struct Case {
    const char* name;
    // Makes the save folder refuse (true) or accept (false) writes from now on.
    std::function<void(const fs::path& root, bool refuse)> refuse;
    fs::path folder;  // under the root
    // Expected in the message. For the injected cases it is also the errno that Mkstemp reports.
    int error;
  };
  bool refusing = true;
  // Builds calls whose Mkstemp fails while `refusing` is true and does the real work otherwise.
  // The flag is shared, so a store already built can be switched between the two.
  auto injected = [&refusing](int error) {
    PreferenceFileCalls calls;
    calls.Mkstemp = [&refusing, error](char* pathTemplate) {
      if (!refusing) return ::mkostemp(pathTemplate, O_CLOEXEC);
      errno = error;
      return -1;
    };
    return calls;
  };
  const std::vector<Case> cases = {
      {"parent is a file",
       [](const fs::path& root, bool refuse) {
         // Clears the way on both settings: after an accept the name is free, and the store can
         // create it as a folder.
         fs::remove_all(root / "blocker");
         if (refuse) WriteBytes(root / "blocker", "a file, not a folder");
       },
       "blocker/cupmatch", ENOTDIR},
      // Root ignores permissions: the refusals of a read-only or a full disk are injected.
      {"read-only folder", [&refusing](const fs::path&, bool refuse) { refusing = refuse; }, "ro", EROFS},
      {"full folder", [&refusing](const fs::path&, bool refuse) { refusing = refuse; }, "full", ENOSPC},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    _log->Clear();
    c.refuse(_folder.Path(), true);
    // The blocked parent is a real failure and needs no injection; the other two cases get their
    // error from Mkstemp.
    FilePreferenceStore store(_folder.Path() / c.folder, c.error == ENOTDIR ? PreferenceFileCalls{} : injected(c.error));
    // A folder that cannot be written is no news at load, since nothing has to be saved yet.
    EXPECT_TRUE(Errors().empty());

    for (int level = 1; level <= 3; ++level) EXPECT_FALSE(store.SetInt("level", level));
    EXPECT_EQ(store.GetInt("level", 0), 3);
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_NE(Errors()[0].find(store.FilePath().string()), std::string::npos) << Errors()[0];
    EXPECT_NE(Errors()[0].find(std::strerror(c.error)), std::string::npos) << Errors()[0];
    EXPECT_NE(Errors()[0].find("further failures are counted"), std::string::npos) << Errors()[0];
    // `saves` counts attempts whether or not they worked, so three failures show as 3 and 3.
    // `unsaved` tells whether the latest values have yet to reach the disk.
    SaveTally tally = store.Saves();
    EXPECT_EQ(tally.saves, 3);
    EXPECT_EQ(tally.failed, 3);
    EXPECT_TRUE(tally.unsaved);

    c.refuse(_folder.Path(), false);
    EXPECT_TRUE(store.SetInt("coins", 5));
    tally = store.Saves();
    // A success clears `unsaved` but not the failure count, which runs on for the whole session.
    EXPECT_EQ(tally.failed, 3);
    EXPECT_FALSE(tally.unsaved);
    EXPECT_TRUE(_log->Contains(LogLevel::Info, "Preferences: " + store.FilePath().string() +
                                                   " is saved again, after 3 failed saves"));
    EXPECT_EQ(FilePreferenceStore(_folder.Path() / c.folder).GetInt("level", 0), 3) << "the failed value came along";

    // A new episode is told again.
    c.refuse(_folder.Path(), true);
    EXPECT_FALSE(store.SetInt("level", 4));
    // The success in between ended the first episode, so this failure adds a second line.
    EXPECT_EQ(Errors().size(), 2u);
    c.refuse(_folder.Path(), false);
  }
}

// Two attempts, one of them failed. The next save that works clears `unsaved` although it sets
// another key.
TEST(MemoryPreferenceStoreTest, CountsItsSaves) {
  MemoryPreferenceStore store;
  store.SetInt("level", 1);
  store.SetFailWrites(true);
  store.SetString("name", "Ann");
  SaveTally tally = store.Saves();
  EXPECT_EQ(tally.saves, 2);
  EXPECT_EQ(tally.failed, 1);
  EXPECT_TRUE(tally.unsaved);
  store.SetFailWrites(false);
  store.SetInt("level", 2);
  EXPECT_FALSE(store.Saves().unsaved);
}

// ---- Kill at any moment ----

// Sizes go up and down, so that a torn or in-place write would show.
std::string Derived(int n) {
  // The letters number from 0 to 975 and the suffix makes each text unique. For n = 39 it is 975
  // times 'n' and "#39"; for n = 40 it is just "#40", so the file shrinks sharply.
  return std::string(static_cast<std::size_t>(n % 40) * 25, static_cast<char>('a' + n % 26)) + "#" + std::to_string(n);
}

// Each round forks a child that saves without pause, kills it after a varying delay, and reads the
// file as the kill left it. The rounds share one folder, so each child also has to load what the
// previous kill left.
TEST_F(FilePreferenceStoreTest, KillAtAnyMomentLeavesTheOldFileOrTheNew) {
  {
    FilePreferenceStore store(_folder.Path());
    ASSERT_TRUE(store.SetString("keep", "from the start"));
  }
  constexpr int Rounds = 80;
  constexpr int MaxDelayMicros = 4000;
  // Bounds the time on slow machines; the check after the loop makes sure that enough rounds were
  // run.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(4);
  int lastN = 0;
  int round = 0;
  for (; round < Rounds && std::chrono::steady_clock::now() < deadline; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    // The child reports through this pipe that its first pair of saves is done. Without that, a
    // kill during startup would test nothing.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(ready[0]);
      FilePreferenceStore store(_folder.Path());
      // The string goes first: every state on disk then has s == Derived(n) or Derived(n + 1).
      for (int n = store.GetInt("n", 0) + 1;; ++n) {
        // The child leaves only through _exit. An ordinary return would run the destructors of its
        // copy of the test, and the one for _folder would delete the folder the parent still uses.
        if (!store.SetString("s", Derived(n)) || !store.SetInt("n", n)) ::_exit(3);
        // Reports once, after the first pair, then closes the pipe and marks it as closed with -1.
        if (ready[1] >= 0) {
          if (::write(ready[1], "r", 1) != 1) ::_exit(4);
          ::close(ready[1]);
          ready[1] = -1;
        }
      }
    }
    ::close(ready[1]);
    char signal = 0;
    // Blocks until the child reports. If the child ends first, its side of the pipe is closed and
    // the read gives 0; the parent's own write end must be closed by then, or the wait would not
    // end.
    const bool childReady = ::read(ready[0], &signal, 1) == 1;
    ::close(ready[0]);
    // A prime stride spreads the kill points over the write sequence.
    std::this_thread::sleep_for(std::chrono::microseconds((round * 397) % MaxDelayMicros));
    ::kill(child, SIGKILL);
    int status = 0;
    // The child is collected before the readiness check, so a failure there leaves no process
    // behind.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(childReady);
    // Proves that the kill ended the child. An exit code of 3 or 4 would mean that a save or the
    // report had failed first.
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "child status " << status;

    const auto bytes = ReadBytes(File());
    ASSERT_TRUE(bytes.has_value());
    nlohmann::json document;
    ASSERT_NO_THROW(document = nlohmann::json::parse(*bytes)) << *bytes;
    ASSERT_TRUE(document.is_object());
    // The three keys are "keep", "s" and "n". As the child's first pair is complete, none of them
    // may be missing.
    ASSERT_EQ(document.size(), 3u) << *bytes;
    EXPECT_EQ(document.value("keep", ""), "from the start");
    ASSERT_TRUE(document["n"].is_number_integer());
    const int n = document["n"].get<int>();
    // The child's first pair had finished before it said ready.
    EXPECT_GT(n, lastN);
    const std::string s = document["s"].get<std::string>();
    // A kill between the two saves leaves s one step ahead: n = 7 beside the text for 8 is valid,
    // but the text for 6 is not.
    EXPECT_TRUE(s == Derived(n) || s == Derived(n + 1)) << "n " << n << ", s " << s;
    lastN = n;
  }
  EXPECT_GE(round, 10) << "too few kill points in the time allowed";

  // A last load without a kill: it must agree with the file checked in the final round and clear
  // away temporaries left by killed saves.
  FilePreferenceStore store(_folder.Path());
  EXPECT_EQ(store.GetInt("n", 0), lastN);
  EXPECT_TRUE(Temporaries(_folder.Path()).empty());
  EXPECT_TRUE(Errors().empty());
}

}  // namespace
}  // namespace engine
