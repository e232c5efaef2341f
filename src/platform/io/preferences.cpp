#include "platform/io/preferences.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <nlohmann/json.hpp>
#include <string_view>
#include <vector>

#include "platform/core/log.h"

namespace engine {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view FileName = "prefs.json";
constexpr std::string_view TemporaryPrefix = "prefs.json.tmp.";
// Enough for every crash loop a player could sit through; past that something else is wrong.
constexpr int MaxCorruptCopies = 1000;

std::string ErrnoText(int error) { return std::strerror(error); }

int GetIntFrom(const PreferenceMap& values, const std::string& key, int defaultValue) {
  auto it = values.find(key);
  if (it == values.end()) return defaultValue;
  const int* value = std::get_if<int>(&it->second);
  return value ? *value : defaultValue;
}

std::string GetStringFrom(const PreferenceMap& values, const std::string& key, const std::string& defaultValue) {
  auto it = values.find(key);
  if (it == values.end()) return defaultValue;
  const std::string* value = std::get_if<std::string>(&it->second);
  return value ? *value : defaultValue;
}

// Quoted and escaped, so that odd keys read clearly in the log.
std::string Quoted(const std::string& text) {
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

// JSON holds only UTF-8: bad bytes were saved as U+FFFD, so the entry will not read back as set.
bool SavedAsSet(const fs::path& file, const std::string& key, const std::string* value) {
  const char* what = !IsValidUtf8(key) ? "the key " : value && !IsValidUtf8(*value) ? "the string for key " : nullptr;
  if (!what) return true;
  Log::Error("Preferences: " + std::string(what) + Quoted(key) + " is not valid UTF-8; " + file.string() +
             " holds it with replacement characters");
  return false;
}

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

int SystemRenameNoReplace(const char* from, const char* to) {
  if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return -1;
  // The file system cannot refuse to replace; with one game running, looking first is enough.
  struct stat st {};
  if (::lstat(to, &st) == 0) {
    errno = EEXIST;
    return -1;
  }
  if (errno != ENOENT) return -1;
  return ::rename(from, to);
}

// Best effort: a lost rename aside only means the bad file is found again next start.
void FlushFolder(const fs::path& folder, const PreferenceFileCalls& calls) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)calls.FsyncFolder(fd);
  ::close(fd);
}

// Creates the missing folders of `folder`, owner-only. Returns the problem, empty on success.
std::string EnsureFolder(const fs::path& folder, const PreferenceFileCalls& calls) {
  struct stat st {};
  if (::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return {};
  fs::path partial;
  for (const auto& part : folder) {
    partial /= part;
    if (::mkdir(partial.c_str(), 0700) == 0) {
      // The new folder's entry in its parent must reach the disk too, or a power cut can drop it.
      const fs::path parent = partial.has_parent_path() ? partial.parent_path() : fs::path(".");
      const int fd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (fd < 0) return "cannot open folder " + parent.string() + ": " + ErrnoText(errno);
      const int result = calls.FsyncFolder(fd);
      const int error = errno;
      ::close(fd);
      if (result != 0) return "cannot flush folder " + parent.string() + " to disk: " + ErrnoText(error);
      continue;
    }
    int error = errno;
    if (error == EEXIST) {
      if (::stat(partial.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
      error = ENOTDIR;
    }
    return "cannot create folder " + partial.string() + ": " + ErrnoText(error);
  }
  return {};
}

}  // namespace

PreferenceFileCalls PreferenceFileCalls::System() {
  PreferenceFileCalls calls;
  calls.Mkstemp = [](char* pathTemplate) { return ::mkostemp(pathTemplate, O_CLOEXEC); };
  calls.Write = [](int fd, const void* data, std::size_t size) { return ::write(fd, data, size); };
  calls.FsyncFile = [](int fd) { return ::fsync(fd); };
  calls.Close = [](int fd) { return ::close(fd); };
  calls.Rename = [](const char* from, const char* to) { return ::rename(from, to); };
  calls.FsyncFolder = [](int fd) { return ::fsync(fd); };
  calls.RenameNoReplace = SystemRenameNoReplace;
  return calls;
}

// ---- MemoryPreferenceStore ----

int MemoryPreferenceStore::GetInt(const std::string& key, int defaultValue) const {
  return GetIntFrom(_values, key, defaultValue);
}

bool MemoryPreferenceStore::SetInt(const std::string& key, int value) {
  _values[key] = value;
  return !_failWrites;
}

std::string MemoryPreferenceStore::GetString(const std::string& key, const std::string& defaultValue) const {
  return GetStringFrom(_values, key, defaultValue);
}

bool MemoryPreferenceStore::SetString(const std::string& key, const std::string& value) {
  _values[key] = value;
  return !_failWrites;
}

bool MemoryPreferenceStore::HasKey(const std::string& key) const { return _values.count(key) > 0; }

// ---- FilePreferenceStore ----

FilePreferenceStore::FilePreferenceStore(fs::path folder) : FilePreferenceStore(std::move(folder), {}) {}

FilePreferenceStore::FilePreferenceStore(fs::path folder, PreferenceFileCalls calls)
    : _folder(folder.empty() ? fs::path(".") : std::move(folder)), _file(_folder / FileName), _calls(std::move(calls)) {
  const PreferenceFileCalls system = PreferenceFileCalls::System();
  if (!_calls.Mkstemp) _calls.Mkstemp = system.Mkstemp;
  if (!_calls.Write) _calls.Write = system.Write;
  if (!_calls.FsyncFile) _calls.FsyncFile = system.FsyncFile;
  if (!_calls.Close) _calls.Close = system.Close;
  if (!_calls.Rename) _calls.Rename = system.Rename;
  if (!_calls.FsyncFolder) _calls.FsyncFolder = system.FsyncFolder;
  if (!_calls.RenameNoReplace) _calls.RenameNoReplace = system.RenameNoReplace;
  Load();
}

fs::path FilePreferenceStore::DefaultFolder() {
  const char* dataHome = std::getenv("XDG_DATA_HOME");
  if (dataHome && *dataHome) return fs::path(dataHome) / "cupmatch";
  fs::path home;
  const char* homeEnv = std::getenv("HOME");
  if (homeEnv && *homeEnv) {
    home = homeEnv;
  } else {
    std::error_code ec;
    home = fs::current_path(ec);
    if (ec) home = ".";
  }
  return home / ".local" / "share" / "cupmatch";
}

int FilePreferenceStore::GetInt(const std::string& key, int defaultValue) const {
  return GetIntFrom(_values, key, defaultValue);
}

std::string FilePreferenceStore::GetString(const std::string& key, const std::string& defaultValue) const {
  return GetStringFrom(_values, key, defaultValue);
}

bool FilePreferenceStore::HasKey(const std::string& key) const { return _values.count(key) > 0; }

bool FilePreferenceStore::SetInt(const std::string& key, int value) {
  _values[key] = value;
  return SaveAndReport() && SavedAsSet(_file, key, nullptr);
}

bool FilePreferenceStore::SetString(const std::string& key, const std::string& value) {
  _values[key] = value;
  return SaveAndReport() && SavedAsSet(_file, key, &value);
}

bool FilePreferenceStore::SaveAndReport() {
  // The load already said that nothing is written in this run; once is enough.
  if (!_persistent) return false;
  const std::string problem = Save();
  if (problem.empty()) return true;
  Log::Error("Preferences: cannot save " + _file.string() + ": " + problem);
  return false;
}

std::string FilePreferenceStore::Save() {
  if (std::string problem = EnsureFolder(_folder, _calls); !problem.empty()) return problem;

  nlohmann::json document = nlohmann::json::object();
  for (const auto& [key, value] : _values) {
    if (const int* number = std::get_if<int>(&value)) {
      document[key] = *number;
    } else {
      document[key] = std::get<std::string>(value);
    }
  }
  const std::string text = document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";

  std::string temporary = (_folder / (std::string(TemporaryPrefix) + "XXXXXX")).string();
  const int fd = _calls.Mkstemp(temporary.data());
  if (fd < 0) return "cannot create a temporary file in " + _folder.string() + ": " + ErrnoText(errno);

  // On any failure the old file stays as it was; only our temporary goes.
  auto fail = [&](const std::string& step, int error, bool closeFd) {
    if (closeFd) (void)_calls.Close(fd);
    ::unlink(temporary.c_str());
    return step + " " + temporary + ": " + ErrnoText(error);
  };

  const char* data = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    const ssize_t written = _calls.Write(fd, data, left);
    if (written < 0) {
      if (errno == EINTR) continue;
      return fail("cannot write", errno, true);
    }
    if (written == 0) return fail("cannot write", EIO, true);
    data += written;
    left -= static_cast<std::size_t>(written);
  }
  // A failed fsync may have dropped the dirty pages: retrying could report success for lost data.
  if (_calls.FsyncFile(fd) != 0) return fail("cannot flush to disk", errno, true);
  if (_calls.Close(fd) != 0) return fail("cannot close", errno, false);
  if (_calls.Rename(temporary.c_str(), _file.c_str()) != 0) return fail("cannot rename into place", errno, false);

  const int folderFd = ::open(_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folderFd < 0) {
    return "the new file is in place, but its folder cannot be opened to flush it (" + ErrnoText(errno) +
           "), so it may not survive a crash";
  }
  const int result = _calls.FsyncFolder(folderFd);
  const int error = errno;
  ::close(folderFd);
  if (result != 0) {
    return "the new file is in place, but its folder cannot be flushed to disk (" + ErrnoText(error) +
           "), so it may not survive a crash";
  }
  return {};
}

void FilePreferenceStore::RemoveStaleTemporaries() {
  std::error_code ec;
  fs::directory_iterator it(_folder, ec);
  if (ec) return;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return;
    const std::string name = it->path().filename().string();
    if (name.rfind(TemporaryPrefix, 0) != 0) continue;
    // Only a write that never reached its rename leaves one, so the real file is never in it.
    if (::unlink(it->path().c_str()) != 0) {
      Log::Info("Preferences: cannot remove leftover " + it->path().string() + ": " + ErrnoText(errno));
    }
  }
}

fs::path FilePreferenceStore::MoveAside(std::string& problem) {
  for (int n = 0; n < MaxCorruptCopies; ++n) {
    fs::path target = _file;
    // Appended piece by piece: g++ 12 warns falsely on the one-expression form at -O3.
    if (n > 0) {
      target += ".";
      target += std::to_string(n);
    }
    target += ".corrupt";
    if (_calls.RenameNoReplace(_file.c_str(), target.c_str()) == 0) {
      FlushFolder(_folder, _calls);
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

void FilePreferenceStore::Load() {
  RemoveStaleTemporaries();

  std::string problem;
  std::string bytes;
  const int fd = ::open(_file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    // No file, or not even a folder for it yet: a first start.
    if (errno == ENOENT || errno == ENOTDIR) return;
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

  PreferenceMap good;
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
          badKeys.push_back(Quoted(key) + " (" + kind + ")");
        } else if (value.is_string()) {
          good[key] = value.get<std::string>();
        } else {
          good[key] = static_cast<int>(value.get<std::int64_t>());
        }
      }
    }
  }
  _values = std::move(good);
  if (problem.empty() && badKeys.empty()) return;

  std::string message = "Preferences: " + _file.string() + " ";
  if (!problem.empty()) {
    message += problem + "; starting from defaults";
  } else {
    message += "holds values that are neither 32-bit integers nor strings for keys ";
    for (std::size_t i = 0; i < badKeys.size(); ++i) message += (i ? ", " : "") + badKeys[i];
    message += "; those start from defaults and the rest (" + std::to_string(_values.size()) + ") are kept";
  }

  std::string moveProblem;
  const fs::path aside = MoveAside(moveProblem);
  if (aside.empty()) {
    _persistent = false;
    message += "; it cannot be moved aside (" + moveProblem + "), so to keep it nothing will be saved in this run";
    Log::Error(message);
    return;
  }
  message += "; the bad file is kept as " + aside.string();
  if (!_values.empty()) {
    if (const std::string saveProblem = Save(); !saveProblem.empty()) {
      message += "; writing the kept values to a fresh file failed: " + saveProblem;
    }
  }
  Log::Error(message);
}

}  // namespace engine
