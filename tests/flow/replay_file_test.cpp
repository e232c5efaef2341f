// The replay file: what is written is read back as it was, and a damaged file (cut short, wrong
// types, frames out of order, lines out of place) is refused with one line naming the problem.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "flow/replay_file.h"
#include "support/temp_folder.h"

namespace {

// The record that the tests below encode and damage. It must itself be a valid replay: frames that
// do not go back, a hash for each state, and an end not far past the last record. A change that
// breaks one of these rules makes DecodeReplay refuse the undamaged text too, and the round-trip
// tests fail with it.
ReplayFile Sample() {
  ReplayFile r;
  r.program = "0.1.0";
  r.content = "sha256:00ff";
  // The largest unsigned 64-bit value, 2^64 - 1. A reader that went through a signed integer or a
  // double would not give it back.
  r.seed = 18446744073709551615ull;
  r.minigame = true;
  r.autoplay = true;
  // Numbers and strings are both here because the file tells them apart by the quotes. The string
  // holds a quote, a backslash, a line feed, a control byte and a letter outside ASCII, so writing
  // it bare would break its line or its quoting.
  r.progress = {{"PlayerLevel", 3}, {"PlayerSoftCurrency", -20}, {"PlayerNickname", std::string("A \"b\"\\\n\x01 é")}};
  using K = ReplayEvent::Kind;
  // Values such as 0.1f and 1/3 have no exact short decimal form, and the comparison is by
  // equality, so the text must carry enough digits to restore the same float. Frame 31 holds two
  // events, whose order in the list has to survive as well.
  r.events = {
      {K::Screen, 1, {540.0f, 960.0f}},
      {K::Press, 31, {540.125f, 0.1f}},
      {K::Release, 31, {-3.0f, 1919.99f}},
      {K::Move, 40, {1.0f / 3.0f, 7.0f}},
      {K::Cancel, 41, {2.0f, 7.5f}},
      {K::Press, 402, {3.0f, 4.0f}},
  };
  // One hash starts with a zero digit and the other is zero altogether. Both need their leading
  // zeros written, since the reader takes exactly 16 hex digits.
  r.checks = {{30, 0x0123456789abcdefull}, {60, 0}};
  // Shares frame 402 with the last press, which lets the round-trip test check the order of
  // records inside one frame.
  r.lines = {{402, "level 3 regular won in 6.80 s"}};
  // 28 frames after the last record at 402. A much larger number would be refused as an end far
  // past the records.
  r.frames = 430;
  return r;
}

TEST(ReplayFileTest, WhatIsWrittenIsReadBackAsItWas) {
  const std::string text = EncodeReplay(Sample());
  const ReplayDecode decoded = DecodeReplay(text);
  ASSERT_EQ(decoded.error, "");
  // Stops the test here if there is no replay, because the next line dereferences it.
  ASSERT_TRUE(decoded.replay);
  EXPECT_EQ(*decoded.replay, Sample());
  // Comments, blank lines and Windows line ends are let through.
  std::string edited = "cupmatch replay 2\r\n# a note\r\n\r\n" + text.substr(text.find('\n') + 1);
  // The edited text replaces only the first line and keeps plain line feeds after it, so one file
  // mixes both kinds of line end.
  const ReplayDecode relaxed = DecodeReplay(edited);
  ASSERT_EQ(relaxed.error, "");
  EXPECT_EQ(*relaxed.replay, Sample());

  // Within a frame the state comes first, then the inputs, then the line the frame printed.
  EXPECT_NE(text.find("state 30 0123456789abcdef\npress 31"), std::string::npos) << text;
  EXPECT_NE(text.find("press 402 3 4\nlevel 402 level 3 regular"), std::string::npos) << text;
  // "end 430" and its line break are 8 characters. The count depends on the number of digits in
  // the sample's frames.
  EXPECT_EQ(text.substr(text.size() - 8), "end 430\n");
}

// Tries each proper prefix, from the empty text to the one that lacks only the final line break.
// That last one matters: without the break as proof, "end 43" cut out of "end 430" would read as a
// complete, shorter run.
TEST(ReplayFileTest, EveryCutOfAFileIsRefused) {
  const std::string text = EncodeReplay(Sample());
  for (std::size_t size = 0; size < text.size(); ++size) {
    const ReplayDecode decoded = DecodeReplay(std::string_view(text).substr(0, size));
    EXPECT_FALSE(decoded.replay) << "cut at " << size << " of " << text.size();
    EXPECT_NE(decoded.error, "") << "cut at " << size;
  }
}

// Compares the whole message, so the wording and the line number are both pinned, and rewording an
// error in the decoder means changing it here.
TEST(ReplayFileTest, DamagedFilesAreRefusedWithTheirLine) {
  const std::string head =
      "cupmatch replay 2\nprogram 0.1.0\ncontent sha256:00\nseed 5\nmode standalone\nautoplay no\n";
  const struct {
    const char* damage;
    std::string text;
    const char* error;
  } cases[] = {
      {"empty", "", "empty: no replay"},
      {"another file", "{\"PlayerLevel\": 3}\n", "line 1: not a cupmatch replay (it starts '{\"PlayerLevel\": 3}')"},
      {"a newer format", "cupmatch replay 3\n", "line 1: replay format 3, but this program reads formats 1 to 2"},
      {"no end", head + "press 3 1 2\n", "cut short: it ends after line 7 without its 'end' line"},
      {"header only", head, "cut short: it ends after line 6 without its 'end' line"},
      {"end without its break", head + "end 10", "cut short in line 7: the file ends inside it, before its line break"},
      {"a raw CR inside a line", head + "level 4 won\r lost\nend 5\n",
       "line 7: a control byte (0x0d) as it is, which the file writes as \\x0d"},
      {"a backslash that starts no escape", head + "level 4 won \\ lost\nend 5\n",
       "line 7: the level line has a backslash that starts no escape (\\\\ or \\xHH): 'won \\ lost'"},
      {"a seed that is a word", "cupmatch replay 2\nseed five\n", "line 2: seed wants a whole number, 0 or more, not 'five'"},
      {"a negative seed", "cupmatch replay 2\nseed -1\n", "line 2: seed wants a whole number, 0 or more, not '-1'"},
      {"an unknown mode", "cupmatch replay 2\nmode arcade\n", "line 2: mode wants standalone or minigame, not 'arcade'"},
      {"autoplay as a number", "cupmatch replay 2\nautoplay 1\n", "line 2: autoplay wants yes or no, not '1'"},
      {"a header line twice", "cupmatch replay 2\nseed 1\nseed 2\n", "line 3: 'seed' is given twice"},
      {"an empty header value", "cupmatch replay 2\nprogram \n", "line 2: program wants a value"},
      {"a progress value unquoted", "cupmatch replay 2\nprogress PlayerNickname Ann\n",
       "line 2: progress \"PlayerNickname\" wants a 32-bit whole number or a quoted string, not 'Ann'"},
      {"a progress number too large", "cupmatch replay 2\nprogress PlayerLevel 4294967296\n",
       "line 2: progress \"PlayerLevel\" wants a 32-bit whole number or a quoted string, not '4294967296'"},
      {"a bad escape", "cupmatch replay 2\nprogress PlayerNickname \"a\\q\"\n",
       "line 2: progress \"PlayerNickname\" wants a 32-bit whole number or a quoted string, not '\"a\\q\"'"},
      {"a progress key twice", "cupmatch replay 2\nprogress PlayerLevel 1\nprogress PlayerLevel 2\n",
       "line 3: progress \"PlayerLevel\" is given twice"},
      {"a missing header line", "cupmatch replay 2\nprogram 0.1.0\nend 1\n", "line 3: the header has no 'content' line"},
      {"a header line after the frames", head + "press 1 0 0\nseed 3\nend 1\n",
       "line 8: 'seed' belongs in the header, before the first frame"},
      {"an unknown line", head + "jump 4 1 1\nend 5\n", "line 7: unknown line 'jump' (the header is over)"},
      {"a frame that is a word", head + "press soon 1 2\nend 5\n",
       "line 7: press wants a frame number, 1 or more, not 'soon'"},
      {"frame 0", head + "release 0 1 2\nend 5\n", "line 7: release wants a frame number, 1 or more, not '0'"},
      {"frames out of order", head + "press 40 1 2\nrelease 39 1 2\nend 50\n",
       "line 8: frame 39 comes after frame 40: frames must not go back"},
      {"an end before the last frame", head + "level 40 level 1 regular won in 1.00 s\nend 39\n",
       "line 8: frame 39 comes after frame 40: frames must not go back"},
      {"a point of one number", head + "press 4 12\nend 5\n", "line 7: press wants a frame and two numbers X Y, not '12 '"},
      {"a point that is words", head + "move 4 left top\nend 5\n",
       "line 7: move wants a frame and two numbers X Y, not 'left top'"},
      {"a point of three numbers", head + "press 4 1 2 3\nend 5\n",
       "line 7: press wants a frame and two numbers X Y, not '1 2'"},
      {"a point that is not finite", head + "press 4 nan 2\nend 5\n",
       "line 7: press wants a frame and two numbers X Y, not 'nan 2'"},
      {"an empty screen", head + "screen 1 0 0\nend 5\n", "line 7: screen wants a size of at least 1x1 pixels"},
      {"a button line", head + "button 4 UI/Panel/Button\nend 5\n", "line 7: unknown line 'button' (the header is over)"},
      {"a short state hash", head + "state 30 abc\nend 30\n", "line 7: state wants 16 hex digits, not 'abc'"},
      {"a state hash that is not hex", head + "state 30 0123456789abcdeg\nend 30\n",
       "line 7: state wants 16 hex digits, not '0123456789abcdeg'"},
      {"a level without its line", head + "level 30 \nend 30\n", "line 7: level wants the level's result line"},
      {"an end with more", head + "end 30 frames\n", "line 7: end wants only the number of frames played"},
      {"more after the end", head + "end 30\npress 31 1 1\n", "line 8: more after the 'end' line"},
  };
  // Checks that do not stop the test, labelled with the damage, so one failing case does not hide
  // those after it.
  for (const auto& c : cases) {
    const ReplayDecode decoded = DecodeReplay(c.text);
    EXPECT_FALSE(decoded.replay) << c.damage;
    EXPECT_EQ(decoded.error, c.error) << c.damage;
  }
}

TEST(ReplayFileTest, AFormatOneFileIsReadAsItWasWrittenUnlessItPressesButtons) {
  const std::string head =
      "cupmatch replay 1\nprogram 0.1.0\ncontent sha256:00\\x41\nseed 5\nmode standalone\nautoplay yes\n";
  // Format 1 wrote its texts as they were: a backslash is a backslash.
  const ReplayDecode old = DecodeReplay(head + "press 4 1 2\nlevel 9 won \\ lost\nend 9\n");
  ASSERT_TRUE(old.replay) << old.error;
  // The file holds the four characters \x41 here. Format 2 would read them as the escape for 'A';
  // format 1 has to leave them alone.
  EXPECT_EQ(old.replay->content, "sha256:00\\x41");
  // The same text in a format 2 file is refused, as a backslash that starts no escape.
  EXPECT_EQ(old.replay->lines.at(0).text, "won \\ lost");
  // One button line refuses the whole file instead of being skipped. Format 2 calls the same line
  // unknown, so the decoder has to remember which format it is reading to give this message.
  const ReplayDecode buttons = DecodeReplay(head + "button 4 UI/GameOverPanel/Button\nend 9\n");
  EXPECT_FALSE(buttons.replay);
  EXPECT_EQ(buttons.error,
            "line 7: a button line, which format 1 wrote for a button press off the pointer; buttons are tapped now, "
            "and such a replay is no longer supported: record the run again");
}

TEST(ReplayFileTest, AFileIsNamedInItsError) {
  TempFolder dir;
  const auto missing = ReadReplayFile(dir.path / "none.replay");
  EXPECT_EQ(missing.error, (dir.path / "none.replay").string() + ": no such file");
  // The path exists but is a folder, which gets a message different from that of a missing path.
  EXPECT_EQ(ReadReplayFile(dir.path).error, dir.path.string() + ": not a file");
  // The stream is a temporary, destroyed at the end of the statement, so the text is flushed and
  // the file closed before it is read below.
  std::ofstream(dir.path / "cut.replay") << "cupmatch replay 2\nseed x\n";
  EXPECT_EQ(ReadReplayFile(dir.path / "cut.replay").error,
            (dir.path / "cut.replay").string() + ": line 2: seed wants a whole number, 0 or more, not 'x'");
  std::ofstream(dir.path / "good.replay") << EncodeReplay(Sample());
  const auto good = ReadReplayFile(dir.path / "good.replay");
  ASSERT_TRUE(good.replay) << good.error;
  EXPECT_EQ(*good.replay, Sample());
}

TEST(ReplayFileTest, TextFieldsKeepEveryByteThroughTheFile) {
  // A field holding a line break would otherwise start a line of its own, and a CR would be
  // taken for a Windows line end.
  const struct {
    const char* field;
    // A std::string and not a pointer, because one case contains a NUL: its explicit length of 5
    // keeps the byte after the NUL, where a C string would end.
    std::string text;
  } cases[] = {
      {"a line feed", "level 1\nend 5"},
      {"a carriage return", "won\rlost"},
      {"a CR at the end", "won in 1.00 s\r"},
      {"a backslash and what looks like an escape", "a\\x0d\\\\b"},
      {"a tab and a NUL", std::string("a\tb\0c", 5)},
      {"bytes above 0x7f", "\x7f\xc3\xa9\xff"},
  };
  // The baseline for counting lines. Each record below overwrites fields the sample already has
  // and adds a single progress entry, hence exactly one line break more.
  const std::string sample = EncodeReplay(Sample());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field);
    ReplayFile r = Sample();
    // The same text goes into both header values, the level line, and a progress key and its
    // value, so the quoted and the unquoted ways of writing are both tried.
    r.program = c.text;
    r.content = "fnv1a64:" + c.text;
    r.lines.back().text = c.text;
    r.progress["Key " + c.text] = std::string(c.text);
    const std::string text = EncodeReplay(r);
    // One record a line: only the lines the record has.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), std::count(sample.begin(), sample.end(), '\n') + 1) << text;
    EXPECT_EQ(text.find('\r'), std::string::npos);
    const ReplayDecode decoded = DecodeReplay(text);
    ASSERT_TRUE(decoded.replay) << decoded.error << "\n" << text;
    EXPECT_EQ(*decoded.replay, r);
  }
}

// A cut inside a line often leaves something malformed, such as a press with one coordinate. The
// decoder must still blame the cut, not the broken line.
TEST(ReplayFileTest, AFileCutAnywhereSaysItWasCutShortAtItsLastLine) {
  const std::string text = EncodeReplay(Sample());
  // Starts at 1 because an empty text has its own message, which does not begin with "cut short".
  for (std::size_t size = 1; size < text.size(); ++size) {
    const std::string_view cut = std::string_view(text).substr(0, size);
    const auto breaks = static_cast<std::size_t>(std::count(cut.begin(), cut.end(), '\n'));
    // A cut right after a line break ends with that line; otherwise the unfinished line counts
    // too. With one break and then "prog", the last line is 2; cut just after that break, it is 1.
    const std::size_t last = cut.back() == '\n' ? breaks : breaks + 1;
    const ReplayDecode decoded = DecodeReplay(cut);
    // Searching backwards from position 0 can match only at the start, so this asks whether the
    // message begins with these words.
    EXPECT_EQ(decoded.error.rfind("cut short", 0), 0u) << "cut at " << size << ": " << decoded.error;
    EXPECT_NE(decoded.error.find("line " + std::to_string(last)), std::string::npos)
        << "cut at " << size << ": " << decoded.error;
  }
}

TEST(ReplayFileTest, AnEndFarPastTheRecordedFramesIsRefused) {
  // A run records a state hash every kStateCheckFrames frames to its end; an end far past the
  // last record would only play on with nothing to check.
  const std::string head =
      "cupmatch replay 2\nprogram 0.1.0\ncontent sha256:00\nseed 5\nmode standalone\nautoplay no\n";
  // The distance runs from the last record of whatever kind, or from the start if there is none.
  // An end at 70 after a level at 40 is 30 frames on and passes; 500 after a state at 60 is 440 on
  // and does not.
  const struct {
    const char* end;
    std::string text;
    bool refused;
  } cases[] = {
      {"hours past a press", head + "press 3 1 2\nend 99999999999\n", true},
      {"past the last state", head + "state 60 0000000000000000\nend 500\n", true},
      {"nothing recorded, a long end", head + "end 5000\n", true},
      {"a whole state period past a level", head + "level 40 level 1 regular won in 1.00 s\nend 70\n", false},
      {"at the last state", head + "state 60 0000000000000000\nend 60\n", false},
  };
  for (const auto& c : cases) {
    const ReplayDecode decoded = DecodeReplay(c.text);
    EXPECT_EQ(!decoded.replay, c.refused) << c.end << ": " << decoded.error;
    if (c.refused) {
      // The first case's end does not fit in 32 bits, yet it too must be refused for its distance
      // and not as an unreadable number.
      EXPECT_NE(decoded.error.find("far past"), std::string::npos) << c.end << ": " << decoded.error;
    }
  }
}

}  // namespace
