#pragma once
// The player's progress as a small key-value store of 32-bit integers and strings.
// The file store writes the whole map on every Set, atomically, so that a crash or a kill
// leaves either the old file or the new one.
#include <filesystem>
#include <string>

#include "platform/io/atomic_file.h"
#include "platform/io/preference_file.h"

namespace engine {

// How the saves of a store have gone. Every save writes all the values, so one that works makes
// up for the failed ones before it.
struct SaveTally {
  int saves = 0;
  int failed = 0;
  // The last save failed: what is in memory is not on disk.
  bool unsaved = false;
};

class PreferenceStore {
 public:
  virtual ~PreferenceStore() = default;
  virtual SaveTally Saves() const = 0;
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

// Keeps everything in memory; tests can make every Set report a failed save.
class MemoryPreferenceStore final : public PreferenceStore {
 public:
  SaveTally Saves() const override { return _tally; }
  int GetInt(const std::string& key, int defaultValue) const override;
  bool SetInt(const std::string& key, int value) override;
  std::string GetString(const std::string& key, const std::string& defaultValue) const override;
  bool SetString(const std::string& key, const std::string& value) override;
  bool HasKey(const std::string& key) const override;

  // While set, Set* keeps the value but returns false.
  void SetFailWrites(bool fail) { _failWrites = fail; }

 private:
  bool Count(bool saved);

  PreferenceMap _values;
  bool _failWrites = false;
  SaveTally _tally;
};

using PreferenceFileCalls = FileCalls;

// The store on disk: one JSON object in folder/prefs.json. When prefs.json is a link, the saves
// go where it points, written atomically in that folder, and the link stays.
// Not thread-safe: the game reads and writes preferences from its one thread.
class FilePreferenceStore final : public PreferenceStore {
 public:
  // Calls left empty fall back to the system's. A value of another kind than `expected` says
  // for its key makes the file unreadable like any other damage.
  explicit FilePreferenceStore(std::filesystem::path folder, PreferenceFileCalls calls = {},
                               PreferenceKinds expected = {});

  // $XDG_DATA_HOME/cupmatch, or ~/.local/share/cupmatch; empty when there is no such place.
  // `note`, when given, receives why the usual place could not be used.
  static std::filesystem::path DefaultFolder(std::string* note = nullptr);

  const std::filesystem::path& FilePath() const { return _file; }
  // A failed save is logged once; those after it are only counted, until one works again.
  SaveTally Saves() const override { return _tally; }
  // False when the file could not be read, or was bad and could not be moved aside: nothing is
  // written in this run.
  bool Persistent() const { return _persistent; }

  int GetInt(const std::string& key, int defaultValue) const override;
  bool SetInt(const std::string& key, int value) override;
  std::string GetString(const std::string& key, const std::string& defaultValue) const override;
  bool SetString(const std::string& key, const std::string& value) override;
  bool HasKey(const std::string& key) const override;

 private:
  // Returns the problem when the save failed, empty on success.
  std::string Save(const PreferenceMap& values);
  bool SaveAndReport();

  std::filesystem::path _folder;
  std::filesystem::path _file;
  PreferenceFileCalls _calls;
  PreferenceKinds _expected;
  PreferenceMap _values;
  bool _persistent = true;
  SaveTally _tally;
  int _failedInARow = 0;
};

}  // namespace engine
