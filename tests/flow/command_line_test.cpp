#include <gmock/gmock.h>

#include "flow/command_line.h"

namespace {

TEST(CommandLineTest, GoodArgumentsAreRead) {
  const auto r = ParseCommandLine({"--headless", "--frames", "30", "--seed", "7", "--save-dir", "/tmp/s", "--analytics",
                                   "/tmp/a.jsonl"});
  ASSERT_EQ(r.error, "");
  EXPECT_TRUE(r.options.headless);
  EXPECT_EQ(r.options.frames, 30);
  EXPECT_EQ(r.options.seed, 7u);
  EXPECT_EQ(r.options.saveDir, "/tmp/s");
  EXPECT_EQ(r.options.analyticsFile, "/tmp/a.jsonl");
}

TEST(CommandLineTest, BadArgumentsGetOneLineEach) {
  const struct {
    std::vector<std::string> args;
    const char* error;
  } cases[] = {
      {{"--bogus"}, "unknown option '--bogus' (see --help)"},
      {{"--frames"}, "option --frames needs a value"},
      {{"--frames", "-1"}, "--frames wants a whole number of frames, 0 or more, not '-1'"},
      {{"--frames", "12x"}, "--frames wants a whole number of frames, 0 or more, not '12x'"},
      {{"--seed", "abc"}, "--seed wants a whole number, 0 or more, not 'abc'"},
      {{"--save-dir", ""}, "--save-dir wants a folder"},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseCommandLine(c.args).error, c.error) << c.args[0];
}

}  // namespace
