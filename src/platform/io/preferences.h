#pragma once
// The player's progress as a small key-value store of 32-bit integers and strings.
// The file store writes the whole map on every Set, atomically, so that a crash or a kill
// leaves either the old file or the new one.
#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <variant>

namespace engine {

class PreferenceStore {
 public:
  virtual ~PreferenceStore() = default;
  // The default when the key is absent or holds a string.
  virtual int GetInt(const std::string& key, int defaultValue) const = 0;
  // Replaces the value and its type. False when the value could not be made durable;
  // it is kept in memory for this run all the same.
  virtual bool SetInt(const std::string& key, int value) = 0;
  // The default when the key is absent or holds an integer.
  virtual std::string GetString(const std::string& key, const std::string& defaultValue) const = 0;
  virtual bool SetString(const std::string& key, const std::string& value) = 0;
  virtual bool HasKey(const std::string& key) const = 0;
};

using PreferenceValue = std::variant<int, std::string>;
using PreferenceMap = std::map<std::string, PreferenceValue>;

// Keeps everything in memory; tests can make every Set report a failed save.
class MemoryPreferenceStore final : public PreferenceStore {
 public:
  int GetInt(const std::string& key, int defaultValue) const override;
  bool SetInt(const std::string& key, int value) override;
  std::string GetString(const std::string& key, const std::string& defaultValue) const override;
  bool SetString(const std::string& key, const std::string& value) override;
  bool HasKey(const std::string& key) const override;

  // While set, Set* keeps the value but returns false.
  void SetFailWrites(bool fail) { _failWrites = fail; }

 private:
  PreferenceMap _values;
  bool _failWrites = false;
};

// The system calls the file store goes through, so that tests can make any step of a
// save fail. Each follows its POSIX namesake: -1 and errno on failure.
struct PreferenceFileCalls {
  std::function<int(char* pathTemplate)> Mkstemp;
  std::function<ssize_t(int fd, const void* data, std::size_t size)> Write;
  std::function<int(int fd)> FsyncFile;
  std::function<int(int fd)> Close;
  std::function<int(const char* from, const char* to)> Rename;
  std::function<int(int folderFd)> FsyncFolder;
  // Like rename, but fails with EEXIST rather than replace `to`.
  std::function<int(const char* from, const char* to)> RenameNoReplace;

  static PreferenceFileCalls System();
};

// The store on disk: one JSON object in folder/prefs.json.
// Not thread-safe: the game reads and writes preferences from its one thread.
class FilePreferenceStore final : public PreferenceStore {
 public:
  explicit FilePreferenceStore(std::filesystem::path folder);
  // Calls left empty fall back to the system's.
  FilePreferenceStore(std::filesystem::path folder, PreferenceFileCalls calls);

  // $XDG_DATA_HOME/cupmatch, or ~/.local/share/cupmatch.
  static std::filesystem::path DefaultFolder();

  const std::filesystem::path& FilePath() const { return _file; }
  // False when a bad file could not be moved aside: nothing is written in this run.
  bool Persistent() const { return _persistent; }

  int GetInt(const std::string& key, int defaultValue) const override;
  bool SetInt(const std::string& key, int value) override;
  std::string GetString(const std::string& key, const std::string& defaultValue) const override;
  bool SetString(const std::string& key, const std::string& value) override;
  bool HasKey(const std::string& key) const override;

 private:
  void Load();
  void RemoveStaleTemporaries();
  // Moves the bad file aside; returns where it went, or empty and sets `problem`.
  std::filesystem::path MoveAside(std::string& problem);
  // Returns the problem when the save failed, empty on success.
  std::string Save();
  bool SaveAndReport();

  std::filesystem::path _folder;
  std::filesystem::path _file;
  PreferenceFileCalls _calls;
  PreferenceMap _values;
  bool _persistent = true;
};

}  // namespace engine
