/*
 * Turns a recorded run into lines of text and back, and reads and writes that text as a file.
 * Encoding writes the format line, the header, the records of the run merged by frame, and an end
 * line. Decoding walks the lines through a Decoder that moves from header to body to ended and
 * never back; the first problem stops it and is returned in place of a replay. Each escaping
 * helper has a counterpart that undoes it, so the two must change together, and the format number
 * decides which rules a text is read by.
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

#include "platform/io/atomic_file.h"
#include "platform/io/file_helpers.h"
#include "util/parse_number.h"

namespace {

std::string Number(float value) {
  // Nine digits bring a float back exactly.
  char text[32];
  std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
  return text;
}

// Padded with zeros because the reader refuses a hash that is not 16 digits long: 255 becomes
// 00000000000000ff.
std::string Hex(std::uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
  return text;
}

// Writes a control byte as \xHH; `extra` is written so too (a key's space).
void EscapeInto(std::string& out, char c, char extra = '\0') {
  // Where char is signed, a byte from 0x80 up would be negative and pass the `< 0x20` test. The
  // cast prevents that, so the bytes of UTF-8 letters go through unchanged.
  const auto byte = static_cast<unsigned char>(c);
  if (byte < 0x20 || byte == 0x7f || (extra != '\0' && c == extra)) {
    char escape[8];
    std::snprintf(escape, sizeof escape, "\\x%02x", byte);
    out += escape;
  } else {
    out += c;
  }
}

// Doubling the backslash keeps a text that already contains \x20 apart from an escaped space. With
// a space as `extra`, the key `a b` becomes `a\x20b`, which Cursor::Word reads as one word.
std::string Escaped(std::string_view text, char extra = '\0') {
  std::string out;
  for (const char c : text) {
    if (c == '\\')
      out += "\\\\";
    else
      EscapeInto(out, c, extra);
  }
  return out;
}

// A line break in the value turns into \x0a, so the value cannot spill onto a second line of the
// file.
std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else {
      EscapeInto(out, c);
    }
  }
  return out + "\"";
}

const char* KindWord(ReplayEvent::Kind kind) {
  switch (kind) {
    case ReplayEvent::Kind::Press: return "press";
    case ReplayEvent::Kind::Release: return "release";
    case ReplayEvent::Kind::Move: return "move";
    case ReplayEvent::Kind::Screen: return "screen";
    case ReplayEvent::Kind::Cancel: return "cancel";
  }
  return "?";
}

// The point is written for each kind, cancel included, because the reader wants X and Y on all
// event lines.
std::string EventLine(const ReplayEvent& e) {
  return std::string(KindWord(e.kind)) + " " + std::to_string(e.frame) + " " + Number(e.point.x) + " " +
         Number(e.point.y);
}

// Reads one line's words from left to right.
class Cursor {
 public:
  explicit Cursor(std::string_view text) : _rest(text) {}

  // Cuts at exactly one space, so two in a row give an empty word, which number parsing can then
  // refuse. From `press 12 3.5 7` it gives press, 12, 3.5 and 7, and after that empty words.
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
    // Quoted puts a backslash before each inner quote mark, so a bare one means the string ended
    // early.
    if (c == '"') return false;
    if (c != '\\') {
      out += c;
      continue;
    }
    // The last index is the closing quote, so a backslash just before it has nothing to escape. In
    // `"a\"` the size is 4 and the backslash sits at 2, and 2 + 2 >= 4 refuses it.
    if (i + 2 >= text.size()) return false;
    const char next = text[++i];
    if (next == '"' || next == '\\') {
      out += next;
    } else if (next == 'x' && i + 3 < text.size()) {
      // Here `i` is on the x, the digits are at i + 1 and i + 2, and the closing quote must still
      // follow them.
      unsigned value = 0;
      if (!ParseNumber(text.substr(i + 1, 2), value, 16)) return false;
      out += static_cast<char>(value);
      i += 2;
    } else {
      return false;
    }
  }
  return true;
}

// Undoes Escaped; false on a backslash that starts no escape.
bool Unescape(std::string_view text, std::string& out) {
  out.clear();
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out += text[i];
    } else if (i + 1 < text.size() && text[i + 1] == '\\') {
      out += '\\';
      ++i;
    } else if (unsigned value = 0; i + 3 < text.size() && text[i + 1] == 'x' &&
                                   ParseNumber(text.substr(i + 2, 2), value, 16) && value <= 0xff) {
      // No closing quote follows here, unlike in Unquote, so the second digit may be the last
      // byte: in `a\x20`, of size 5, the backslash is at 1 and that digit at 4.
      out += static_cast<char>(value);
      i += 3;
    } else {
      return false;
    }
  }
  return true;
}

// A text of a damaged line as it is, but for its control bytes, which show as what they are.
std::string Visible(std::string_view text) {
  std::string shown;
  for (const char c : text) EscapeInto(shown, c);
  return shown;
}

// Cuts to 40 bytes before the control bytes are escaped, so a long damaged line does not flood the
// message, though escapes can make the shown text longer than 40.
std::string Shown(std::string_view text) {
  constexpr std::size_t kLongest = 40;
  std::string shown = Visible(text.substr(0, kLongest));
  if (text.size() > kLongest) shown += "...";
  return "'" + shown + "'";
}

// Holds the state of one pass over one text, which is why DecodeReplay makes a new one for each
// call. The format stays 0 until the first line is read, so rules for format 2 and up do not yet
// apply to that line.
class Decoder {
 public:
  ReplayDecode Run(std::string_view text);

 private:
  // Returns false so that a caller can record the problem and leave in one statement. A non-empty
  // _error also ends the loop in Run.
  bool Fail(const std::string& problem) {
    _error = "line " + std::to_string(_line) + ": " + problem;
    return false;
  }
  bool First(std::string_view line);
  bool Header(std::string_view kind, Cursor& c);
  bool Body(std::string_view kind, Cursor& c);
  bool Frame(std::string_view kind, Cursor& c, std::uint64_t& frame);
  bool Point(std::string_view kind, Cursor& c, glm::vec2& point);
  // A text as written: escaped from format 2 on, as it was before.
  bool Text(std::string_view what, std::string_view written, std::string& out);

  ReplayFile _replay;
  int _format = 0;
  std::size_t _line = 0;
  std::string _error;
  // Header words seen so far, used both to refuse a repeat and to find a missing one. The
  // transparent comparison allows a lookup by string_view without building a string.
  std::set<std::string, std::less<>> _given;
  bool _inBody = false;
  bool _ended = false;
  // Frame of the last accepted body line. It starts at 0, below the lowest frame a line may name.
  std::uint64_t _lastFrame = 0;
};

// Each of these must be given exactly once. Progress lines are left out because there may be none
// or many.
constexpr std::string_view kHeaderWords[] = {"program", "content", "seed", "mode", "autoplay"};
constexpr std::string_view kMagic = "cupmatch replay ";

bool Decoder::First(std::string_view line) {
  Cursor c(line);
  // The tests run left to right and each Word call consumes a word, so their order is the order of
  // the line. Rest makes the number take all that remains, so trailing words are refused.
  if (c.Word() != "cupmatch" || c.Word() != "replay" || !ParseNumber(c.Rest(), _format))
    return Fail("not a cupmatch replay (it starts " + Shown(line) + ")");
  if (_format < kOldestReplayFormat || _format > kReplayFormat)
    return Fail("replay format " + std::to_string(_format) + ", but this program reads formats " +
                std::to_string(kOldestReplayFormat) + " to " + std::to_string(kReplayFormat));
  return true;
}

bool Decoder::Text(std::string_view what, std::string_view written, std::string& out) {
  // Before format 2 a backslash in a text stands for itself, so unescaping would change it or
  // refuse it.
  if (_format < 2) {
    out = written;
    return true;
  }
  if (!Unescape(written, out))
    return Fail(std::string(what) + " has a backslash that starts no escape (\\\\ or \\xHH): " + Shown(written));
  return true;
}

bool Decoder::Header(std::string_view kind, Cursor& c) {
  if (kind == "progress") {
    const std::string_view written = c.Word();
    const std::string_view value = c.Rest();
    // An empty string value still arrives as two quote marks, so nothing after the key means the
    // value is absent.
    if (written.empty() || value.empty()) return Fail("progress wants a key and a value");
    std::string key;
    if (!Text("the progress key", written, key)) return false;
    const std::string named = "progress \"" + Visible(written) + "\"";
    // The unescaped key is compared, so two spellings of one key count as a repeat.
    if (_replay.progress.count(key) != 0) return Fail(named + " is given twice");
    int number = 0;
    std::string text;
    // The number is tried first, and the quote marks keep the types apart: `12` becomes an int,
    // while `"12"` stays a string.
    if (ParseNumber(value, number))
      _replay.progress[key] = number;
    else if (Unquote(value, text))
      _replay.progress[key] = text;
    else
      return Fail(named + " wants a 32-bit whole number or a quoted string, not " + Shown(value));
    return true;
  }
  if (!_given.insert(std::string(kind)).second) return Fail("'" + std::string(kind) + "' is given twice");
  const std::string_view value = c.Rest();
  if (value.empty()) return Fail(std::string(kind) + " wants a value");
  if (kind == "program") {
    return Text("program", value, _replay.program);
  } else if (kind == "content") {
    return Text("content", value, _replay.content);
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
  // An equal frame is allowed, since one frame can hold a state, several inputs and a level line.
  if (frame < _lastFrame)
    return Fail("frame " + std::to_string(frame) + " comes after frame " + std::to_string(_lastFrame) +
                ": frames must not go back");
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
  // The first body line closes the header, so the required words are checked once, here. From then
  // on Run refuses header lines.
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
    // The length is checked as well as the digits, so a hash that lost some of them is not taken
    // for a smaller number.
    if (word.size() != 16 || !ParseNumber(word, hash, 16)) return Fail("state wants 16 hex digits, not " + Shown(word));
    _replay.checks.push_back({frame, hash});
  } else if (kind == "level") {
    if (!Frame(kind, c, frame)) return false;
    const std::string_view written = c.Rest();
    if (written.empty()) return Fail("level wants the level's result line");
    std::string text;
    if (!Text("the level line", written, text)) return false;
    _replay.lines.push_back({frame, std::move(text)});
  } else if (kind == "end") {
    if (!Frame(kind, c, frame)) return false;
    if (!c.AtEnd()) return Fail("end wants only the number of frames played");
    // Every run keeps a state hash to its end: an end far past the last record is no run, and
    // would only play on with nothing to check.
    if (frame > _lastFrame + kReplayEndMargin)
      return Fail("the end at frame " + std::to_string(frame) + " is far past the last record, at frame " +
                  std::to_string(_lastFrame) + " (a run records its state every " + std::to_string(kStateCheckFrames) +
                  " frames to its end)");
    _replay.frames = frame;
    _ended = true;
  } else if (kind == "button" && _format < 2) {
    return Fail("a button line, which format " + std::to_string(_format) +
                " wrote for a button press off the pointer; buttons are tapped now, and such a replay is no longer "
                "supported: record the run again");
  } else {
    // The kind is settled before the numbers are read, so an unknown word is reported as such and
    // not as a bad frame. Cancel is known only from format 2 on.
    ReplayEvent e;
    if (kind == "press")
      e.kind = ReplayEvent::Kind::Press;
    else if (kind == "release")
      e.kind = ReplayEvent::Kind::Release;
    else if (kind == "move")
      e.kind = ReplayEvent::Kind::Move;
    else if (kind == "screen")
      e.kind = ReplayEvent::Kind::Screen;
    else if (kind == "cancel" && _format >= 2)
      e.kind = ReplayEvent::Kind::Cancel;
    else
      return Fail("unknown line " + Shown(kind) + (_inBody ? " (the header is over)" : ""));
    if (!Frame(kind, c, e.frame)) return false;
    frame = e.frame;
    if (!Point(kind, c, e.point)) return false;
    if (e.kind == ReplayEvent::Kind::Screen && !(e.point.x >= 1.0f && e.point.y >= 1.0f))
      return Fail("screen wants a size of at least 1x1 pixels");
    _replay.events.push_back(e);
  }
  // Moved on only after the whole line was accepted; the next line's frame is measured against it.
  _lastFrame = frame;
  return true;
}

ReplayDecode Decoder::Run(std::string_view text) {
  ReplayDecode result;
  if (text.size() > kLargestReplayFile) {
    result.error = "larger than " + std::to_string(kLargestReplayFile >> 20) + " MiB: no replay";
    return result;
  }
  std::size_t at = 0;
  while (at < text.size() && _error.empty()) {
    std::size_t end = text.find('\n', at);
    std::string_view line = text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
    at = end == std::string_view::npos ? text.size() : end + 1;
    ++_line;
    // The writer ends every line: one without its break was cut, whatever its words now say.
    if (end == std::string_view::npos) {
      // Tells a cut replay from some other file. An unfinished first line `cupmatch rep` is a
      // beginning of the magic words and is reported as cut short, while `hello` goes to First,
      // which says it is no replay.
      if (_line == 1 && !kMagic.starts_with(line) && !line.starts_with(kMagic)) {
        First(line);
      } else {
        _error = "cut short in line " + std::to_string(_line) + ": the file ends inside it, before its line break";
      }
      break;
    }
    // Must come before the search for control bytes, which would otherwise refuse a file whose
    // lines end in a carriage return and a line feed.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // The writer escapes every control byte: a raw one is damage, and would show as something else.
    if (_format >= 2) {
      const auto raw = std::find_if(line.begin(), line.end(), [](char ch) {
        return static_cast<unsigned char>(ch) < 0x20 || ch == 0x7f;
      });
      if (raw != line.end()) {
        char code[8];
        std::snprintf(code, sizeof code, "0x%02x", static_cast<unsigned char>(*raw));
        Fail(std::string("a control byte (") + code + ") as it is, which the file writes as \\x" + (code + 2));
        break;
      }
    }
    if (_line == 1) {
      if (!First(line)) break;
      // The first line has to be the format line: no comment or blank line may stand before it.
      continue;
    }
    // Skipped before the check for the end, so blank lines and # comments may follow the `end`
    // line.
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
    // Whichever of the two fails has set _error through Fail, so leaving the loop is enough.
    if (!(header ? Header(kind, c) : Body(kind, c))) break;
  }
  if (_error.empty() && _line == 0) _error = "empty: no replay";
  // Catches a text cut exactly at a line break, where each line is whole but the last ones are
  // gone.
  if (_error.empty() && !_ended)
    _error = "cut short: it ends after line " + std::to_string(_line) + " without its 'end' line";
  if (!_error.empty()) {
    result.error = _error;
    return result;
  }
  result.replay = std::move(_replay);
  return result;
}

}  // namespace

// Scales each axis by itself, so a recorded point does not depend on the window's size: 400,300 on
// an 800x600 screen becomes the middle of the reference screen. The lower bound of 1 prevents a
// division by zero for a screen without size.
glm::vec2 ToReferencePixels(const glm::vec2& point, const glm::vec2& screen) {
  return point * kReferenceScreen / glm::max(screen, glm::vec2(1.0f));
}

// Uses the same lower bound as ToReferencePixels, so going there and back gives the point again,
// but for float rounding.
glm::vec2 FromReferencePixels(const glm::vec2& point, const glm::vec2& screen) {
  return point * glm::max(screen, glm::vec2(1.0f)) / kReferenceScreen;
}

std::string EscapeReplayText(std::string_view text) { return Escaped(text); }

std::string EncodeReplay(const ReplayFile& r) {
  std::ostringstream out;
  out << "cupmatch replay " << kReplayFormat << "\n";
  out << "program " << Escaped(r.program) << "\n";
  out << "content " << Escaped(r.content) << "\n";
  out << "seed " << r.seed << "\n";
  out << "mode " << (r.minigame ? "minigame" : "standalone") << "\n";
  out << "autoplay " << (r.autoplay ? "yes" : "no") << "\n";
  for (const auto& [key, value] : r.progress) {
    out << "progress " << Escaped(key, ' ') << " ";
    if (const int* number = std::get_if<int>(&value))
      out << *number << "\n";
    else
      out << Quoted(std::get<std::string>(value)) << "\n";
  }
  // In frame order; within a frame the state as the frame found it, then its inputs, then what
  // it printed.
  std::size_t c = 0, e = 0, l = 0;
  // A three-way merge in which a used-up list counts as UINT64_MAX. With events at 59 and 60, a
  // check at 60 and a line at 60 it writes event 59, state 60, event 60, level 60. Nothing is
  // sorted here: each list must already be in frame order, or the reader will refuse the file for
  // going back.
  while (c < r.checks.size() || e < r.events.size() || l < r.lines.size()) {
    const std::uint64_t nextCheck = c < r.checks.size() ? r.checks[c].frame : UINT64_MAX;
    const std::uint64_t nextEvent = e < r.events.size() ? r.events[e].frame : UINT64_MAX;
    const std::uint64_t nextLine = l < r.lines.size() ? r.lines[l].frame : UINT64_MAX;
    if (nextCheck <= nextEvent && nextCheck <= nextLine) {
      out << "state " << r.checks[c].frame << " " << Hex(r.checks[c].hash) << "\n";
      ++c;
    } else if (nextEvent <= nextLine) {
      out << EventLine(r.events[e++]) << "\n";
    } else {
      out << "level " << r.lines[l].frame << " " << Escaped(r.lines[l].text) << "\n";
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
  // Checked before reading, so an oversized file is not loaded. If the size cannot be had, the
  // read goes on and the decoder applies the same limit to the text.
  if (!ec && size > kLargestReplayFile) {
    result.error = file.string() + ": larger than " + std::to_string(kLargestReplayFile >> 20) + " MiB: no replay";
    return result;
  }
  std::ifstream in(file, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  // A file that could not be opened is caught here. An empty one sets the failure on `bytes` and
  // not on `in`, so it goes on to the decoder, which reports it as empty.
  if (!in.good() && !in.eof()) {
    result.error = file.string() + ": cannot be read";
    return result;
  }
  result = DecodeReplay(bytes.str());
  if (!result.error.empty()) result.error = file.string() + ": " + result.error;
  return result;
}

std::string WriteReplay(const std::filesystem::path& file, const ReplayFile& replay) {
  // A bare file name has no parent path, so the current folder stands in.
  const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
  if (std::string problem = engine::EnsureFolder(folder); !problem.empty()) return problem;
  // The prefix carries the replay's own file name, so the removal is aimed at its leftovers and
  // not at those of other replays in the folder. It has to run before the write, which uses the
  // same prefix.
  const std::string prefix = file.filename().string() + ".tmp.";
  engine::RemoveTemporaries(folder, prefix);
  return engine::WriteFileAtomically(file, EncodeReplay(replay), prefix, engine::FileCalls::System());
}
