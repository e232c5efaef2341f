#include "platform/io/preference_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <string_view>
#include <vector>

#include "platform/core/log.h"
#include "platform/io/file_helpers.h"

namespace engine {
namespace fs = std::filesystem;

namespace {

// Enough for every crash loop a player could sit through; past that something else is wrong.
constexpr int MaxCorruptCopies = 1000;

// Why a stored value is neither a 32-bit integer nor a string; empty when it is one.
std::string BadValueKind(const nlohmann::json& value) {
  if (value.is_string()) return {};
  if (value.is_number_unsigned()) {
    if (value.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<int>::max())) return {};
    return "an integer out of 32-bit range";
  }
  if (value.is_number_integer()) {
    const auto v = value.get<std::int64_t>();
    if (v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max()) return {};
    return "an integer out of 32-bit range";
  }
  if (value.is_number_float()) return "a floating-point number";
  if (value.is_boolean()) return "a boolean";
  if (value.is_null()) return "null";
  if (value.is_array()) return "an array";
  return "an object";
}

std::string JsonKindName(const nlohmann::json& value) {
  if (value.is_array()) return "an array";
  if (value.is_string()) return "a string";
  if (value.is_number()) return "a number";
  if (value.is_boolean()) return "a boolean";
  if (value.is_null()) return "null";
  return "an object";
}

// Moves the bad file aside; returns where it went, or empty and sets `problem`.
fs::path MoveAside(const fs::path& file, const FileCalls& calls, std::string& problem) {
  for (int n = 0; n < MaxCorruptCopies; ++n) {
    fs::path target = file;
    // Appended piece by piece: g++ 12 warns falsely on the one-expression form at -O3.
    if (n > 0) {
      target += ".";
      target += std::to_string(n);
    }
    target += ".corrupt";
    if (calls.RenameNoReplace(file.c_str(), target.c_str()) == 0) {
      // Best effort: a lost rename aside only means the bad file is found again next start.
      (void)FlushFolder(file.has_parent_path() ? file.parent_path() : fs::path("."), calls.FsyncFolder);
      return target;
    }
    if (errno != EEXIST) {
      problem = ErrnoText(errno);
      return {};
    }
  }
  problem = "there are " + std::to_string(MaxCorruptCopies) + " .corrupt copies already";
  return {};
}

}  // namespace

std::string QuotedForLog(const std::string& text) {
  return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

bool IsValidUtf8(const std::string& text) {
  try {
    (void)nlohmann::json(text).dump();
    return true;
  } catch (const nlohmann::json::type_error&) {
    return false;
  }
}

std::string EncodePreferences(const PreferenceMap& values) {
  nlohmann::json document = nlohmann::json::object();
  for (const auto& [key, value] : values) {
    if (const int* number = std::get_if<int>(&value)) {
      document[key] = *number;
    } else {
      document[key] = std::get<std::string>(value);
    }
  }
  return document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

PreferenceLoad LoadPreferenceFile(const fs::path& file, const FileCalls& calls,
                                  const std::function<std::string(const PreferenceMap&)>& saveKept) {
  PreferenceLoad result;
  std::string problem;
  std::string bytes;
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    // No file, or not even a folder for it yet: a first start.
    if (errno == ENOENT || errno == ENOTDIR) return result;
    problem = "cannot be opened: " + ErrnoText(errno);
  } else {
    char buffer[16 * 1024];
    for (;;) {
      const ssize_t got = ::read(fd, buffer, sizeof buffer);
      if (got < 0) {
        if (errno == EINTR) continue;
        problem = "cannot be read: " + ErrnoText(errno);
        break;
      }
      if (got == 0) break;
      bytes.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
  }

  std::vector<std::string> badKeys;
  if (problem.empty()) {
    nlohmann::json document;
    try {
      document = nlohmann::json::parse(bytes);
    } catch (const nlohmann::json::parse_error& e) {
      problem = std::string("is not valid JSON: ") + e.what();
    }
    if (problem.empty() && !document.is_object()) {
      problem = "is not a JSON object but " + JsonKindName(document);
    }
    if (problem.empty()) {
      for (const auto& [key, value] : document.items()) {
        if (std::string kind = BadValueKind(value); !kind.empty()) {
          badKeys.push_back(QuotedForLog(key) + " (" + kind + ")");
        } else if (value.is_string()) {
          result.values[key] = value.get<std::string>();
        } else {
          result.values[key] = static_cast<int>(value.get<std::int64_t>());
        }
      }
    }
  }
  if (problem.empty() && badKeys.empty()) return result;

  std::string message = "Preferences: " + file.string() + " ";
  if (!problem.empty()) {
    message += problem + "; starting from defaults";
  } else {
    message += "holds values that are neither 32-bit integers nor strings for keys ";
    for (std::size_t i = 0; i < badKeys.size(); ++i) message += (i ? ", " : "") + badKeys[i];
    message += "; those start from defaults and the rest (" + std::to_string(result.values.size()) + ") are kept";
  }

  std::string moveProblem;
  const fs::path aside = MoveAside(file, calls, moveProblem);
  if (aside.empty()) {
    result.persistent = false;
    message += "; it cannot be moved aside (" + moveProblem + "), so to keep it nothing will be saved in this run";
    Log::Error(message);
    return result;
  }
  message += "; the bad file is kept as " + aside.string();
  if (!result.values.empty()) {
    if (const std::string saveProblem = saveKept(result.values); !saveProblem.empty()) {
      message += "; writing the kept values to a fresh file failed: " + saveProblem;
    }
  }
  Log::Error(message);
  return result;
}

}  // namespace engine
