#pragma once
// A replay: what is needed to play a run again (the program, the content, the seed, the starting
// progress and every input by frame) and what the run showed (a hash of its state every so many
// frames, each level's result line).
//
// The file is text, one record a line, so that it can be written as the run goes, read in a
// terminal, edited by hand for a bug report, and its damage named by line:
//
//   cupmatch replay 2
//   program 0.1.0
//   content fnv1a64:9f2c...
//   seed 17
//   mode standalone
//   autoplay yes
//   progress PlayerLevel 3
//   progress PlayerNickname "Ann"
//   screen 1 1080 1920
//   state 30 0c1d2e3f40516273
//   press 31 540 960
//   release 31 540 960
//   cancel 52 300 700
//   level 410 level 3 regular won in 6.80 s
//   end 420
//
// After the header every line starts with its kind and its frame (the first frame is 1), in frame
// order; "end" closes the file with the number of frames the run played, so a file cut short is
// told from a whole one (so is one whose last line has lost its break), and it comes within
// kReplayEndMargin frames of the last record, for a run keeps its state hash to its end. Pointer
// points are in reference pixels (a 1080x1920 screen, origin bottom left) of the screen size last
// given by a "screen" line. Blank lines and lines starting with # are ignored. In the texts
// (program, content, a progress key, a level line) a backslash is written \\ and a control byte
// \xHH, so that no text can break or end a line; a progress key writes its spaces \x20 too, and a
// progress string is quoted, with \" for a quote. A control byte as it is in a line is damage.
//
// Format 1 wrote its texts as they were and had "button" lines, presses of buttons that did not
// take the pointer, and no "cancel" lines (a touch the system took back); its files are read still,
// but not one with a button line.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

#include "platform/io/preference_file.h"

inline constexpr int kReplayFormat = 2;
inline constexpr int kOldestReplayFormat = 1;
// How often the recording keeps a hash of the state: a divergence is placed within this many
// frames, and a run's last hash is within this many frames of its end.
inline constexpr std::uint64_t kStateCheckFrames = 30;
// How far past its last record a file's end may be; further, and it is no run this program wrote.
inline constexpr std::uint64_t kReplayEndMargin = 2 * kStateCheckFrames;
// The screen that replay points are given on, whatever the window's size was.
inline constexpr glm::vec2 kReferenceScreen{1080.0f, 1920.0f};
// Anything larger is no replay this program wrote.
inline constexpr std::size_t kLargestReplayFile = 64u << 20;

struct ReplayEvent {
  enum class Kind { Press, Release, Move, Screen, Cancel };
  Kind kind = Kind::Press;
  std::uint64_t frame = 1;
  // Press, Release, Move, Cancel: the point in reference pixels; Screen: the screen's size in pixels.
  glm::vec2 point{0.0f};

  bool operator==(const ReplayEvent&) const = default;
};

struct ReplayCheck {
  std::uint64_t frame = 1;
  std::uint64_t hash = 0;
  bool operator==(const ReplayCheck&) const = default;
};

struct ReplayLine {
  std::uint64_t frame = 1;
  std::string text;
  bool operator==(const ReplayLine&) const = default;
};

struct ReplayFile {
  std::string program;
  std::string content;
  std::uint64_t seed = 0;
  bool minigame = false;
  // Whether the run had the bot, whose taps are among the events.
  bool autoplay = false;
  engine::PreferenceMap progress;
  // In the order they happened; frames never go back.
  std::vector<ReplayEvent> events;
  std::vector<ReplayCheck> checks;
  std::vector<ReplayLine> lines;
  // Frames played in all.
  std::uint64_t frames = 0;

  bool operator==(const ReplayFile&) const = default;
};

glm::vec2 ToReferencePixels(const glm::vec2& point, const glm::vec2& screen);
glm::vec2 FromReferencePixels(const glm::vec2& point, const glm::vec2& screen);

// A text as the file writes it: \\ for a backslash, \xHH for a control byte.
std::string EscapeReplayText(std::string_view text);

std::string EncodeReplay(const ReplayFile& replay);

struct ReplayDecode {
  std::optional<ReplayFile> replay;
  // "line N: problem", or a problem of the whole file; empty when it was read.
  std::string error;
};

ReplayDecode DecodeReplay(std::string_view text);
// As DecodeReplay, with the error starting with the file's name.
ReplayDecode ReadReplayFile(const std::filesystem::path& file);
// Writes the replay atomically, making its folder. Returns the problem, empty on success.
std::string WriteReplay(const std::filesystem::path& file, const ReplayFile& replay);
