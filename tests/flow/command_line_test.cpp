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

TEST(CommandLineTest, TheBotsTimingAndTheAnalysisAreRead) {
  auto r = ParseCommandLine({"--autoplay", "--tap-jitter", "12.5", "--no-taps"});
  ASSERT_EQ(r.error, "");
  EXPECT_EQ(r.options.tapJitterMs, 12.5f);
  EXPECT_TRUE(r.options.noTaps);
  EXPECT_FALSE(r.options.analyze);
  EXPECT_EQ(ParseCommandLine({"--tap-jitter", "0"}).options.tapJitterMs, 0.0f) << "a perfect player";

  r = ParseCommandLine({"--analyze", "--seeds", "5", "--json"});
  ASSERT_EQ(r.error, "");
  EXPECT_TRUE(r.options.analyze);
  EXPECT_EQ(r.options.seeds, 5);
  EXPECT_TRUE(r.options.json);
  EXPECT_EQ(ParseCommandLine({"--analyze"}).options.seeds, std::nullopt) << "the analysis's own default";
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
      {{"--tap-jitter"}, "option --tap-jitter needs a value"},
      {{"--tap-jitter", "-5"}, "--tap-jitter wants milliseconds from 0 to 1000, not '-5'"},
      {{"--tap-jitter", "fast"}, "--tap-jitter wants milliseconds from 0 to 1000, not 'fast'"},
      {{"--tap-jitter", "nan"}, "--tap-jitter wants milliseconds from 0 to 1000, not 'nan'"},
      {{"--seeds", "0"}, "--seeds wants a whole number of seeds, 1 or more, not '0'"},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseCommandLine(c.args).error, c.error) << c.args[0];
}

}  // namespace
