/*
 * Feeds argument lists, without the program's name, to ParseCommandLine and checks the options and
 * the error text that come back. An empty error means the arguments were accepted, so tests of
 * longer lists assert that before they look at the options. Rejected lists sit in tables whose
 * rows pair the arguments with the whole expected message, so a change of wording in the parser
 * has to be made here too. Options that were not given stay empty or false, which keeps them apart
 * from a given value.
 */
#include <gmock/gmock.h>

#include "flow/command_line.h"

namespace {

TEST(CommandLineTest, GoodArgumentsAreRead) {
  // Flags without a value stand between and after options with one, so an option that took one
  // argument too many or too few would upset those behind it.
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
  EXPECT_EQ(r.options.maxSeconds, std::nullopt) << "no time limit unless asked";
  // Parsed apart from the long list so that the line above can show the empty default. --headless
  // has to be there, as the time limit is refused without it.
  EXPECT_EQ(ParseCommandLine({"--headless", "--max-seconds", "90.5"}).options.maxSeconds, 90.5);
}

// The folder is the next argument unless that is an option itself: in the second call `--seed`
// must not be taken for a folder name, while `levels` in the third is one.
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
  // 12.5 has an exact value in a float, so comparing for equality is sound here.
  EXPECT_EQ(r.options.tapJitterMs, 12.5f);
  EXPECT_TRUE(r.options.noTaps);
  EXPECT_FALSE(r.options.analyze);
  // Zero is within the allowed range and is a setting of its own, not the same as leaving the
  // option out.
  EXPECT_EQ(ParseCommandLine({"--tap-jitter", "0"}).options.tapJitterMs, 0.0f) << "a perfect player";
  // An exponent is an accepted way to write the number, unlike the hexadecimal and signed forms
  // that the table of bad arguments refuses.
  EXPECT_EQ(ParseCommandLine({"--tap-jitter", "1e2"}).options.tapJitterMs, 100.0f);

  r = ParseCommandLine({"--analyze", "--seeds", "5", "--json"});
  ASSERT_EQ(r.error, "");
  EXPECT_TRUE(r.options.analyze);
  EXPECT_EQ(r.options.seeds, 5);
  EXPECT_TRUE(r.options.json);
  EXPECT_EQ(ParseCommandLine({"--analyze"}).options.seeds, std::nullopt) << "the analysis's own default";
}

TEST(CommandLineTest, BadArgumentsGetOneLine) {
  // The rows separate a missing value from a bad one: `--levels` at the end of the list needs a
  // value, while an empty `--save-dir` has one that is no folder. `12x` shows that the whole
  // argument must be a number, since a reader that stops at the first odd character would accept
  // 12. `-3` after `--seed` is read as its value and not as another option. `nan` is neither below
  // 0 nor above 1000, so a check for those two cases alone would let it in.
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
      // Written the way only a C library's number reader takes them.
      {{"--tap-jitter", "0x10"}, "--tap-jitter wants milliseconds from 0 to 1000, not '0x10'"},
      {{"--tap-jitter", "+5"}, "--tap-jitter wants milliseconds from 0 to 1000, not '+5'"},
      {{"--tap-jitter", " 5"}, "--tap-jitter wants milliseconds from 0 to 1000, not ' 5'"},
      {{"--tap-jitter", "5 "}, "--tap-jitter wants milliseconds from 0 to 1000, not '5 '"},
      {{"--seeds", "0"}, "--seeds wants a whole number of seeds, 1 or more, not '0'"},
      {{"--headless", "--max-seconds", "0"}, "--max-seconds wants game seconds above 0, not '0'"},
      {{"--headless", "--max-seconds", "soon"}, "--max-seconds wants game seconds above 0, not 'soon'"},
      {{"--headless", "--max-seconds"}, "option --max-seconds needs a value"},
      {{"--max-seconds", "60"}, "--max-seconds limits a --headless run; give --headless too"},
  };
  // EXPECT lets the remaining rows run after one fails. A row needs at least one argument, because
  // the first one names it in the failure message.
  for (const auto& c : cases) EXPECT_EQ(ParseCommandLine(c.args).error, c.error) << c.args[0];
}

// --screenshot and --frames are given together because each is refused without the other.
TEST(CommandLineTest, WindowOptionsAreRead) {
  const auto r = ParseCommandLine({"--window", "540x960", "--screenshot", "shot.png", "--frames", "120", "--frame-stats",
                                   "--autoplay"});
  ASSERT_EQ(r.error, "");
  EXPECT_FALSE(r.options.headless);
  EXPECT_EQ(r.options.windowWidth, 540);
  EXPECT_EQ(r.options.windowHeight, 960);
  EXPECT_EQ(r.options.screenshot, "shot.png");
  EXPECT_EQ(r.options.frames, 120);
  EXPECT_TRUE(r.options.frameStats);
  EXPECT_TRUE(ParseCommandLine({"--fullscreen"}).options.fullscreen);
  // No mode flag: the window, at the size that fits the display.
  const auto plain = ParseCommandLine({});
  EXPECT_FALSE(plain.options.headless);
  // An empty size means that none was asked for, which lets the game choose one; a number here
  // would look like a request.
  EXPECT_FALSE(plain.options.windowWidth.has_value());
}

TEST(CommandLineTest, BadWindowOptionsGetOneLine) {
  // Ends with the opening quote, and each row adds the refused value and the closing one: `size +
  // "540'"` makes the message end in not '540'.
  const std::string size = "--window wants a size WIDTHxHEIGHT in pixels, each 64 to 16384, such as 540x960, not '";
  // The size rows miss one side, go below 64 with 32, go above 16384 with 99999, or carry a minus
  // sign. The row with `--frames 0` also gives a screenshot, so that the number is all that is
  // wrong with it. --headless comes first in one row and last in another with the same message, so
  // the clash must be found whatever the order.
  const struct {
    std::vector<std::string> args;
    std::string error;
  } cases[] = {
      {{"--window", "540"}, size + "540'"},
      {{"--window", "x960"}, size + "x960'"},
      {{"--window", "540x"}, size + "540x'"},
      {{"--window", "32x960"}, size + "32x960'"},
      {{"--window", "540x99999"}, size + "540x99999'"},
      {{"--window", "-540x960"}, size + "-540x960'"},
      {{"--window"}, "option --window needs a value"},
      {{"--frames", "0", "--screenshot", "a.png"}, "--frames wants a whole number of frames, 1 or more, not '0'"},
      {{"--screenshot", ""}, "--screenshot wants a PNG file"},
      {{"--screenshot", "a.png"}, "--screenshot needs --frames N: how many frames to play before the picture"},
      {{"--frames", "10"}, "--frames is the length of a --screenshot run; give --screenshot FILE too"},
      {{"--headless", "--window", "540x960"},
       "--headless has no window: --window, --fullscreen, --screenshot and --frame-stats need one"},
      {{"--frame-stats", "--headless"},
       "--headless has no window: --window, --fullscreen, --screenshot and --frame-stats need one"},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseCommandLine(c.args).error, c.error) << c.args[0];
}

// Covers the combinations that are allowed first, then those that are refused. Recording goes with
// a headless run and with a window; a replay may be given other content and --force.
TEST(CommandLineTest, RecordingAndReplayingAreRead) {
  auto r = ParseCommandLine({"--headless", "--autoplay", "--seed", "3", "--record", "run.replay"});
  ASSERT_EQ(r.error, "");
  EXPECT_EQ(r.options.record, "run.replay");
  EXPECT_EQ(ParseCommandLine({"--record", "w.replay", "--window", "540x960"}).error, "") << "a window run too";
  r = ParseCommandLine({"--replay", "run.replay", "--force", "--content", "levels"});
  ASSERT_EQ(r.error, "");
  EXPECT_EQ(r.options.replay, "run.replay");
  EXPECT_TRUE(r.options.force);
  EXPECT_EQ(r.options.contentDir, "levels");
  EXPECT_FALSE(ParseCommandLine({"--replay", "run.replay"}).options.force);

  // One message serves every option that would compete with what the replay file already holds, so
  // the rows that use it differ only in the option they add.
  const std::string own =
      "--replay plays the file's own seed, progress and inputs headless: --seed, --autoplay, --levels, --minigame, "
      "--no-taps, --tap-jitter, --save-dir, --record, --check-content and --analyze do not go with it";
  // Window options with --replay get a message of their own, as they clash with playing headless
  // and not with the file's contents. --force alone and --record with --analyze are well formed by
  // themselves and are refused only for the company they keep or lack.
  const struct {
    std::vector<std::string> args;
    std::string error;
  } cases[] = {
      {{"--record"}, "option --record needs a value"},
      {{"--record", ""}, "--record wants a file"},
      {{"--replay", ""}, "--replay wants a replay file"},
      {{"--replay", "a", "--seed", "2"}, own},
      {{"--replay", "a", "--autoplay"}, own},
      {{"--replay", "a", "--levels", "3"}, own},
      {{"--replay", "a", "--minigame"}, own},
      {{"--replay", "a", "--save-dir", "s"}, own},
      {{"--replay", "a", "--record", "b"}, own},
      {{"--replay", "a", "--window", "540x960"},
       "--replay plays headless: --window, --fullscreen, --screenshot and --frame-stats need a window"},
      {{"--force"}, "--force is for --replay FILE: it plays a replay made with other content or another version"},
      {{"--record", "a", "--analyze"}, "--record writes a replay of a run; --check-content and --analyze play none"},
  };
  // Many rows start with --replay, so the number of arguments is printed too and helps to tell
  // them apart.
  for (const auto& c : cases) EXPECT_EQ(ParseCommandLine(c.args).error, c.error) << c.args[0] << " " << c.args.size();
}

}  // namespace
