#include "content/diagnostics.h"

#include <algorithm>

namespace content {

std::string Child(const std::string& base, std::string_view key) {
  std::string out = base + "/";
  for (char c : key) {
    if (c == '~')
      out += "~0";
    else if (c == '/')
      out += "~1";
    else
      out += c;
  }
  return out;
}

std::string Child(const std::string& base, std::size_t index) { return base + "/" + std::to_string(index); }

std::string ShownPath(const std::string& pointer) { return pointer.empty() ? "/" : pointer; }

bool IsWithin(const std::string& pointer, const std::string& base) {
  return pointer.compare(0, base.size(), base) == 0 && (pointer.size() == base.size() || pointer[base.size()] == '/');
}

void Diagnostics::Add(std::string_view file, const std::string& pointer, std::string_view message,
                      std::optional<std::size_t> line) {
  std::string text = std::string(file) + ": " + ShownPath(pointer);
  if (line) text += " (line " + std::to_string(*line) + ")";
  text += ": ";
  text += message;
  if (_seen.insert(text).second) _lines.push_back(std::move(text));
}

Reporter Reporter::Relocated(std::vector<Relocation> moves) const {
  Reporter moved = *this;
  if (!moves.empty()) moved._moves = std::make_shared<const std::vector<Relocation>>(std::move(moves));
  return moved;
}

void Reporter::Error(const std::string& pointer, std::string_view message) const {
  if (_moves)
    for (const Relocation& move : *_moves)
      if (IsWithin(pointer, move.pointer)) {
        _diagnostics->Add(move.file, move.at + pointer.substr(move.pointer.size()), message);
        return;
      }
  _diagnostics->Add(_file, pointer, message);
}

bool Reporter::TypeError(const std::string& pointer, const Json& value, std::string_view expected) const {
  Error(pointer, "expected " + std::string(expected) + ", got " + (value.is_number_integer() ? std::string("an integer")
                                                                  : value.is_number()        ? std::string("a number")
                                                                  : value.is_null()          ? std::string("null")
                                                                  : value.is_boolean()       ? std::string("a boolean")
                                                                  : value.is_string()        ? "the string " + value.dump()
                                                                  : value.is_array()         ? std::string("an array")
                                                                                             : std::string("an object")));
  return false;
}

namespace {

// The parser's own text after its "parse error at line L, column C: " preamble.
std::string ParserMessage(const std::string& what) {
  const std::size_t at = what.find("parse error");
  if (at == std::string::npos) {
    // "[json.exception.kind.N] text"
    const std::size_t close = what.find("] ");
    return what.rfind("[json.exception.", 0) == 0 && close != std::string::npos ? what.substr(close + 2) : what;
  }
  const std::size_t colon = what.find(": ", at);
  return colon == std::string::npos ? what : what.substr(colon + 2);
}

// The line of a document that holds its byte `byte` (counted from 1, as the parser does).
std::size_t LineOf(const std::string& text, std::size_t byte) {
  const std::size_t end = std::min<std::size_t>(byte == 0 ? 0 : byte - 1, text.size());
  return 1 + static_cast<std::size_t>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(end), '\n'));
}

// The parser nests as deep as the text does, but whatever copies or walks the values afterwards
// recurses; no content comes near this.
constexpr std::size_t kDeepestValue = 512;

// The byte at which the text's lists and objects first nest deeper than kDeepestValue; 0 when
// they never do. Brackets inside strings do not count.
std::size_t TooDeepAt(const std::string& text) {
  std::size_t depth = 0;
  bool inString = false, escaped = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (escaped)
        escaped = false;
      else if (c == '\\')
        escaped = true;
      else if (c == '"')
        inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > kDeepestValue) return i + 1;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return 0;
}

// Reads a document only to learn where the parser gives up on it and why; the parser reports
// more than syntax errors this way (a number too large for a double among them).
class Locator final : public nlohmann::json_sax<Json> {
 public:
  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override { return true; }
  bool key(string_t&) override { return true; }
  bool end_object() override { return true; }
  bool start_array(std::size_t) override { return true; }
  bool end_array() override { return true; }
  bool parse_error(std::size_t position, const std::string& lastToken, const Json::exception& error) override {
    byte = position;
    token = lastToken;
    id = error.id;
    return false;
  }

  std::size_t byte = 0;
  std::string token;
  int id = 0;
};

// Where the parser is, as a pointer, so that a duplicate key can be named.
struct Frame {
  bool array = false;
  long index = -1;
  std::string key;
  std::set<std::string> keys;
};

std::string PointerOf(const std::vector<Frame>& frames, std::size_t depth) {
  std::string out;
  // The innermost frame is the object the key belongs to; its own key is not part of its path.
  for (std::size_t i = 0; i + 1 < depth && i < frames.size(); ++i)
    out = frames[i].array ? Child(out, static_cast<std::size_t>(frames[i].index)) : Child(out, frames[i].key);
  return out;
}

}  // namespace

std::optional<Json> ParseDocument(const std::string& text, const Reporter& reporter) {
  if (const std::size_t deep = TooDeepAt(text); deep != 0) {
    reporter.Sink().Add(reporter.File(), "",
                        "invalid JSON: lists and objects are nested more than " + std::to_string(kDeepestValue) + " deep",
                        LineOf(text, deep));
    return std::nullopt;
  }
  std::vector<Frame> frames;
  std::vector<std::string> duplicates;
  auto track = [&](int /*depth*/, Json::parse_event_t event, Json& parsed) {
    using E = Json::parse_event_t;
    const bool elementStart = event == E::object_start || event == E::array_start || event == E::value;
    if (elementStart && !frames.empty() && frames.back().array) ++frames.back().index;
    switch (event) {
      case E::object_start: frames.push_back(Frame{}); break;
      case E::array_start: frames.push_back(Frame{true, -1, {}, {}}); break;
      case E::object_end:
      case E::array_end:
        if (!frames.empty()) frames.pop_back();
        break;
      case E::key: {
        if (frames.empty() || !parsed.is_string()) break;
        const std::string key = parsed.get<std::string>();
        if (!frames.back().keys.insert(key).second)
          duplicates.push_back(Child(PointerOf(frames, frames.size()), key));
        frames.back().key = key;
        break;
      }
      case E::value: break;
    }
    return true;
  };
  try {
    Json document = Json::parse(text, track);
    for (const auto& pointer : duplicates) reporter.Error(pointer, "the key appears more than once in its object");
    return document;
  } catch (const Json::parse_error& e) {
    // The parser counts the bytes it has read; the line is the one holding the last of them.
    reporter.Sink().Add(reporter.File(), "", "invalid JSON: " + ParserMessage(e.what()), LineOf(text, e.byte));
    return std::nullopt;
  } catch (const Json::exception& e) {
    // Refused for another reason (a number too large for a double): found again to learn where.
    Locator locator;
    Json::sax_parse(text, &locator);
    const std::string problem = locator.id == 406 ? locator.token + " is too large for a number" : ParserMessage(e.what());
    reporter.Sink().Add(reporter.File(), "", "invalid JSON: " + problem, LineOf(text, locator.byte));
    return std::nullopt;
  }
}

void ReportUnknownKeys(const Json& object, const std::string& pointer, std::initializer_list<std::string_view> known,
                       const Reporter& reporter, std::string_view owner) {
  if (!object.is_object()) return;
  for (const auto& [key, value] : object.items()) {
    if (std::find(known.begin(), known.end(), key) != known.end()) continue;
    reporter.Error(Child(pointer, key), std::string(owner) + " has no key \"" + key + "\"");
  }
}

}  // namespace content
