/*
 * Turns an argument list into a CommandLine by looking each argument up in one table, whose rows
 * hold a flag's name, the kind of its value, the modes it fits, its help text and the option it
 * sets. ParseCommandLine reads the values in order and stops at the first bad one; CheckModes then
 * picks the run mode from the flags given and refuses those that do not fit it. That check waits
 * for the whole list, so the mode flag may stand anywhere in it. The help is written from the same
 * rows, so a new row is parsed, checked and documented together.
 */
#include "flow/command_line.h"

#include <algorithm>
#include <cstdio>
#include <type_traits>
#include <utility>
#include <variant>

#include "flow/autoplay_bot.h"
#include "flow/headless_game.h"
#include "flow/level_analysis.h"
#include "util/parse_number.h"

namespace {

using Modes = unsigned;
// Each mode is one bit at its place in the enum, so a set of modes is an "or" of bits: Window is
// 1, Screenshot 2, Headless 4.
constexpr Modes Bit(RunMode mode) { return 1u << static_cast<unsigned>(mode); }
constexpr Modes kWindow = Bit(RunMode::Window);
constexpr Modes kScreenshot = Bit(RunMode::Screenshot);
constexpr Modes kHeadless = Bit(RunMode::Headless);
constexpr Modes kAnalyze = Bit(RunMode::Analyze);
constexpr Modes kCheck = Bit(RunMode::CheckContent);
constexpr Modes kReplay = Bit(RunMode::Replay);
// The runs that play the game itself.
constexpr Modes kPlays = kWindow | kScreenshot | kHeadless;
// A new RunMode has to join both this set and kModes: ModeList and ModeOf walk the array, and the
// help treats a flag with exactly this set as one that needs no list of modes.
constexpr Modes kAll = kPlays | kAnalyze | kCheck | kReplay;
constexpr RunMode kModes[] = {RunMode::Window,  RunMode::Screenshot,   RunMode::Headless,
                              RunMode::Analyze, RunMode::CheckContent, RunMode::Replay};

// The names are made to stand inside an error sentence, so the window run, which has no flag that
// selects it, gets a phrase instead.
const char* ModeName(RunMode mode) {
  switch (mode) {
    case RunMode::Window: return "a window run";
    case RunMode::Screenshot: return "--screenshot";
    case RunMode::Headless: return "--headless";
    case RunMode::Analyze: return "--analyze";
    case RunMode::CheckContent: return "--check-content";
    case RunMode::Replay: return "--replay";
  }
  return "";
}

// How a flag's value is written.
enum class Kind {
  Switch,
  Count,           // a whole number, 1 or more
  Seed,            // a whole number, 0 or more
  Milliseconds,    // 0 to 1000
  Seconds,         // above 0
  Path,            // not empty
  Size,            // WIDTHxHEIGHT
  OptionalFolder,  // the next argument unless it is another option
  Measures,        // a comma-separated list of what the analysis measures
};

using Target = std::variant<bool CommandLine::*, std::optional<int> CommandLine::*,
                            std::optional<std::uint64_t> CommandLine::*, std::optional<float> CommandLine::*,
                            std::optional<double> CommandLine::*, std::optional<std::string> CommandLine::*>;

// One row of the table. The type of the target's member has to match what is stored for the kind:
// bool for Switch, int for Count, uint64_t for Seed, float for Milliseconds, double for Seconds,
// and a string for paths, folders and measures.
struct Flag {
  const char* name;
  Kind kind;
  // The value's name in the help ("N", "FILE"), and what a bad one is told it should be (a
  // count's unit, a path's kind).
  const char* value;
  // Count and Path append this to their error text, so their rows must not leave it null.
  const char* what;
  Modes modes;
  std::string byDefault;  // for the help; empty for none
  const char* help;
  Target target;
  // The row's `modes` must then be a single bit, or ModeOf finds no match and answers Window.
  bool selectsMode = false;  // it is the mode its `modes` names
  // Tunes the bot, which plays only with --autoplay (the analysis' bot always plays).
  bool tunesTheBot = false;
};

// %g drops trailing zeros, so a default of 40.0f reads "40" in the help.
std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

// The table is built on the first call and never changes after it, so pointers to its rows stay
// valid and CheckModes can tell flags apart by address. The order of the rows is the order of the
// help.
const std::vector<Flag>& Flags() {
  // The defaults are text for the help and set nothing: an option that is not given keeps its
  // initial value from CommandLine. Where a default exists as a constant, its text is made from
  // it, so the two cannot drift apart.
  static const std::vector<Flag> flags = {
      {"--window", Kind::Size, "WxH", nullptr, kWindow | kScreenshot, "a portrait window fitted to the display",
       "the window's size in pixels", &CommandLine::windowWidth},
      {"--fullscreen", Kind::Switch, nullptr, nullptr, kWindow | kScreenshot, "", "fill the display",
       &CommandLine::fullscreen},
      {"--screenshot", Kind::Path, "FILE", "a PNG file", kScreenshot, "",
       "play --frames N frames at the fixed step, write the last one as a PNG, exit", &CommandLine::screenshot, true},
      {"--frames", Kind::Count, "N", "frames", kScreenshot, "",
       "the frames a --screenshot run plays (game time: the same seed, the same picture)", &CommandLine::frames},
      {"--moments", Kind::Path, "DIR", "a folder", kWindow | kScreenshot, "",
       "keep DIR/KIND.png, the first of each key moment (shot, contact, score, wrong colour, hit, win) a few "
       "frames on, and DIR/sheet.png of all six; a kind already in DIR keeps its picture, and the run stops once "
       "it has all six",
       &CommandLine::moments},
      {"--frame-stats", Kind::Switch, nullptr, nullptr, kWindow | kScreenshot, "",
       "print the frame time (median, 99th percentile, maximum) of update and draw at exit", &CommandLine::frameStats},
      {"--headless", Kind::Switch, nullptr, nullptr, kHeadless, "",
       "run without a window on the stepped clock, as fast as possible, with --autoplay playing",
       &CommandLine::headless, true},
      {"--autoplay", Kind::Switch, nullptr, nullptr, kPlays, "",
       "a bot plays: it taps at balls and presses the game-over button", &CommandLine::autoplay},
      {"--levels", Kind::Count, "N", "levels", kWindow | kHeadless, "",
       "stop once the N-th level's game-over panel has been left", &CommandLine::levels},
      {"--max-seconds", Kind::Seconds, "S", nullptr, kHeadless | kReplay,
       "without --levels, a headless run stops after " + Number(kOpenRunSeconds) + " game seconds",
       "stop after S game seconds, with status 1", &CommandLine::maxSeconds},
      {"--seed", Kind::Seed, "S", nullptr, kPlays, "", "fix every random draw, so that a run can be replayed",
       &CommandLine::seed},
      {"--tap-jitter", Kind::Milliseconds, "MS", nullptr, kPlays | kAnalyze, Number(AutoplayBot::kDefaultTapJitterMs),
       "the bot's spread of tap moments, 0 for a perfect player", &CommandLine::tapJitterMs, false, true},
      {"--no-taps", Kind::Switch, nullptr, nullptr, kPlays, "",
       "the bot never taps (it still presses the panels' buttons)", &CommandLine::noTaps, false, true},
      {"--minigame", Kind::Switch, nullptr, nullptr, kPlays | kCheck, "", "run the minigame mode instead of the levels",
       &CommandLine::minigame},
      {"--content", Kind::Path, "DIR", "a folder", kAll, "the one installed beside the program", "the content folder",
       &CommandLine::contentDir},
      {"--check-content", Kind::OptionalFolder, "[DIR]", nullptr, kCheck, "",
       "check the content for the run the other options ask for (--minigame) and exit (status 2 when it has "
       "problems)",
       &CommandLine::contentDir, true},
      {"--analyze", Kind::Switch, nullptr, nullptr, kAnalyze, "",
       "measure every level (tap windows, idle loss, the bot over seeds)", &CommandLine::analyze, true},
      {"--seeds", Kind::Count, "N", "seeds", kAnalyze, Number(AnalysisOptions::kDefaultSeeds),
       "seeds the analysis plays each level with", &CommandLine::seeds},
      {"--json", Kind::Switch, nullptr, nullptr, kAnalyze, "", "the analysis as JSON", &CommandLine::json},
      {"--measure", Kind::Measures, "LIST", nullptr, kAnalyze, "windows,in-play,games",
       "what the analysis measures, comma-separated: windows (each launcher's first shot swept), in-play (every "
       "shot of a game swept), games (the bot over the seeds); the tap of idle play is always measured",
       &CommandLine::measure},
      {"--jobs", Kind::Count, "N", "processes", kAnalyze, "the cores of this machine",
       "games the analysis plays at once, each in a process of its own (the figures do not change)", &CommandLine::jobs},
      {"--audio-out", Kind::Path, "FILE", "a WAV file", kHeadless, "",
       "render the game's sound at game time into a 16-bit WAV (the same seed writes the same bytes)",
       &CommandLine::audioOut},
      {"--record", Kind::Path, "FILE", "a file", kPlays, "",
       "write a replay of this run (the window keeps its last runs in $XDG_STATE_HOME/cupmatch/replays anyway)",
       &CommandLine::record},
      {"--replay", Kind::Path, "FILE", "a replay file", kReplay, "",
       "play a replay headless and check every level's result against it (status 1 at the first level that "
       "differs)",
       &CommandLine::replay, true},
      {"--force", Kind::Switch, nullptr, nullptr, kReplay, "", "play a replay made with other content or another version",
       &CommandLine::force},
      {"--save-dir", Kind::Path, "DIR", "a folder", kPlays, "$XDG_DATA_HOME/cupmatch", "folder of the saved progress",
       &CommandLine::saveDir},
      {"--analytics", Kind::Path, "FILE", "a file", kPlays, "$XDG_STATE_HOME/cupmatch/analytics.jsonl", "event log",
       &CommandLine::analyticsFile},
      {"--version", Kind::Switch, nullptr, nullptr, kAll, "", "print the version", &CommandLine::version},
      {"--help", Kind::Switch, nullptr, nullptr, kAll, "", "print this help", &CommandLine::help},
  };
  return flags;
}

const Flag* FindFlag(const std::string& name) {
  // -h is the one short form, and it is mapped before the search, so the table needs no second row
  // for it.
  const std::string wanted = name == "-h" ? "--help" : name;
  for (const Flag& flag : Flags())
    if (wanted == flag.name) return &flag;
  return nullptr;
}

// "a window run, --screenshot or --headless"; for the help, "window, --screenshot, --headless".
std::string ModeList(Modes modes, bool brief = false) {
  std::vector<const char*> names;
  // Walking kModes instead of the bits gives the names in the array's order, which a message and
  // the help then share.
  for (RunMode mode : kModes)
    if (modes & Bit(mode)) names.push_back(brief && mode == RunMode::Window ? "window" : ModeName(mode));
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i)
    text += (i == 0 ? "" : i + 1 == names.size() && !brief ? " or " : ", ") + std::string(names[i]);
  return text;
}

// The reverse of Bit for a set that holds one mode. A set of several equals no single bit and
// falls through to Window, so CheckModes asks only about flags that select a mode.
RunMode ModeOf(const Flag& flag) {
  for (RunMode mode : kModes)
    if (flag.modes == Bit(mode)) return mode;
  return RunMode::Window;
}

template <class T>
void Assign(CommandLine& o, const Target& target, const T& value) {
  // The choice has to be made at compile time: switches are plain bools, and Target has no
  // optional<bool> member for the other branch to name. A target of another type than T still
  // compiles, and std::get throws once the flag is given.
  if constexpr (std::is_same_v<T, bool>) {
    o.*std::get<bool CommandLine::*>(target) = value;
  } else {
    o.*std::get<std::optional<T> CommandLine::*>(target) = value;
  }
}

// Reads the flag's value from `text`; the problem, or empty.
std::string ReadValue(const Flag& flag, const std::string& text, CommandLine& o) {
  const std::string name = flag.name;
  // The tail of most messages. `--frames 0` gives "--frames wants a whole number of frames, 1 or
  // more, not '0'".
  const std::string bad = ", not '" + text + "'";
  switch (flag.kind) {
    case Kind::Count: {
      int count = 0;
      if (!ParseNumber(text, count) || count < 1)
        return name + " wants a whole number of " + flag.what + ", 1 or more" + bad;
      Assign(o, flag.target, count);
      return "";
    }
    case Kind::Seed: {
      std::uint64_t seed = 0;
      if (!ParseNumber(text, seed)) return name + " wants a whole number, 0 or more" + bad;
      Assign(o, flag.target, seed);
      return "";
    }
    case Kind::Milliseconds: {
      float ms = 0.0f;
      // The range is tested as a negated "inside", because a NaN fails every comparison and would
      // slip past a test for "outside".
      if (!ParseNumber(text, ms) || !(ms >= 0.0f && ms <= 1000.0f))
        return name + " wants milliseconds from 0 to 1000" + bad;
      Assign(o, flag.target, ms);
      return "";
    }
    case Kind::Seconds: {
      double seconds = 0.0;
      // The same negated test, with both ends open: 0 and 1e9 are refused.
      if (!ParseNumber(text, seconds) || !(seconds > 0.0 && seconds < 1e9))
        return name + " wants game seconds above 0" + bad;
      Assign(o, flag.target, seconds);
      return "";
    }
    case Kind::Path:
    case Kind::OptionalFolder:
      // Only an empty text is refused here; nothing is looked up on disk.
      if (text.empty()) return name + " wants " + flag.what;
      Assign(o, flag.target, text);
      return "";
    case Kind::Measures: {
      // The list is parsed only to test it. The option keeps the text itself, not the measures
      // read from it.
      if (!ParseMeasures(text)) return name + " wants a comma-separated list of windows, in-play and games" + bad;
      Assign(o, flag.target, text);
      return "";
    }
    case Kind::Size: {
      const std::size_t x = text.find('x');
      int width = 0;
      int height = 0;
      // The missing x has to be tested first. npos + 1 wraps to 0, so both halves would be the
      // whole text and "540" would pass as 540 by 540.
      if (x == std::string::npos || !ParseNumber(text.substr(0, x), width) || !ParseNumber(text.substr(x + 1), height) ||
          width < 64 || height < 64 || width > 16384 || height > 16384)
        return name + " wants a size WIDTHxHEIGHT in pixels, each 64 to 16384, such as 540x960" + bad;
      // One flag fills two options, so both are written directly and the row's single target is
      // not used.
      o.windowWidth = width;
      o.windowHeight = height;
      return "";
    }
    case Kind::Switch: break;
  }
  return "";
}

// Whether the flags given make a run that can be made; the problem, or empty.
std::string CheckModes(const std::vector<const Flag*>& given, CommandLine& o) {
  // Help and the version are answered before any run.
  if (o.help || o.version) return "";
  const Flag* modeFlag = nullptr;
  for (const Flag* flag : given) {
    if (!flag->selectsMode) continue;
    // Comparing addresses lets the same mode flag be given twice; only two different ones clash.
    if (modeFlag != nullptr && modeFlag != flag)
      return std::string(modeFlag->name) + " and " + flag->name + " are two modes: give one of them";
    modeFlag = flag;
  }
  o.mode = modeFlag != nullptr ? ModeOf(*modeFlag) : RunMode::Window;
  // The mode has to be settled before this loop. `--jobs 4` alone is a window run, and gives
  // "--jobs goes with --analyze, not with a window run".
  for (const Flag* flag : given)
    if (!(flag->modes & Bit(o.mode)))
      return std::string(flag->name) + " goes with " + ModeList(flag->modes) + ", not with " + ModeName(o.mode);
  // An analysis is let through without --autoplay, which the loop above refuses in that mode.
  for (const Flag* flag : given)
    if (flag->tunesTheBot && o.mode != RunMode::Analyze && !o.autoplay)
      return std::string(flag->name) + " tunes the bot: give --autoplay too";
  if (o.mode == RunMode::Headless && !o.autoplay) return "a --headless run has nobody to play it: add --autoplay";
  if (o.mode == RunMode::Screenshot && !o.frames)
    return "--screenshot needs --frames N: how many frames to play before the picture";
  return "";
}

// Breaks `text` into lines of at most `width` characters, at spaces.
std::vector<std::string> Wrap(const std::string& text, std::size_t width) {
  std::vector<std::string> lines;
  std::string line;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find(' ', at);
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(at, end - at);
    // The 1 stands for the space before the word. The test needs a line already begun, so a word
    // longer than `width` goes on a line of its own, unbroken.
    if (!line.empty() && line.size() + 1 + word.size() > width) {
      lines.push_back(line);
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
    // Steps over the space. After the last word `at` is one past the size, which ends the loop.
    at = end + 1;
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

}  // namespace

// Values are stored as they are read, so after an error the options hold whatever came before it
// and are of use only when `error` is empty. A flag given twice keeps its last value.
CommandLineResult ParseCommandLine(const std::vector<std::string>& arguments) {
  CommandLineResult result;
  CommandLine& o = result.options;
  std::vector<const Flag*> given;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& arg = arguments[i];
    const Flag* flag = FindFlag(arg);
    if (flag == nullptr) {
      result.error = "unknown option '" + arg + "' (see --help)";
      return result;
    }
    given.push_back(flag);
    if (flag->kind == Kind::Switch) {
      Assign(o, flag->target, true);
      continue;
    }
    if (flag->kind == Kind::OptionalFolder) {
      // The row's target is the folder, so the switch itself has to be set by hand, whether or not
      // a folder follows.
      o.checkContent = true;
      // `--check-content --minigame` leaves the folder unset, while `--check-content data` takes
      // "data" and steps past it. --content writes the same option, so the later of the two wins.
      if (i + 1 < arguments.size() && arguments[i + 1].rfind("--", 0) != 0) Assign(o, flag->target, arguments[++i]);
      continue;
    }
    if (i + 1 >= arguments.size()) {
      result.error = "option " + arg + " needs a value";
      return result;
    }
    // The next argument is taken as the value whatever it looks like: in `--frames --seed`,
    // "--seed" is read as the count and refused as one.
    if (std::string problem = ReadValue(*flag, arguments[++i], o); !problem.empty()) {
      result.error = std::move(problem);
      return result;
    }
  }
  result.error = CheckModes(given, o);
  return result;
}

std::string CommandLineHelp(const std::string& program) {
  std::string help = "Usage: " + program +
                     " [options]\n"
                     "Without a mode (--screenshot, --headless, --analyze, --check-content, --replay) the game opens "
                     "a window\n(a display is needed). An option in [brackets] goes with the modes named there only.\n";
  constexpr std::size_t kColumn = 24;
  constexpr std::size_t kWidth = 110;
  for (const Flag& flag : Flags()) {
    std::string head = std::string("  ") + flag.name + (flag.value ? std::string(" ") + flag.value : "");
    // Pads the head to the text column, but keeps at least one space after a long one. "
    // --autoplay" has 12 characters and gets 12 spaces; "  --check-content [DIR]" has 23 and gets
    // one.
    head.resize(std::max(head.size() + 1, kColumn), ' ');
    std::string text = flag.help;
    // "(default 30)", "(default: a portrait window ...)"
    if (!flag.byDefault.empty())
      text += (flag.byDefault.find(' ') == std::string::npos ? " (default " : " (default: ") + flag.byDefault + ")";
    // A flag that fits every mode needs no list, and a mode flag's list would only name itself.
    if (flag.modes != kAll && !flag.selectsMode) text += " [" + ModeList(flag.modes, true) + "]";
    // 110 less the 24 of the column leaves 86 characters a line for the text.
    const std::vector<std::string> lines = Wrap(text, kWidth - kColumn);
    // Only the first line carries the flag; the others are indented to the same column.
    for (std::size_t i = 0; i < lines.size(); ++i)
      help += (i == 0 ? head : std::string(kColumn, ' ')) + lines[i] + "\n";
  }
  return help;
}

std::optional<AnalysisMeasures> ParseMeasures(const std::string& text) {
  // Starts with nothing chosen, although a default AnalysisMeasures has everything on, so that
  // "windows,games" leaves inPlay off.
  AnalysisMeasures measures{false, false, false};
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = text.find(',', start);
    // After a trailing comma `start` equals the size, which substr accepts and answers with an
    // empty item. That matches no name, so "games," gives none, as an empty text does.
    const std::string item = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    if (item == "windows") measures.windows = true;
    else if (item == "in-play") measures.inPlay = true;
    else if (item == "games") measures.games = true;
    else return std::nullopt;
    if (comma == std::string::npos) return measures;
    start = comma + 1;
  }
}
