#pragma once
// The preferences on disk: one JSON object whose values are 32-bit integers and strings, and
// its load, which keeps a file it cannot read whole beside it rather than lose it.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "platform/io/atomic_file.h"

namespace engine {

using PreferenceValue = std::variant<int, std::string>;
using PreferenceMap = std::map<std::string, PreferenceValue>;

enum class PreferenceKind { Int, String };
// The kind each known key must hold; a key not listed may hold either.
using PreferenceKinds = std::map<std::string, PreferenceKind, std::less<>>;

// A load reads no more than this, so a save must not write more either.
constexpr std::size_t LargestPreferenceFile = 16u << 20;

// Pretty-printed, one key a line; bytes that are not UTF-8 become U+FFFD.
std::string EncodePreferences(const PreferenceMap& values);

struct DecodedPreferences {
  // The values that can be used.
  PreferenceMap values;
  // Why nothing at all could be read; empty when the file is a JSON object.
  std::string problem;
  // "\"key\" (what it holds)" for each value that cannot be used.
  std::vector<std::string> badValues;
  // "\"key\" (N times)" for each key given more than once; the last one counts.
  std::vector<std::string> repeatedKeys;

  bool Clean() const { return problem.empty() && badValues.empty() && repeatedKeys.empty(); }
};

DecodedPreferences DecodePreferences(const std::string& bytes, const PreferenceKinds& expected);

// Quoted and escaped, so that odd keys read clearly in the log.
std::string QuotedForLog(const std::string& text);
bool IsValidUtf8(const std::string& text);

struct PreferenceLoad {
  PreferenceMap values;
  // False when the file could not be read, or was bad and could not be moved aside: to keep it,
  // nothing may be written.
  bool persistent = true;
};

// What a reader made of a file's bytes.
struct FileVerdict {
  // Why nothing at all could be used; empty when something could.
  std::string problem;
  // What could not be used, in a phrase after the file's name; empty when all of it could.
  std::string damage;
  // How many values could be used.
  std::size_t kept = 0;

  bool Clean() const { return problem.empty() && damage.empty(); }
};

struct KeptFileLoad {
  // As PreferenceLoad's.
  bool persistent = true;
};

// The load below for any small file of the save folder, `label` opening its log line: `decode`
// reads the bytes (keeping what it can where the caller wants it) and judges them, and
// `saveKept` writes what was kept to a fresh file once the bad one is aside.
KeptFileLoad LoadKeptFile(const std::filesystem::path& entry, const std::string& label, const FileCalls& calls,
                          const std::function<FileVerdict(const std::string& bytes)>& decode,
                          const std::function<std::string()>& saveKept);

// Reads `entry`, following its links. A bad file (not a regular file, larger than
// LargestPreferenceFile, not a JSON object, a value of the wrong kind, a repeated key) is moved
// aside as .corrupt (then .1.corrupt, ...) beside the file it names and reported in one error
// line; what could be read is kept and written back at once through `saveKept`, which returns
// the problem, empty on success. A link to something other than a regular file is itself moved
// aside, never its target. A file the system will not read (permission denied, a link loop, an
// I/O error) is not known to be bad: it is left where it is, reported in one error line, and
// nothing is written, so defaults are played. A missing file is a first start: no values, no
// error.
PreferenceLoad LoadPreferenceFile(const std::filesystem::path& entry, const PreferenceKinds& expected,
                                  const FileCalls& calls,
                                  const std::function<std::string(const PreferenceMap&)>& saveKept);

}  // namespace engine
