#include "platform/io/preference_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <string_view>

#include "platform/core/log.h"
#include "platform/io/file_helpers.h"

namespace engine {
namespace fs = std::filesystem;

namespace {

// Enough for every crash loop a player could sit through; past that something else is wrong.
constexpr int MaxCorruptCopies = 1000;

// What a stored value is when it is neither a 32-bit integer nor a string; empty when it is one.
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

std::string NotRegularText(mode_t mode) {
  if (S_ISDIR(mode)) return ": " + ErrnoText(EISDIR);
  return " but " + FileKindName(mode);
}

struct FileBytes {
  std::string bytes;
  // Why the bytes could not be read; empty when they were.
  std::string problem;
  bool missing = false;
  // It is there but the system would not give its bytes (permissions, a link loop, the disk):
  // nothing is known to be wrong with it.
  bool unreadable = false;
  // Whether `file` is a regular file: only then may it be moved aside where it is.
  bool regular = false;
};

// Only regular files, and only so much of them: a FIFO must not block the start, a device must
// not eat the memory.
FileBytes ReadRegularFile(const fs::path& file, const FileCalls& calls) {
  FileBytes result;
  const int fd = calls.Open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    // No file, or not even a folder for it yet: a first start.
    if (errno == ENOENT || errno == ENOTDIR) {
      result.missing = true;
    } else {
      result.problem = "cannot be opened: " + ErrnoText(errno);
      result.unreadable = true;
    }
    return result;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    result.problem = "cannot be read: " + ErrnoText(errno);
    result.unreadable = true;
  } else if (!S_ISREG(st.st_mode)) {
    result.problem = "is not a regular file" + NotRegularText(st.st_mode);
  } else {
    result.regular = true;
    const std::string tooLarge = "is larger than " + std::to_string(LargestPreferenceFile >> 20) + " MiB";
    if (static_cast<std::uintmax_t>(st.st_size) > LargestPreferenceFile) result.problem = tooLarge;
    char buffer[16 * 1024];
    while (result.problem.empty()) {
      const ssize_t got = calls.Read(fd, buffer, sizeof buffer);
      if (got < 0) {
        if (errno == EINTR) continue;
        result.problem = "cannot be read: " + ErrnoText(errno);
        result.unreadable = true;
        break;
      }
      if (got == 0) break;
      result.bytes.append(buffer, static_cast<std::size_t>(got));
      // It may have grown since the look at its size.
      if (result.bytes.size() > LargestPreferenceFile) result.problem = tooLarge;
    }
  }
  ::close(fd);
  if (!result.problem.empty()) result.bytes.clear();
  return result;
}

std::string KindWanted(PreferenceKind kind) { return kind == PreferenceKind::Int ? "an integer" : "a string"; }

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

std::string Joined(const std::vector<std::string>& parts) {
  std::string text;
  for (std::size_t i = 0; i < parts.size(); ++i) text += (i ? ", " : "") + parts[i];
  return text;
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

DecodedPreferences DecodePreferences(const std::string& bytes, const PreferenceKinds& expected) {
  DecodedPreferences result;
  std::map<std::string, int> seen;
  // The parser keeps the last of a repeated key without a word; counting them here tells.
  const auto countKeys = [&seen](int depth, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
    if (depth == 1 && event == nlohmann::json::parse_event_t::key && parsed.is_string()) {
      ++seen[parsed.get_ref<const std::string&>()];
    }
    return true;
  };
  nlohmann::json document;
  try {
    document = nlohmann::json::parse(bytes, countKeys);
  } catch (const nlohmann::json::exception& e) {
    // Not only parse errors: a number too large for a double is out_of_range.
    result.problem = std::string("is not valid JSON: ") + e.what();
    return result;
  }
  if (!document.is_object()) {
    result.problem = "is not a JSON object but " + JsonKindName(document);
    return result;
  }
  for (const auto& [key, count] : seen) {
    if (count > 1) result.repeatedKeys.push_back(QuotedForLog(key) + " (" + std::to_string(count) + " times)");
  }
  for (const auto& [key, value] : document.items()) {
    std::string kind = BadValueKind(value);
    const auto wanted = expected.find(key);
    if (kind.empty() && wanted != expected.end()) {
      const PreferenceKind held = value.is_string() ? PreferenceKind::String : PreferenceKind::Int;
      if (held != wanted->second) {
        kind = (held == PreferenceKind::String ? "a string" : "an integer") + std::string(" where ") +
               KindWanted(wanted->second) + " is expected";
      }
    }
    if (!kind.empty()) {
      result.badValues.push_back(QuotedForLog(key) + " (" + kind + ")");
    } else if (value.is_string()) {
      result.values[key] = value.get<std::string>();
    } else {
      result.values[key] = static_cast<int>(value.get<std::int64_t>());
    }
  }
  return result;
}

KeptFileLoad LoadKeptFile(const fs::path& entry, const std::string& label, const FileCalls& calls,
                          const std::function<FileVerdict(const std::string& bytes)>& decode,
                          const std::function<std::string()>& saveKept) {
  KeptFileLoad result;
  const fs::path file = FollowLinks(entry);
  const FileBytes read = ReadRegularFile(file, calls);
  if (read.missing) return result;

  std::string message = label + ": " + entry.string();
  if (file != entry) message += " (a link to " + file.string() + ")";
  message += " ";
  // Not damage: moving it aside would lose what a fixed permission gives back.
  if (read.unreadable) {
    result.persistent = false;
    Log::Error(message + read.problem +
               "; it is left as it is and the game starts from defaults, and to keep it nothing will be saved "
               "in this run");
    return result;
  }

  FileVerdict verdict;
  if (read.problem.empty()) {
    verdict = decode(read.bytes);
  } else {
    verdict.problem = read.problem;
  }
  if (verdict.Clean()) return result;

  if (!verdict.problem.empty()) {
    message += verdict.problem + "; starting from defaults";
  } else {
    message += verdict.damage + "; " + std::to_string(verdict.kept) + (verdict.kept == 1 ? " value is" : " values are") +
               " kept";
  }

  // A link to a device or a FIFO is ours to move; what it points at is not.
  const fs::path bad = read.regular ? file : entry;
  std::string moveProblem;
  const fs::path aside = MoveAside(bad, calls, moveProblem);
  if (aside.empty()) {
    result.persistent = false;
    message += "; it cannot be moved aside (" + moveProblem + "), so to keep it nothing will be saved in this run";
    Log::Error(message);
    return result;
  }
  message += bad == file ? "; the bad file is kept as " : "; the link is kept as ";
  message += aside.string();
  if (verdict.kept > 0) {
    if (const std::string saveProblem = saveKept(); !saveProblem.empty()) {
      message += "; writing the kept values to a fresh file failed: " + saveProblem;
    }
  }
  Log::Error(message);
  return result;
}

PreferenceLoad LoadPreferenceFile(const fs::path& entry, const PreferenceKinds& expected, const FileCalls& calls,
                                  const std::function<std::string(const PreferenceMap&)>& saveKept) {
  PreferenceLoad result;
  const auto decode = [&](const std::string& bytes) {
    DecodedPreferences decoded = DecodePreferences(bytes, expected);
    FileVerdict verdict;
    verdict.problem = decoded.problem;
    if (decoded.problem.empty()) {
      std::vector<std::string> parts;
      if (!decoded.badValues.empty()) {
        parts.push_back("holds values that cannot be used for keys " + Joined(decoded.badValues) +
                        "; those start from defaults");
      }
      if (!decoded.repeatedKeys.empty()) {
        parts.push_back("gives keys more than once: " + Joined(decoded.repeatedKeys) + "; the last of each is used");
      }
      for (std::size_t i = 0; i < parts.size(); ++i) verdict.damage += (i ? "; it " : "") + parts[i];
      verdict.kept = decoded.values.size();
    }
    result.values = std::move(decoded.values);
    return verdict;
  };
  const KeptFileLoad loaded =
      LoadKeptFile(entry, "Preferences", calls, decode, [&] { return saveKept(result.values); });
  result.persistent = loaded.persistent;
  return result;
}

}  // namespace engine
