// The content's fingerprint changes with every file the loader reads, and with nothing else.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "content/content_hash.h"
#include "content/content_test_support.h"

namespace {

TEST(ContentHashTest, EveryChangeToWhatTheLoaderReadsChangesIt) {
  const ContentFolder original;
  const content::ContentHash base = content::HashContentFolder(original.Path());
  ASSERT_EQ(base.error, "");
  // rfind from position 0 can match only at the start, so this is a prefix test. The prefix takes
  // 8 characters and the 64-bit value 16 more.
  EXPECT_EQ(base.hash.rfind("fnv1a64:", 0), 0u);
  EXPECT_EQ(base.hash.size(), 8u + 16u);
  // The temporary folder object lives until the end of the full expression, so it still exists
  // while the hash is taken.
  EXPECT_EQ(content::HashContentFolder(ContentFolder().Path()).hash, base.hash) << "a copy has the same hash";

  namespace fs = std::filesystem;
  const struct {
    const char* change;
    std::function<void(const fs::path&)> apply;
    bool changes;
  } cases[] = {
      {"a level edited", [](const fs::path& f) { std::ofstream(f / "levels.json", std::ios::app) << " "; }, true},
      {"a template renamed",
       [](const fs::path& f) { fs::rename(f / "templates/level_02.json", f / "templates/level_03.json"); }, true},
      {"a file added", [](const fs::path& f) { std::ofstream(f / "templates/extra.json") << "{}"; }, true},
      {"a file removed", [](const fs::path& f) { fs::remove(f / "templates/level_02.json"); }, true},
      {"bytes moved from one file to the next",
       [](const fs::path& f) {
         // balls.json loses its last byte and boards.json gains it at its start: the same bytes in order.
         std::ifstream balls(f / "balls.json", std::ios::binary);
         std::string a((std::istreambuf_iterator<char>(balls)), {});
         std::ifstream boards(f / "boards.json", std::ios::binary);
         std::string b((std::istreambuf_iterator<char>(boards)), {});
         // Both files are in memory before either is rewritten. With contents "ab" and "cd" the
         // result is "a" and "bcd": joined they are the same, so a hash that ignored file
         // boundaries would miss the change.
         const char last = a.back();
         a.pop_back();
         std::ofstream(f / "balls.json", std::ios::binary | std::ios::trunc) << a;
         std::ofstream(f / "boards.json", std::ios::binary | std::ios::trunc) << last << b;
       },
       true},
      {"a README added", [](const fs::path& f) { std::ofstream(f / "README.md") << "notes"; }, false},
      {"a note beside the levels", [](const fs::path& f) { std::ofstream(f / "templates/notes.txt") << "x"; }, false},
  };
  // A fresh folder for each row keeps one change from hiding or causing the next.
  for (const auto& c : cases) {
    const ContentFolder copy;
    c.apply(copy.Path());
    const content::ContentHash changed = content::HashContentFolder(copy.Path());
    // Checked before the hashes: a failed read gives an empty hash, which would differ from the
    // base and pass as a change.
    ASSERT_EQ(changed.error, "") << c.change;
    EXPECT_EQ(changed.hash != base.hash, c.changes) << c.change;
  }
}

TEST(ContentHashTest, AFolderThatCannotBeReadIsNamed) {
  const content::ContentHash missing = content::HashContentFolder("/nonexistent/cupmatch-content");
  EXPECT_EQ(missing.hash, "");
  // Only the path and the separator are fixed here; the reason after them may vary.
  EXPECT_EQ(missing.error.rfind("/nonexistent/cupmatch-content: ", 0), 0u) << missing.error;
}

}  // namespace
