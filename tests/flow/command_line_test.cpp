/*
 * Checks how a list of arguments becomes either run options or one line of error. Each case hands
 * ParseCommandLine the arguments without a program name, then reads the error, which is empty on
 * success, and the options with the mode chosen from them. The tests go from single values to
 * combinations of flags, and most are tables whose rows pair arguments with the exact message or
 * mode, so rewording a message means editing its rows. The last test holds the help text against
 * the defaults that the analysis and the headless run own.
 */
#include <gmock/gmock.h>

#include <cstdio>

#include "flow/command_line.h"
#include "flow/headless_game.h"
#include "flow/level_analysis.h"

namespace {

TEST(CommandLineTest, GoodArgumentsAreRead) {
  const auto r = ParseCommandLine({"--headless", "--autoplay", "--levels", "20", "--seed", "7", "--save-dir", "/tmp/s",
                                   "--analytics", "/tmp/a.jsonl", "--content", "/tmp/c", "--minigame"});
  // An assertion rather than an expectation: once the line is refused, checking the options one by
  // one would only bury the message that says why.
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
  // 90.5 has an exact binary form, so plain equality is enough here, as it is for the 12.5 of the
  // jitter below.
  EXPECT_EQ(ParseCommandLine({"--headless", "--autoplay", "--max-seconds", "90.5"}).options.maxSeconds, 90.5);
  // The headless flag shows up twice in the result, as its own option and as the mode.
  EXPECT_EQ(r.options.mode, RunMode::Headless);
}

// The folder may be left out, so the parser has to decide whether the next argument is a value or
// another flag. An unset folder means that none was named.
TEST(CommandLineTest, CheckContentTakesAnOptionalFolder) {
  EXPECT_EQ(ParseCommandLine({"--check-content"}).options.contentDir, std::nullopt);
  // What follows starts with dashes, so it is read as the next flag and not swallowed as the
  // folder's name.
  EXPECT_EQ(ParseCommandLine({"--check-content", "--minigame"}).options.contentDir, std::nullopt);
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
  // Zero is inside the range, and it is a given value, not the same as leaving the flag out.
  EXPECT_EQ(ParseCommandLine({"--autoplay", "--tap-jitter", "0"}).options.tapJitterMs, 0.0f) << "a perfect player";
  // Exponents are accepted, so 1e2 reads as 100, while the hexadecimal 0x10 is refused in the
  // table of bad arguments. The row also shows that the analysis takes a jitter without the
  // autoplay flag.
  EXPECT_EQ(ParseCommandLine({"--analyze", "--tap-jitter", "1e2"}).options.tapJitterMs, 100.0f);

  r = ParseCommandLine({"--analyze", "--seeds", "5", "--json"});
  ASSERT_EQ(r.error, "");
  EXPECT_TRUE(r.options.analyze);
  EXPECT_EQ(r.options.seeds, 5);
  EXPECT_TRUE(r.options.json);
  // Unset rather than a number, so the parser keeps no second copy of the default that the
  // analysis owns.
  EXPECT_EQ(ParseCommandLine({"--analyze"}).options.seeds, std::nullopt) << "the analysis's own default";
}

// Reads the comma-separated list on its own first, then through the command line. Order does not
// matter and a repeated name is harmless, but each item must match a name exactly: a trailing or
// leading comma leaves an empty item, and a capital letter makes an unknown one, so both refuse
// the whole list.
TEST(CommandLineTest, TheAnalysisMeasuresWhatTheListNames) {
  const struct {
    const char* text;
    // The three flags stand in the order windows, in-play, games; no value means that the list is
    // refused.
    std::optional<AnalysisMeasures> measures;
  } cases[] = {
      {"windows", AnalysisMeasures{true, false, false}},
      {"in-play,games", AnalysisMeasures{false, true, true}},
      {"games,windows,in-play", AnalysisMeasures{true, true, true}},
      {"games,games", AnalysisMeasures{false, false, true}},
      {"", std::nullopt},
      {"windows,", std::nullopt},
      {",games", std::nullopt},
      {"bot", std::nullopt},
      {"Windows", std::nullopt},
  };
  for (const auto& c : cases) {
    const std::optional<AnalysisMeasures> read = ParseMeasures(c.text);
    // Both sides must agree on being refused before either is dereferenced. After this, a value on
    // one side proves a value on the other.
    ASSERT_EQ(read.has_value(), c.measures.has_value()) << c.text;
    if (!read) continue;
    EXPECT_EQ(read->windows, c.measures->windows) << c.text;
    EXPECT_EQ(read->inPlay, c.measures->inPlay) << c.text;
    EXPECT_EQ(read->games, c.measures->games) << c.text;
  }
  // The options keep the list as it was typed, not the parsed measures, yet a bad list is already
  // refused while the command line is read.
  EXPECT_EQ(ParseCommandLine({"--analyze", "--measure", "windows"}).options.measure, "windows");
  EXPECT_EQ(ParseCommandLine({"--analyze", "--measure", "bot"}).error,
            "--measure wants a comma-separated list of windows, in-play and games, not 'bot'");
  // The list itself is good here, so the error can only come from the mode.
  EXPECT_EQ(ParseCommandLine({"--headless", "--autoplay", "--measure", "games"}).error,
            "--measure goes with --analyze, not with --headless");
}

// Each row breaks one value and expects the whole message, with the text quoted as typed. A flag
// at the end of the line gets the "needs a value" message, while an empty string counts as a value
// and gets the flag's own message. Numbers must use up all of their text: 12x is refused, not read
// as 12.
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
      // Written the way only a C library's number reader takes them.
      {{"--tap-jitter", "0x10"}, "--tap-jitter wants milliseconds from 0 to 1000, not '0x10'"},
      {{"--tap-jitter", "+5"}, "--tap-jitter wants milliseconds from 0 to 1000, not '+5'"},
      {{"--tap-jitter", " 5"}, "--tap-jitter wants milliseconds from 0 to 1000, not ' 5'"},
      {{"--tap-jitter", "5 "}, "--tap-jitter wants milliseconds from 0 to 1000, not '5 '"},
      {{"--seeds", "0"}, "--seeds wants a whole number of seeds, 1 or more, not '0'"},
      {{"--headless", "--max-seconds", "0"}, "--max-seconds wants game seconds above 0, not '0'"},
      {{"--headless", "--max-seconds", "soon"}, "--max-seconds wants game seconds above 0, not 'soon'"},
      {{"--headless", "--max-seconds"}, "option --max-seconds needs a value"},
      // A bad value is told before the combination it is in.
      {{"--json", "--seeds", "0"}, "--seeds wants a whole number of seeds, 1 or more, not '0'"},
  };
  // The label is the first argument, so every row needs at least one; rows that open with the
  // headless flag are told apart by the message compared.
  for (const auto& c : cases) EXPECT_EQ(ParseCommandLine(c.args).error, c.error) << c.args[0];
}

TEST(CommandLineTest, WindowOptionsAreRead) {
  const auto r = ParseCommandLine({"--window", "540x960", "--screenshot", "shot.png", "--frames", "120", "--frame-stats",
                                   "--autoplay"});
  // One line carries a size, a picture, its frame count, frame statistics and the bot, which shows
  // that these flags can stand together.
  ASSERT_EQ(r.error, "");
  EXPECT_FALSE(r.options.headless);
  EXPECT_EQ(r.options.windowWidth, 540);
  EXPECT_EQ(r.options.windowHeight, 960);
  EXPECT_EQ(r.options.screenshot, "shot.png");
  EXPECT_EQ(r.options.frames, 120);
  EXPECT_TRUE(r.options.frameStats);
  EXPECT_TRUE(ParseCommandLine({"--fullscreen"}).options.fullscreen);
  EXPECT_EQ(ParseCommandLine({"--screenshot", "a.png", "--frames", "9", "--moments", "shots"}).options.moments, "shots");
  // No mode flag: the window, at the size that fits the display.
  const auto plain = ParseCommandLine({});
  EXPECT_FALSE(plain.options.headless);
  // An unset width lets the caller tell "no size asked for" from any size given.
  EXPECT_FALSE(plain.options.windowWidth.has_value());
}

TEST(CommandLineTest, BadWindowOptionsGetOneLine) {
  // The part shared by all the size errors; each row adds the text as typed and the closing quote.
  // Both sides have to be in range: 32x960 fails on its width, 32 being under 64, and 540x99999 on
  // its height, 99999 being over 16384.
  const std::string size = "--window wants a size WIDTHxHEIGHT in pixels, each 64 to 16384, such as 540x960, not '";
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
      {{"--moments", ""}, "--moments wants a folder"},
  };
  // The window rows without a second number, or with a sign, fail as a whole: the message always
  // quotes the full size, not the half that was wrong.
  for (const auto& c : cases) EXPECT_EQ(ParseCommandLine(c.args).error, c.error) << c.args[0];
}

TEST(CommandLineTest, RecordingAndReplayingAreRead) {
  // Not const, because the same variable takes the replay's result further down.
  auto r = ParseCommandLine({"--headless", "--autoplay", "--seed", "3", "--record", "run.replay"});
  ASSERT_EQ(r.error, "");
  EXPECT_EQ(r.options.record, "run.replay");
  // No mode flag is given, so this is a window run, and recording is open to it as well as to the
  // headless run above.
  EXPECT_EQ(ParseCommandLine({"--record", "w.replay", "--window", "540x960"}).error, "") << "a window run too";
  r = ParseCommandLine({"--replay", "run.replay", "--force", "--content", "levels"});
  ASSERT_EQ(r.error, "");
  EXPECT_EQ(r.options.replay, "run.replay");
  EXPECT_TRUE(r.options.force);
  EXPECT_EQ(r.options.contentDir, "levels");
  // Force stays off unless asked for, even though a replay is the one mode that takes it.
  EXPECT_FALSE(ParseCommandLine({"--replay", "run.replay"}).options.force);
  EXPECT_EQ(ParseCommandLine({"--headless", "--autoplay", "--audio-out", "mix.wav"}).options.audioOut, "mix.wav");

  const struct {
    std::vector<std::string> args;
    std::string error;
  } cases[] = {
      {{"--record"}, "option --record needs a value"},
      {{"--record", ""}, "--record wants a file"},
      {{"--replay", ""}, "--replay wants a replay file"},
      {{"--audio-out"}, "option --audio-out needs a value"},
      {{"--headless", "--autoplay", "--audio-out", ""}, "--audio-out wants a WAV file"},
  };
  // The number of arguments is printed too, because a flag without a value and the same flag with
  // an empty one start alike: one argument against two.
  for (const auto& c : cases) EXPECT_EQ(ParseCommandLine(c.args).error, c.error) << c.args[0] << " " << c.args.size();
}

// Every flag belongs to the modes in which it means something; anywhere else it is refused
// with one line, and so is a run that cannot do what it is asked.
TEST(CommandLineTest, CombinationsOutsideTheirModesAreRefused) {
  // The messages come in four kinds: a flag outside its modes, a bot setting without the bot, two
  // modes at once, and a mode that lacks something it needs. The first kind names the modes that
  // would take the flag and then the mode at hand; with no mode flag to quote, that is "a window
  // run". Where two rules apply the order counts: a headless run with the no-taps flag but no
  // autoplay is told about the bot setting, not that it has nobody to play it. The order of the
  // flags on the line does not: the frame statistics are refused although they stand before the
  // headless flag.
  const struct {
    std::vector<std::string> args;
    std::string error;
  } cases[] = {
      {{"--json"}, "--json goes with --analyze, not with a window run"},
      {{"--seeds", "3"}, "--seeds goes with --analyze, not with a window run"},
      {{"--headless", "--autoplay", "--json"}, "--json goes with --analyze, not with --headless"},
      {{"--no-taps"}, "--no-taps tunes the bot: give --autoplay too"},
      {{"--tap-jitter", "10"}, "--tap-jitter tunes the bot: give --autoplay too"},
      {{"--headless", "--no-taps", "--levels", "2"}, "--no-taps tunes the bot: give --autoplay too"},
      {{"--headless", "--levels", "1"}, "a --headless run has nobody to play it: add --autoplay"},
      {{"--headless"}, "a --headless run has nobody to play it: add --autoplay"},
      {{"--analyze", "--no-taps"}, "--no-taps goes with a window run, --screenshot or --headless, not with --analyze"},
      {{"--analyze", "--seed", "4"}, "--seed goes with a window run, --screenshot or --headless, not with --analyze"},
      {{"--analyze", "--minigame"},
       "--minigame goes with a window run, --screenshot, --headless or --check-content, not with --analyze"},
      {{"--max-seconds", "60"}, "--max-seconds goes with --headless or --replay, not with a window run"},
      {{"--headless", "--autoplay", "--window", "540x960"},
       "--window goes with a window run or --screenshot, not with --headless"},
      {{"--frame-stats", "--headless", "--autoplay"},
       "--frame-stats goes with a window run or --screenshot, not with --headless"},
      {{"--headless", "--autoplay", "--moments", "m"}, "--moments goes with a window run or --screenshot, not with --headless"},
      {{"--headless", "--autoplay", "--screenshot", "a.png", "--frames", "2"},
       "--headless and --screenshot are two modes: give one of them"},
      {{"--analyze", "--check-content"}, "--analyze and --check-content are two modes: give one of them"},
      {{"--screenshot", "a.png"}, "--screenshot needs --frames N: how many frames to play before the picture"},
      {{"--frames", "10"}, "--frames goes with --screenshot, not with a window run"},
      {{"--screenshot", "a.png", "--frames", "5", "--levels", "2"},
       "--levels goes with a window run or --headless, not with --screenshot"},
      {{"--replay", "a", "--seed", "2"}, "--seed goes with a window run, --screenshot or --headless, not with --replay"},
      {{"--replay", "a", "--autoplay"},
       "--autoplay goes with a window run, --screenshot or --headless, not with --replay"},
      {{"--replay", "a", "--levels", "3"}, "--levels goes with a window run or --headless, not with --replay"},
      {{"--replay", "a", "--save-dir", "s"},
       "--save-dir goes with a window run, --screenshot or --headless, not with --replay"},
      {{"--replay", "a", "--record", "b"}, "--record goes with a window run, --screenshot or --headless, not with --replay"},
      {{"--replay", "a", "--window", "540x960"}, "--window goes with a window run or --screenshot, not with --replay"},
      {{"--replay", "a", "--analyze"}, "--replay and --analyze are two modes: give one of them"},
      {{"--force"}, "--force goes with --replay, not with a window run"},
      {{"--audio-out", "a.wav"}, "--audio-out goes with --headless, not with a window run"},
      {{"--replay", "a", "--audio-out", "a.wav"}, "--audio-out goes with --headless, not with --replay"},
      {{"--record", "a", "--analyze"}, "--record goes with a window run, --screenshot or --headless, not with --analyze"},
  };
  for (const auto& c : cases) {
    const CommandLineResult r = ParseCommandLine(c.args);
    // Many rows share their first argument, so the whole list is printed to tell which one failed.
    EXPECT_EQ(r.error, c.error) << ::testing::PrintToString(c.args);
  }
}

// The counterpart of the refusals: each row must pass without an error and land in the expected
// mode. When a flag is allowed in a further mode, a row moves from the table above to this one.
TEST(CommandLineTest, CombinationsInTheirModesAreAccepted) {
  const struct {
    std::vector<std::string> args;
    // The mode follows from the flags alone, and the window is what remains when none of them
    // names another. The last two rows show it too: the version flag lets through a line that
    // names two modes and lacks both autoplay and a frame count, and the mode stays at the window.
    RunMode mode;
  } cases[] = {
      {{}, RunMode::Window},
      {{"--autoplay", "--levels", "3", "--no-taps", "--tap-jitter", "5", "--seed", "1"}, RunMode::Window},
      {{"--levels", "2"}, RunMode::Window},  // a person plays two levels
      {{"--record", "w.replay", "--window", "540x960", "--fullscreen", "--frame-stats"}, RunMode::Window},
      {{"--screenshot", "a.png", "--frames", "9", "--autoplay", "--no-taps", "--minigame"}, RunMode::Screenshot},
      {{"--headless", "--autoplay", "--levels", "1"}, RunMode::Headless},
      {{"--headless", "--autoplay", "--audio-out", "a.wav", "--seed", "1"}, RunMode::Headless},
      {{"--headless", "--autoplay", "--max-seconds", "5", "--tap-jitter", "0", "--record", "r"}, RunMode::Headless},
      {{"--analyze", "--seeds", "2", "--json", "--tap-jitter", "3", "--content", "c"}, RunMode::Analyze},
      {{"--check-content", "--minigame"}, RunMode::CheckContent},
      {{"--replay", "a", "--max-seconds", "30", "--force", "--content", "c"}, RunMode::Replay},
      // Help and the version go with anything: they are answered before any run is chosen.
      {{"--help", "--json"}, RunMode::Window},
      {{"--version", "--headless", "--screenshot", "a.png"}, RunMode::Window},
  };
  for (const auto& c : cases) {
    const CommandLineResult r = ParseCommandLine(c.args);
    // The whole list is printed here for another reason as well: the first row is empty, so it has
    // no first argument to use as a label.
    EXPECT_EQ(r.error, "") << ::testing::PrintToString(c.args);
    EXPECT_EQ(r.options.mode, c.mode) << ::testing::PrintToString(c.args);
  }
  // The limit is an option of both the headless run and the replay, and both put it in the same
  // field.
  EXPECT_EQ(ParseCommandLine({"--replay", "a", "--max-seconds", "30"}).options.maxSeconds, 30.0) << "the replay's limit";
}

// The help is written from the same table: every flag is in it, with the owners' defaults.
TEST(CommandLineTest, TheHelpNamesEveryFlagAndItsDefault) {
  // The program's name is passed in, and the last check expects it back in the usage line.
  const std::string help = CommandLineHelp("cupmatch");
  // Each flag is searched with two spaces before it and one after, so it has to stand as an entry
  // of its own. A mention with a single space before it does not count, and the entry for the seed
  // cannot be satisfied by the one for the number of seeds.
  for (const char* flag : {"--window WxH", "--fullscreen", "--screenshot FILE", "--frames N", "--frame-stats",
                           "--headless", "--autoplay", "--levels N", "--max-seconds S", "--seed S", "--tap-jitter MS",
                           "--no-taps", "--minigame", "--content DIR", "--check-content [DIR]", "--analyze",
                           "--seeds N", "--json", "--measure LIST", "--record FILE", "--replay FILE", "--force", "--save-dir DIR",
                           "--analytics FILE", "--version", "--help"})
    EXPECT_NE(help.find(std::string("  ") + flag + " "), std::string::npos) << flag;
  // The default is read from a fresh options object, so changing it there changes what this
  // expects; a number typed into the help by hand would then fail.
  EXPECT_NE(help.find("(default " + std::to_string(AnalysisOptions{}.seeds) + ")"), std::string::npos);
  char open[64];
  // The %g form drops trailing zeros, so a limit of 60.0 would read as 60. The help has to print
  // the constant in the same form for the text to be found.
  std::snprintf(open, sizeof open, "after %g game seconds", kOpenRunSeconds);
  EXPECT_NE(help.find(open), std::string::npos);
  // Searching backwards from position 0 can match only at the very start, so this checks that the
  // help begins with the usage line and not merely that it contains one.
  EXPECT_EQ(help.rfind("Usage: cupmatch ", 0), 0u);
}

}  // namespace
