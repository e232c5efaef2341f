/*
 * Checks the helpers that find a base folder, follow symbolic links and create folders. The base
 * folder test is a table over environment variables, with the user database replaced by a
 * function. The other tests work in a temporary folder that the fixture creates and removes, and
 * they compare results with what the file system then holds.
 */
#include "platform/io/file_helpers.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "support/scoped_environment.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

TEST(XdgBaseFolderTest, AbsoluteVariableThenHomeThenTheUserDatabase) {
  struct Case {
    const char* name;
    std::optional<std::string> variable;
    std::optional<std::string> home;
    std::optional<fs::path> account;
    fs::path expected;
    // Fragments that must all appear in the note; an empty list means that there must be no note.
    std::vector<std::string> notes;
  };
  const std::vector<Case> cases = {
      {"variable", "/xdg", "/home/ann", "/home/db", "/xdg", {}},
      {"variable wins without home", "/xdg", std::nullopt, std::nullopt, "/xdg", {}},
      {"home", std::nullopt, "/home/ann", "/home/db", "/home/ann/.local/x", {}},
      {"relative variable ignored", "rel/xdg", "/home/ann", "/home/db", "/home/ann/.local/x",
       {"XDG_TEST_HOME is not an absolute path, so it is ignored"}},
      {"dot variable ignored", ".", "/home/ann", "/home/db", "/home/ann/.local/x", {"XDG_TEST_HOME"}},
      {"no home: the user database", std::nullopt, std::nullopt, "/home/db", "/home/db/.local/x",
       {"HOME is not set, so the home folder is taken from the user database"}},
      {"relative home: the user database", std::nullopt, "ann", "/home/db", "/home/db/.local/x",
       {"HOME is not an absolute path"}},
      {"nowhere", std::nullopt, std::nullopt, std::nullopt, "",
       {"HOME is not set and the user database names no home folder"}},
      {"relative variable and nowhere", "rel", "", std::nullopt, "", {"XDG_TEST_HOME is not", "; HOME is not set"}},
  };
  ScopedEnvironment environment;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    environment.Set("XDG_TEST_HOME", c.variable);
    environment.Set("HOME", c.home);
    // The lookup is passed in, so the answer of the user database comes from the case and not from
    // the machine.
    const BaseFolder found = XdgBaseFolder("XDG_TEST_HOME", ".local/x", [&c] { return c.account; });
    EXPECT_EQ(found.path, c.expected);
    EXPECT_EQ(found.note.empty(), c.notes.empty()) << found.note;
    // Fragments are searched for one by one. In the last case both complaints share one note,
    // joined by a semicolon, and an empty HOME is reported as not set.
    for (const auto& note : c.notes) EXPECT_NE(found.note.find(note), std::string::npos) << found.note;
  }
}

class FileHelpersTest : public ::testing::Test {
 protected:
  FileHelpersTest() {
    char name[] = "/tmp/cupmatch-files-XXXXXX";
    // A constructor cannot use ASSERT macros, so it throws, and the test framework reports the
    // exception as a failure.
    if (::mkdtemp(name) == nullptr) throw std::runtime_error(std::string("mkdtemp: ") + std::strerror(errno));
    _root = name;
  }
  ~FileHelpersTest() override {
    std::error_code ec;
    fs::remove_all(_root, ec);
  }
  fs::path _root;
};

TEST_F(FileHelpersTest, FollowLinksEndsWhereTheChainEnds) {
  fs::create_directory(_root / "sub");
  // The chain runs from a to sub/b to c. Resolving this relative target against the working folder
  // would lose it.
  fs::create_symlink("sub/b", _root / "a");        // relative to the link's folder
  fs::create_symlink(_root / "c", _root / "sub" / "b");
  // A link can be made before its target exists, which is what lets these two point at each other.
  fs::create_symlink("loop2", _root / "loop1");
  fs::create_symlink("loop1", _root / "loop2");

  EXPECT_EQ(FollowLinks(_root / "a"), _root / "c") << "the end need not exist";
  EXPECT_EQ(FollowLinks(_root / "sub"), _root / "sub");
  EXPECT_EQ(FollowLinks(_root / "missing"), _root / "missing");
  EXPECT_EQ(FollowLinks(_root / "loop1"), _root / "loop1") << "a loop is left for open() to report";
}

TEST_F(FileHelpersTest, EnsureFolderMakesOwnerOnlyFoldersAndNamesWhatBlocksIt) {
  int flushes = 0;
  // Takes the place of the real flush, counts the calls and reports success with 0.
  const auto countFlush = [&flushes](int) {
    ++flushes;
    return 0;
  };
  EXPECT_EQ(EnsureFolder(_root / "a" / "b", countFlush), "");
  EXPECT_TRUE(fs::is_directory(_root / "a" / "b"));
  // Owner access only, also on the parent that was made along the way.
  EXPECT_EQ(fs::status(_root / "a").permissions() & fs::perms::all, fs::perms::owner_all);
  // Creating a flushes the root, and creating b flushes a. The repeated call below finds both
  // folders and flushes nothing more.
  EXPECT_EQ(flushes, 2) << "each new folder's parent";
  EXPECT_EQ(EnsureFolder(_root / "a" / "b", countFlush), "");
  EXPECT_EQ(flushes, 2);

  { std::ofstream(_root / "file") << "x"; }
  // The message must name the file that is in the way and not the inner folder that was asked for.
  const std::string problem = EnsureFolder(_root / "file" / "inner");
  EXPECT_NE(problem.find("cannot create folder " + (_root / "file").string()), std::string::npos) << problem;
  EXPECT_NE(problem.find(std::strerror(ENOTDIR)), std::string::npos) << problem;
}

}  // namespace
}  // namespace engine
