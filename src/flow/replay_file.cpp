/*
 * Turns a recorded run into line-based text and back. EncodeReplay writes the header and then
 * merges the three frame-ordered lists into one stream closed by an "end" line. Decoding goes the
 * other way: ReadReplayFile loads the bytes, DecodeReplay hands them to a fresh Decoder, and its
 * Run splits the text into lines and passes each record to Header or Body. These fill one replay
 * and share the header words seen and the last frame, so a failure stops the reading with a
 * message and no partial replay comes out. A record kind added to the writer needs its match in
 * the reader.
 */
#include "flow/replay_file.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "util/parse_number.h"

namespace {

std::string Number(float value) {
  // Nine digits bring a float back exactly.
  char text[32];
  std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
  return text;
}

// Padded with zeros to 16 digits, as 255 gives 00000000000000ff: the reader refuses a state hash
// of any other length, so one that lost digits is noticed.
std::string Hex(std::uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
  return text;
}

// Line breaks and other control characters become \xNN, so the value stays on its one line: "a",
// line feed, "b" is written as "a\x0ab".
std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    // Where char is signed, bytes from 0x80 up are negative and would pass the test for control
    // characters below; as unsigned they go out unchanged, which keeps UTF-8 text readable.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20 || byte == 0x7f) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02x", byte);
      out += escape;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// These words are the file format: Decoder::Body compares against the same spellings.
const char* KindWord(ReplayEvent::Kind kind) {
  switch (kind) {
    case ReplayEvent::Kind::Press: return "press";
    case ReplayEvent::Kind::Release: return "release";
    case ReplayEvent::Kind::Move: return "move";
    case ReplayEvent::Kind::Button: return "button";
    case ReplayEvent::Kind::Screen: return "screen";
  }
  return "?";
}

std::string EventLine(const ReplayEvent& e) {
  std::string line = std::string(KindWord(e.kind)) + " " + std::to_string(e.frame) + " ";
  // The path comes last and unquoted because the reader takes the whole rest of the line, so it
  // may hold spaces.
  if (e.kind == ReplayEvent::Kind::Button) return line + e.button;
  return line + Number(e.point.x) + " " + Number(e.point.y);
}

// Reads one line's words from left to right.
class Cursor {
 public:
  explicit Cursor(std::string_view text) : _rest(text) {}

  // Splits at exactly one space, so two in a row give an empty word between them. After the last
  // word the rest is empty and further calls return empty words.
  std::string_view Word() {
    const std::size_t end = _rest.find(' ');
    const std::string_view word = _rest.substr(0, end);
    _rest = end == std::string_view::npos ? std::string_view() : _rest.substr(end + 1);
    return word;
  }
  std::string_view Rest() {
    const std::string_view rest = _rest;
    _rest = {};
    return rest;
  }
  bool AtEnd() const { return _rest.empty(); }

 private:
  std::string_view _rest;
};

// Undoes Quoted; false when the text is not one quoted string.
bool Unquote(std::string_view text, std::string& out) {
  if (text.size() < 2 || text.front() != '"' || text.back() != '"') return false;
  out.clear();
  for (std::size_t i = 1; i + 1 < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') return false;
    if (c != '\\') {
      out += c;
      continue;
    }
    // The backslash is the last character before the closing quote, so it has nothing to escape;
    // going on would take the closing quote as part of the text.
    if (i + 2 >= text.size()) return false;
    const char next = text[++i];
    if (next == '"' || next == '\\') {
      // Here i is at the 'x', and both digits must lie before the closing quote. In "\x0a", 6
      // characters with its quotes, the x is at 2 and 2 + 3 < 6 holds.
      out += next;
    } else if (next == 'x' && i + 3 < text.size()) {
      unsigned value = 0;
      if (!ParseNumber(text.substr(i + 1, 2), value, 16)) return false;
      out += static_cast<char>(value);
      // Skips the two digits; the loop's own step then moves past the second one.
      i += 2;
    } else {
      return false;
    }
  }
  return true;
}

// Quotes input for an error message, cut to 40 bytes so that a huge damaged line does not flood
// it.
std::string Shown(std::string_view text) {
  constexpr std::size_t kLongest = 40;
  std::string shown(text.substr(0, kLongest));
  if (text.size() > kLongest) shown += "...";
  return "'" + shown + "'";
}

// Good for one Run: its members are never reset and the finished replay is moved out.
class Decoder {
 public:
  ReplayDecode Run(std::string_view text);

 private:
  // Returns false so that a check can report and give up in one statement. A non-empty _error is
  // also what tells Run, at its end, that the reading failed.
  bool Fail(const std::string& problem) {
    _error = "line " + std::to_string(_line) + ": " + problem;
    return false;
  }
  bool Header(std::string_view kind, Cursor& c);
  bool Body(std::string_view kind, Cursor& c);
  bool Frame(std::string_view kind, Cursor& c, std::uint64_t& frame);
  bool Point(std::string_view kind, Cursor& c, glm::vec2& point);

  ReplayFile _replay;
  std::size_t _line = 0;
  std::string _error;
  // The transparent comparison lets Body look up a string_view without building a string.
  std::set<std::string, std::less<>> _given;
  bool _inBody = false;
  bool _ended = false;
  std::uint64_t _lastFrame = 0;
};

// Each of these must appear exactly once, in any order. "progress" is not among them because it
// may be absent, or repeat with different keys.
constexpr std::string_view kHeaderWords[] = {"program", "content", "seed", "mode", "autoplay"};

bool Decoder::Header(std::string_view kind, Cursor& c) {
  if (kind == "progress") {
    const std::string key(c.Word());
    const std::string_view value = c.Rest();
    if (key.empty() || value.empty()) return Fail("progress wants a key and a value");
    if (_replay.progress.count(key) != 0) return Fail("progress \"" + key + "\" is given twice");
    int number = 0;
    std::string text;
    // The quotes decide the stored type: 3 becomes an int, while "3" stays a string.
    if (ParseNumber(value, number))
      _replay.progress[key] = number;
    else if (Unquote(value, text))
      _replay.progress[key] = text;
    else
      return Fail("progress \"" + key + "\" wants a 32-bit whole number or a quoted string, not " + Shown(value));
    return true;
  }
  if (!_given.insert(std::string(kind)).second) return Fail("'" + std::string(kind) + "' is given twice");
  const std::string_view value = c.Rest();
  if (value.empty()) return Fail(std::string(kind) + " wants a value");
  if (kind == "program") {
    _replay.program = value;
  } else if (kind == "content") {
    _replay.content = value;
  } else if (kind == "seed") {
    if (!ParseNumber(value, _replay.seed)) return Fail("seed wants a whole number, 0 or more, not " + Shown(value));
  } else if (kind == "mode") {
    if (value != "standalone" && value != "minigame")
      return Fail("mode wants standalone or minigame, not " + Shown(value));
    _replay.minigame = value == "minigame";
  } else if (kind == "autoplay") {
    if (value != "yes" && value != "no") return Fail("autoplay wants yes or no, not " + Shown(value));
    _replay.autoplay = value == "yes";
  }
  return true;
}

bool Decoder::Frame(std::string_view kind, Cursor& c, std::uint64_t& frame) {
  const std::string_view word = c.Word();
  if (!ParseNumber(word, frame) || frame == 0)
    return Fail(std::string(kind) + " wants a frame number, 1 or more, not " + Shown(word));
  // One counter serves states, inputs, level lines and the end alike. After "state 30" a "press
  // 30" is fine, but a "press 29" is refused.
  if (frame < _lastFrame)
    return Fail("frame " + std::to_string(frame) + " comes after frame " + std::to_string(_lastFrame) +
                ": frames must not go back");
  _lastFrame = frame;
  return true;
}

bool Decoder::Point(std::string_view kind, Cursor& c, glm::vec2& point) {
  const std::string_view x = c.Word();
  const std::string_view y = c.Word();
  if (!ParseNumber(x, point.x) || !ParseNumber(y, point.y) || !std::isfinite(point.x) || !std::isfinite(point.y) ||
      !c.AtEnd())
    return Fail(std::string(kind) + " wants a frame and two numbers X Y, not " + Shown(std::string(x) + " " + std::string(y)));
  return true;
}

bool Decoder::Body(std::string_view kind, Cursor& c) {
  // The first line that is no header word closes the header, even a misspelt one: "sed 17" right
  // after program and content is reported as a missing 'seed' line.
  if (!_inBody) {
    _inBody = true;
    for (const std::string_view word : kHeaderWords)
      if (_given.count(word) == 0) return Fail("the header has no '" + std::string(word) + "' line");
  }
  std::uint64_t frame = 0;
  if (kind == "state") {
    if (!Frame(kind, c, frame)) return false;
    std::uint64_t hash = 0;
    const std::string_view word = c.Rest();
    if (word.size() != 16 || !ParseNumber(word, hash, 16)) return Fail("state wants 16 hex digits, not " + Shown(word));
    _replay.checks.push_back({frame, hash});
  } else if (kind == "level") {
    if (!Frame(kind, c, frame)) return false;
    const std::string_view text = c.Rest();
    if (text.empty()) return Fail("level wants the level's result line");
    _replay.lines.push_back({frame, std::string(text)});
  } else if (kind == "end") {
    if (!Frame(kind, c, frame)) return false;
    if (!c.AtEnd()) return Fail("end wants only the number of frames played");
    _replay.frames = frame;
    _ended = true;
  } else {
    ReplayEvent e;
    if (kind == "press")
      e.kind = ReplayEvent::Kind::Press;
    else if (kind == "release")
      e.kind = ReplayEvent::Kind::Release;
    else if (kind == "move")
      e.kind = ReplayEvent::Kind::Move;
    else if (kind == "button")
      e.kind = ReplayEvent::Kind::Button;
    else if (kind == "screen")
      e.kind = ReplayEvent::Kind::Screen;
    else
      return Fail("unknown line " + Shown(kind) + (_inBody ? " (the header is over)" : ""));
    if (!Frame(kind, c, e.frame)) return false;
    if (e.kind == ReplayEvent::Kind::Button) {
      e.button = c.Rest();
      if (e.button.empty()) return Fail("button wants the button's object path");
    } else if (!Point(kind, c, e.point)) {
      return false;
    } else if (e.kind == ReplayEvent::Kind::Screen && !(e.point.x >= 1.0f && e.point.y >= 1.0f)) {
      return Fail("screen wants a size of at least 1x1 pixels");
    }
    _replay.events.push_back(std::move(e));
  }
  return true;
}

ReplayDecode Decoder::Run(std::string_view text) {
  ReplayDecode result;
  // Repeated here although ReadReplayFile checks the size too, since DecodeReplay can be given
  // text from elsewhere.
  if (text.size() > kLargestReplayFile) {
    result.error = "larger than " + std::to_string(kLargestReplayFile >> 20) + " MiB: no replay";
    return result;
  }
  std::size_t at = 0;
  bool first = true;
  bool unfinishedLine = false;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) {
      end = text.size();
      // The unended line is still parsed, so a problem inside it is reported before the missing
      // line break.
      unfinishedLine = true;
    }
    std::string_view line = text.substr(at, end - at);
    at = end + 1;
    ++_line;
    // Accepts files saved with CR LF line ends; a CR left on would become part of the last value.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // The format line must be the very first one: this comes before blank lines and comments are
    // skipped.
    if (first) {
      first = false;
      Cursor c(line);
      int format = 0;
      if (c.Word() != "cupmatch" || c.Word() != "replay" || !ParseNumber(c.Rest(), format)) {
        Fail("not a cupmatch replay (it starts " + Shown(line) + ")");
        break;
      }
      // Checked before any record is read, so another format's lines are not judged by this one's
      // rules.
      if (format != kReplayFormat) {
        Fail("replay format " + std::to_string(format) + ", but this program reads format " +
             std::to_string(kReplayFormat));
        break;
      }
      continue;
    }
    // Skipped lines have already been counted, so the numbers in messages match what an editor
    // shows. They are also allowed after "end".
    if (line.empty() || line.front() == '#') continue;
    if (_ended) {
      Fail("more after the 'end' line");
      break;
    }
    Cursor c(line);
    const std::string_view kind = c.Word();
    const bool header = kind == "progress" ||
                        std::find(std::begin(kHeaderWords), std::end(kHeaderWords), kind) != std::end(kHeaderWords);
    if (header && _inBody) {
      Fail("'" + std::string(kind) + "' belongs in the header, before the first frame");
      break;
    }
    if (!(header ? Header(kind, c) : Body(kind, c))) break;
  }
  // From here on each test runs only while there is no error yet, so the first cause found is the
  // one reported. `first` is still set only when the text had no bytes at all.
  if (_error.empty() && first) _error = "empty: no replay";
  if (_error.empty() && !_ended)
    _error = "cut short: it ends after line " + std::to_string(_line) + " without its 'end' line";
  // The writer ends every line: an end line without its break may have lost digits.
  if (_error.empty() && unfinishedLine) _error = "cut short: its last line has no line break";
  if (_error.empty() && !_replay.lines.empty() && _replay.lines.back().frame > _replay.frames)
    _error = "the 'end' frame comes before the last level's";
  if (!_error.empty()) {
    result.error = _error;
    return result;
  }
  result.replay = std::move(_replay);
  return result;
}

}  // namespace

// Only progress strings are escaped. The other texts go out as they are, so they must not contain
// line breaks, and a progress key must not contain a space, where the reader would end it.
std::string EncodeReplay(const ReplayFile& r) {
  std::ostringstream out;
  out << "cupmatch replay " << kReplayFormat << "\n";
  out << "program " << r.program << "\n";
  out << "content " << r.content << "\n";
  out << "seed " << r.seed << "\n";
  out << "mode " << (r.minigame ? "minigame" : "standalone") << "\n";
  out << "autoplay " << (r.autoplay ? "yes" : "no") << "\n";
  for (const auto& [key, value] : r.progress) {
    out << "progress " << key << " ";
    if (const int* number = std::get_if<int>(&value))
      out << *number << "\n";
    else
      out << Quoted(std::get<std::string>(value)) << "\n";
  }
  // In frame order; within a frame the state as the frame found it, then its inputs, then what
  // it printed.
  std::size_t c = 0, e = 0, l = 0;
  // A three-way merge that relies on each list being in frame order already. With a check at 30,
  // inputs at 30 and 31 and a level line at 30, it writes state 30, input 30, level 30, input 31.
  while (c < r.checks.size() || e < r.events.size() || l < r.lines.size()) {
    // The largest value marks a list that has run out, so the others go first; real frames must
    // stay below it, or a finished list would be indexed.
    const std::uint64_t nextCheck = c < r.checks.size() ? r.checks[c].frame : UINT64_MAX;
    const std::uint64_t nextEvent = e < r.events.size() ? r.events[e].frame : UINT64_MAX;
    const std::uint64_t nextLine = l < r.lines.size() ? r.lines[l].frame : UINT64_MAX;
    // On equal frames the <= lets the state win over both others, and the one below lets inputs
    // win over level lines.
    if (nextCheck <= nextEvent && nextCheck <= nextLine) {
      out << "state " << r.checks[c].frame << " " << Hex(r.checks[c].hash) << "\n";
      ++c;
    } else if (nextEvent <= nextLine) {
      out << EventLine(r.events[e++]) << "\n";
    } else {
      out << "level " << r.lines[l].frame << " " << r.lines[l].text << "\n";
      ++l;
    }
  }
  out << "end " << r.frames << "\n";
  return out.str();
}

ReplayDecode DecodeReplay(std::string_view text) { return Decoder().Run(text); }

ReplayDecode ReadReplayFile(const std::filesystem::path& file) {
  ReplayDecode result;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) {
    result.error = file.string() + ": " + (std::filesystem::exists(file, ec) ? "not a file" : "no such file");
    return result;
  }
  const auto size = std::filesystem::file_size(file, ec);
  // Refuses an oversized file before loading it. If the size cannot be had, the reading goes on
  // and Decoder::Run applies the same limit.
  if (!ec && size > kLargestReplayFile) {
    result.error = file.string() + ": larger than " + std::to_string(kLargestReplayFile >> 20) + " MiB: no replay";
    return result;
  }
  std::ifstream in(file, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  // Copying through the buffer leaves the flags of `in` alone, so what shows here is a failed
  // open. An empty file sets the failure on `bytes` instead and is reported by DecodeReplay as
  // empty.
  if (!in.good() && !in.eof()) {
    result.error = file.string() + ": cannot be read";
    return result;
  }
  result = DecodeReplay(bytes.str());
  if (!result.error.empty()) result.error = file.string() + ": " + result.error;
  return result;
}
