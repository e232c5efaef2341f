/*
 * Turns the program's arguments into a CommandLine or the first error found, and holds the help
 * text. One pass from left to right handles each option by itself, drawing values from the
 * following argument through `value` or `path`. Combinations are judged only after that pass, so
 * the order of the options does not matter to them. An error leaves the options partly filled, so
 * a caller has to look at `error` before using them.
 */
#include "flow/command_line.h"

#include <cmath>

#include "util/parse_number.h"

CommandLineResult ParseCommandLine(const std::vector<std::string>& arguments) {
  CommandLineResult result;
  CommandLine& o = result.options;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& arg = arguments[i];
    // Moves `i` onto the value, so the loop's own step then goes past it. The next argument is
    // taken whatever it looks like: in "--seed --headless" the text "--headless" becomes the
    // seed's value and fails to parse as a number. On false the error is already set and the
    // caller only has to return.
    auto value = [&](std::string& out) {
      if (i + 1 >= arguments.size()) {
        result.error = "option " + arg + " needs a value";
        return false;
      }
      out = arguments[++i];
      return true;
    };
    // Adds to `value` that the text may not be empty, as with a quoted shell variable that is
    // unset. `out` is written only on success, so a path taken here is never an empty string.
    auto path = [&](std::optional<std::string>& out, const char* what) {
      std::string text;
      if (!value(text)) return false;
      if (text.empty()) {
        result.error = arg + " wants " + what;
        return false;
      }
      out = text;
      return true;
    };
    std::string text;
    if (arg == "--help" || arg == "-h") {
      o.help = true;
    } else if (arg == "--version") {
      o.version = true;
    } else if (arg == "--headless") {
      o.headless = true;
    } else if (arg == "--autoplay") {
      o.autoplay = true;
    } else if (arg == "--minigame") {
      o.minigame = true;
    } else if (arg == "--check-content") {
      o.checkContent = true;
      // The folder is optional: the next argument is it unless it is another option.
      if (i + 1 < arguments.size() && arguments[i + 1].rfind("--", 0) != 0) o.contentDir = arguments[++i];
    } else if (arg == "--analyze") {
      o.analyze = true;
    } else if (arg == "--json") {
      o.json = true;
    } else if (arg == "--no-taps") {
      o.noTaps = true;
    } else if (arg == "--tap-jitter") {
      float ms = 0.0f;
      if (!value(text)) return result;
      // The range is written as a negated "inside" test because NaN fails every comparison: this
      // form refuses it, whereas `ms < 0 || ms > 1000` would let it through.
      if (!ParseNumber(text, ms) || !(ms >= 0.0f && ms <= 1000.0f)) {
        result.error = "--tap-jitter wants milliseconds from 0 to 1000, not '" + text + "'";
        return result;
      }
      // Being optional, the field tells a given 0, the perfect player, from an option that was
      // left out.
      o.tapJitterMs = ms;
    } else if (arg == "--seeds") {
      int seeds = 0;
      if (!value(text)) return result;
      if (!ParseNumber(text, seeds) || seeds < 1) {
        result.error = "--seeds wants a whole number of seeds, 1 or more, not '" + text + "'";
        return result;
      }
      o.seeds = seeds;
    } else if (arg == "--levels") {
      int levels = 0;
      if (!value(text)) return result;
      if (!ParseNumber(text, levels) || levels < 1) {
        result.error = "--levels wants a whole number of levels, 1 or more, not '" + text + "'";
        return result;
      }
      o.levels = levels;
    } else if (arg == "--max-seconds") {
      double seconds = 0.0;
      if (!value(text)) return result;
      // Negated for NaN as above. Both ends are excluded; 0 has to be, because HeadlessRunOptions
      // reads a limit of 0 as no limit.
      if (!ParseNumber(text, seconds) || !(seconds > 0.0 && seconds < 1e9)) {
        result.error = "--max-seconds wants game seconds above 0, not '" + text + "'";
        return result;
      }
      o.maxSeconds = seconds;
    } else if (arg == "--seed") {
      // Unsigned and 64 bits wide. A seed of 0 is a real seed, distinct from giving none.
      std::uint64_t seed = 0;
      if (!value(text)) return result;
      if (!ParseNumber(text, seed)) {
        result.error = "--seed wants a whole number, 0 or more, not '" + text + "'";
        return result;
      }
      o.seed = seed;
    } else if (arg == "--save-dir") {
      if (!path(o.saveDir, "a folder")) return result;
    } else if (arg == "--analytics") {
      if (!path(o.analyticsFile, "a file")) return result;
    } else if (arg == "--content") {
      if (!path(o.contentDir, "a folder")) return result;
    } else if (arg == "--window") {
      if (!value(text)) return result;
      const std::size_t x = text.find('x');
      int width = 0;
      int height = 0;
      // The test for a missing 'x' has to come first: npos + 1 wraps to 0, so the height would
      // otherwise be parsed from the whole text. For "540x960" the 'x' is at 3, which leaves "540"
      // and "960".
      if (x == std::string::npos || !ParseNumber(text.substr(0, x), width) || !ParseNumber(text.substr(x + 1), height) ||
          width < 64 || height < 64 || width > 16384 || height > 16384) {
        result.error = "--window wants a size WIDTHxHEIGHT in pixels, each 64 to 16384, such as 540x960, not '" + text + "'";
        return result;
      }
      // Both are set together, so the checks further down need to look only at the width.
      o.windowWidth = width;
      o.windowHeight = height;
    } else if (arg == "--fullscreen") {
      o.fullscreen = true;
    } else if (arg == "--screenshot") {
      if (!path(o.screenshot, "a PNG file")) return result;
    } else if (arg == "--frames") {
      int frames = 0;
      if (!value(text)) return result;
      if (!ParseNumber(text, frames) || frames < 1) {
        result.error = "--frames wants a whole number of frames, 1 or more, not '" + text + "'";
        return result;
      }
      o.frames = frames;
    } else if (arg == "--frame-stats") {
      o.frameStats = true;
    } else if (arg == "--record") {
      if (!path(o.record, "a file")) return result;
    } else if (arg == "--replay") {
      if (!path(o.replay, "a replay file")) return result;
    } else if (arg == "--force") {
      o.force = true;
    } else {
      result.error = "unknown option '" + arg + "' (see --help)";
      return result;
    }
  }
  // The first matching branch gives the one error reported, so the order decides which message a
  // user sees when several apply. An optional in these tests asks whether the option was given,
  // not what it holds: "--seed 0" and "--tap-jitter 0" count as given.
  if (o.maxSeconds && !o.headless) {
    result.error = "--max-seconds limits a --headless run; give --headless too";
  } else if (o.headless && (o.windowWidth || o.fullscreen || o.screenshot || o.frameStats)) {
    result.error = "--headless has no window: --window, --fullscreen, --screenshot and --frame-stats need one";
  } else if (o.frames && !o.screenshot) {
    // This branch and the next tie the two options together: past them, either both are given or
    // neither is.
    result.error = "--frames is the length of a --screenshot run; give --screenshot FILE too";
  } else if (o.screenshot && !o.frames) {
    result.error = "--screenshot needs --frames N: how many frames to play before the picture";
  } else if (o.replay && (o.seed || o.autoplay || o.levels || o.minigame || o.noTaps || o.tapJitterMs || o.saveDir ||
                          o.record || o.checkContent || o.analyze)) {
    result.error = "--replay plays the file's own seed, progress and inputs headless: --seed, --autoplay, --levels, "
                   "--minigame, --no-taps, --tap-jitter, --save-dir, --record, --check-content and --analyze do not go with it";
  } else if (o.replay && (o.windowWidth || o.fullscreen || o.screenshot || o.frameStats)) {
    result.error = "--replay plays headless: --window, --fullscreen, --screenshot and --frame-stats need a window";
  } else if (o.force && !o.replay) {
    result.error = "--force is for --replay FILE: it plays a replay made with other content or another version";
  } else if (o.record && (o.checkContent || o.analyze)) {
    result.error = "--record writes a replay of a run; --check-content and --analyze play none";
  }
  return result;
}

// The program name goes into the usage line only. The defaults are plain text here and have to be
// changed along with the code: the jitter of 40 and the 3600 game seconds repeat `tapJitterMs` and
// `kOpenRunSeconds` in headless_game.h. A new option needs its line here as well as its branch in
// the parser.
std::string CommandLineHelp(const std::string& program) {
  return "Usage: " + program + " [options]\n"
         "Without --headless the game opens a window (a display is needed).\n"
         "  --window WxH          the window's size in pixels (default: a portrait window fitted to the display)\n"
         "  --fullscreen          fill the display\n"
         "  --screenshot FILE     play --frames N frames at the fixed step, write the last one as a PNG, exit\n"
         "  --frames N            the frames a --screenshot run plays (game time: the same seed, the same picture)\n"
         "  --frame-stats         print the frame time (median, 99th percentile, maximum) of update and draw at exit\n"
         "  --headless            run without a window on the stepped clock, as fast as possible\n"
         "  --autoplay            a bot plays: it taps at balls and presses the game-over button\n"
         "  --levels N            stop once the N-th level's game-over panel has been left\n"
         "  --max-seconds S       stop a headless run after S game seconds, with status 1 (without --levels,\n"
         "                        a run stops after 3600 game seconds)\n"
         "  --seed S              fix every random draw, so that a run can be replayed\n"
         "  --tap-jitter MS       the bot's spread of tap moments (default 40; 0 is a perfect player)\n"
         "  --no-taps             the bot never taps (it still presses the panels' buttons)\n"
         "  --minigame            run the minigame mode instead of the levels\n"
         "  --content DIR         the content folder (default: the one installed beside the program)\n"
         "  --check-content [DIR] check the content for the run the other options ask for (--minigame)\n"
         "                        and exit (status 2 when it has problems)\n"
         "  --analyze             measure every level (tap windows, idle loss, the bot over seeds)\n"
         "  --seeds N             seeds the analysis plays each level with (default 30)\n"
         "  --json                the analysis as JSON\n"
         "  --record FILE         write a replay of this run (the window keeps its last runs in\n"
         "                        $XDG_STATE_HOME/cupmatch/replays anyway)\n"
         "  --replay FILE         play a replay headless and check every level's result against it\n"
         "                        (status 1 at the first level that differs)\n"
         "  --force               play a replay made with other content or another version\n"
         "  --save-dir DIR        folder of the saved progress (default $XDG_DATA_HOME/cupmatch)\n"
         "  --analytics FILE      event log (default $XDG_STATE_HOME/cupmatch/analytics.jsonl)\n"
         "  --version             print the version\n"
         "  --help                print this help\n";
}
