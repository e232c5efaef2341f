#include "flow/command_line.h"

#include <charconv>

namespace {

template <class T>
bool ParseNumber(const std::string& text, T& out) {
  if (text.empty()) return false;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, out);
  return ec == std::errc() && ptr == end;
}

}  // namespace

CommandLineResult ParseCommandLine(const std::vector<std::string>& arguments) {
  CommandLineResult result;
  CommandLine& o = result.options;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& arg = arguments[i];
    auto value = [&](std::string& out) {
      if (i + 1 >= arguments.size()) {
        result.error = "option " + arg + " needs a value";
        return false;
      }
      out = arguments[++i];
      return true;
    };
    std::string text;
    if (arg == "--help" || arg == "-h") {
      o.help = true;
    } else if (arg == "--version") {
      o.version = true;
    } else if (arg == "--headless") {
      o.headless = true;
    } else if (arg == "--frames") {
      if (!value(text)) return result;
      if (!ParseNumber(text, o.frames) || o.frames < 0) {
        result.error = "--frames wants a whole number of frames, 0 or more, not '" + text + "'";
        return result;
      }
    } else if (arg == "--seed") {
      std::uint64_t seed = 0;
      if (!value(text)) return result;
      if (!ParseNumber(text, seed)) {
        result.error = "--seed wants a whole number, 0 or more, not '" + text + "'";
        return result;
      }
      o.seed = seed;
    } else if (arg == "--save-dir") {
      if (!value(text)) return result;
      if (text.empty()) {
        result.error = "--save-dir wants a folder";
        return result;
      }
      o.saveDir = text;
    } else if (arg == "--analytics") {
      if (!value(text)) return result;
      if (text.empty()) {
        result.error = "--analytics wants a file";
        return result;
      }
      o.analyticsFile = text;
    } else {
      result.error = "unknown option '" + arg + "' (see --help)";
      return result;
    }
  }
  return result;
}

std::string CommandLineHelp(const std::string& program) {
  return "Usage: " + program + " [options]\n"
         "  --headless        run without a window on the stepped clock\n"
         "  --frames N        frames to run (default 600, ten seconds at 60 Hz)\n"
         "  --seed S          fix every random draw, so that a run can be replayed\n"
         "  --save-dir DIR    folder of the saved progress (default $XDG_DATA_HOME/cupmatch)\n"
         "  --analytics FILE  event log (default $XDG_STATE_HOME/cupmatch/analytics.jsonl)\n"
         "  --version         print the version\n"
         "  --help            print this help\n";
}
