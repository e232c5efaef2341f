#include <gmock/gmock.h>

#include "flow/command_line.h"

namespace {

TEST(CommandLineTest, GoodArgumentsAreRead) {
  const auto r = ParseCommandLine({"--headless", "--autoplay", "--levels", "20", "--seed", "7", "--save-dir", "/tmp/s",
                                   "--analytics", "/tmp/a.jsonl", "--content", "/tmp/c", "--minigame"});
  ASSERT_EQ(r.error, "");
  EXPECT_TRUE(r.options.headless);
  EXPECT_TRUE(r.options.autoplay);
  EXPECT_TRUE(r.options.minigame);
  EXPECT_EQ(r.options.levels, 20);
  EXPECT_EQ(r.options.seed, 7u);
  EXPECT_EQ(r.options.saveDir, "/tmp/s");
  EXPECT_EQ(r.options.analyticsFile, "/tmp/a.jsonl");
  EXPECT_EQ(r.options.contentDir, "/tmp/c");
}

TEST(CommandLineTest, CheckContentTakesAnOptionalFolder) {
  EXPECT_EQ(ParseCommandLine({"--check-content"}).options.contentDir, std::nullopt);
  EXPECT_EQ(ParseCommandLine({"--check-content", "--seed", "1"}).options.contentDir, std::nullopt);
  const auto r = ParseCommandLine({"--check-content", "levels"});
  EXPECT_TRUE(r.options.checkContent);
  EXPECT_EQ(r.options.contentDir, "levels");
}

TEST(CommandLineTest, BadArgumentsGetOneLine) {
  const struct {
    std::vector<std::string> args;
    const char* error;
  } cases[] = {
      {{"--bogus"}, "unknown option '--bogus' (see --help)"},
      {{"--levels"}, "option --levels needs a value"},
      {{"--levels", "0"}, "--levels wants a whole number of levels, 1 or more, not '0'"},
      {{"--levels", "12x"}, "--levels wants a whole number of levels, 1 or more, not '12x'"},
      {{"--seed", "-3"}, "--seed wants a whole number, 0 or more, not '-3'"},
      {{"--save-dir", ""}, "--save-dir wants a folder"},
      {{"--analytics", ""}, "--analytics wants a file"},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseCommandLine(c.args).error, c.error) << c.args[0];
}

}  // namespace
