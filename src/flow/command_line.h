#pragma once
// The cupmatch command line, read from one table of flags (command_line.cpp) that also writes
// --help. Every flag belongs to the modes it means something in, and is refused in any other.
// Parsing never exits: it reports the first problem in one line, and the program decides what to
// do (print it, exit with status 2).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// What a run does: without a mode flag, the game in a window.
enum class RunMode { Window, Screenshot, Headless, Analyze, CheckContent, Replay };

struct CommandLine {
  RunMode mode = RunMode::Window;
  bool help = false;
  bool version = false;
  bool headless = false;
  bool autoplay = false;
  bool minigame = false;
  bool checkContent = false;
  bool analyze = false;
  bool json = false;
  bool noTaps = false;
  std::optional<float> tapJitterMs;
  std::optional<int> seeds;
  std::optional<int> jobs;
  std::optional<int> levels;
  // The analysis: what it measures (ParseMeasures), all of it when absent.
  std::optional<std::string> measure;
  // Headless or a replay: a time limit in game seconds; reaching it ends the run with an error
  // status.
  std::optional<double> maxSeconds;
  std::optional<std::uint64_t> seed;
  std::optional<std::string> saveDir;
  std::optional<std::string> analyticsFile;
  std::optional<std::string> contentDir;
  // The window: its size in pixels (--window WxH), or the whole display.
  std::optional<int> windowWidth;
  std::optional<int> windowHeight;
  bool fullscreen = false;
  // Draw this many frames at the fixed step, write the last as a PNG and exit.
  std::optional<std::string> screenshot;
  std::optional<int> frames;
  // The folder for the pictures of the key moments of play and their sheet.
  std::optional<std::string> moments;
  // At exit, the frame times split into update and draw.
  bool frameStats = false;
  // Headless: the game's sound, rendered at game time into a 16-bit WAV.
  std::optional<std::string> audioOut;
  // Write a replay of this run.
  std::optional<std::string> record;
  // Play a replay headless and compare its levels with the recording's; --force plays one made
  // with other content or another version.
  std::optional<std::string> replay;
  bool force = false;
};

struct CommandLineResult {
  CommandLine options;
  std::string error;  // empty when the arguments were good
};

// What --measure names; none when an item is not one of windows, in-play, games.
struct AnalysisMeasures {
  bool windows = true;
  bool inPlay = true;
  bool games = true;
};
std::optional<AnalysisMeasures> ParseMeasures(const std::string& text);

CommandLineResult ParseCommandLine(const std::vector<std::string>& arguments);
std::string CommandLineHelp(const std::string& program);
