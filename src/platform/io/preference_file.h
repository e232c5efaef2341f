#pragma once
// The preferences on disk: one JSON object whose values are 32-bit integers and strings, and
// its load, which keeps a file it cannot read whole beside it rather than lose it.
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <variant>

#include "platform/io/atomic_file.h"

namespace engine {

using PreferenceValue = std::variant<int, std::string>;
using PreferenceMap = std::map<std::string, PreferenceValue>;

// Pretty-printed, one key a line; bytes that are not UTF-8 become U+FFFD.
std::string EncodePreferences(const PreferenceMap& values);

// Quoted and escaped, so that odd keys read clearly in the log.
std::string QuotedForLog(const std::string& text);
bool IsValidUtf8(const std::string& text);

struct PreferenceLoad {
  PreferenceMap values;
  // False when a bad file could not be moved aside: to keep it, nothing may be written.
  bool persistent = true;
};

// Reads `file`. A file that cannot be read, or that holds values of other kinds, is moved aside
// as `file`.corrupt (then .1.corrupt, ...) and reported in one error line; what could be read
// is kept and written back at once through `saveKept`, which returns the problem, empty on
// success. A missing file is a first start: no values, no error.
PreferenceLoad LoadPreferenceFile(const std::filesystem::path& file, const FileCalls& calls,
                                  const std::function<std::string(const PreferenceMap&)>& saveKept);

}  // namespace engine
