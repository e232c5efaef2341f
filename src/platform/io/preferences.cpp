/*
 * Both stores answer every Get from a map in memory; a Set changes that map first and then tries
 * to save. In the file store a Set goes through SaveAndReport, which counts and logs, to Save,
 * which encodes the whole map and writes it out. Construction clears leftover temporaries, loads,
 * and only then fills the map, and the load may itself call Save to write back what it kept. After
 * a load that could not keep a bad file aside, Sets change memory only.
 */
#include "platform/io/preferences.h"

#include <string_view>
#include <vector>

#include "platform/core/log.h"
#include "platform/io/file_helpers.h"

namespace engine {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view FileName = "prefs.json";

// Temporaries are named after the file they replace, beside it.
std::string TemporaryPrefixOf(const fs::path& file) { return file.filename().string() + ".tmp."; }

int GetIntFrom(const PreferenceMap& values, const std::string& key, int defaultValue) {
  auto it = values.find(key);
  if (it == values.end()) return defaultValue;
  // get_if gives null instead of throwing when the entry holds the other type: a key holding the
  // string "5" yields the default here, not 5.
  const int* value = std::get_if<int>(&it->second);
  return value ? *value : defaultValue;
}

std::string GetStringFrom(const PreferenceMap& values, const std::string& key, const std::string& defaultValue) {
  auto it = values.find(key);
  if (it == values.end()) return defaultValue;
  const std::string* value = std::get_if<std::string>(&it->second);
  return value ? *value : defaultValue;
}

// JSON holds only UTF-8: bad bytes were saved as U+FFFD, so the entry will not read back as set.
bool SavedAsSet(const fs::path& file, const std::string& key, const std::string* value) {
  // The key is checked first, so when both are bad only the key is named. `value` is null for an
  // integer, which has no text to check.
  const char* what = !IsValidUtf8(key) ? "the key " : value && !IsValidUtf8(*value) ? "the string for key " : nullptr;
  if (!what) return true;
  Log::Error("Preferences: " + std::string(what) + QuotedForLog(key) + " is not valid UTF-8; " + file.string() +
             " holds it with replacement characters");
  return false;
}

}  // namespace

// ---- MemoryPreferenceStore ----

int MemoryPreferenceStore::GetInt(const std::string& key, int defaultValue) const {
  return GetIntFrom(_values, key, defaultValue);
}

bool MemoryPreferenceStore::Count(bool saved) {
  ++_tally.saves;
  if (!saved) ++_tally.failed;
  // Follows the last save alone, while `failed` only grows: two failures and then a success give
  // saves 3, failed 2, unsaved false.
  _tally.unsaved = !saved;
  return saved;
}

bool MemoryPreferenceStore::SetInt(const std::string& key, int value) {
  _values[key] = value;
  return Count(!_failWrites);
}

std::string MemoryPreferenceStore::GetString(const std::string& key, const std::string& defaultValue) const {
  return GetStringFrom(_values, key, defaultValue);
}

bool MemoryPreferenceStore::SetString(const std::string& key, const std::string& value) {
  _values[key] = value;
  return Count(!_failWrites);
}

bool MemoryPreferenceStore::HasKey(const std::string& key) const { return _values.count(key) > 0; }

// ---- FilePreferenceStore ----

FilePreferenceStore::FilePreferenceStore(fs::path folder, PreferenceFileCalls calls, PreferenceKinds expected)
    : _folder(folder.empty() ? fs::path(".") : std::move(folder)),
      _file(_folder / FileName),
      _calls(calls.OrSystem()),
      _expected(std::move(expected)) {
  // Temporaries can be left in two places, beside the entry and beside the file a link leads to.
  // Both are swept before the load, which may already save.
  const fs::path target = FollowLinks(_file);
  std::vector<std::string> problems = RemoveTemporaries(_folder, TemporaryPrefixOf(_file));
  if (target != _file) {
    Log::Info("Preferences: " + _file.string() + " is a link; saves go to " + target.string());
    for (std::string& problem : RemoveTemporaries(target.parent_path(), TemporaryPrefixOf(target))) {
      problems.push_back(std::move(problem));
    }
  }
  for (const std::string& problem : problems) Log::Info("Preferences: " + problem);
  // The callback runs before _values is filled, so Save must work from its argument; it needs
  // _folder, _file and _calls, which are set by now. Calling Save directly also keeps this write
  // out of the tally.
  PreferenceLoad loaded =
      LoadPreferenceFile(_file, _expected, _calls, [this](const PreferenceMap& kept) { return Save(kept); });
  _values = std::move(loaded.values);
  _persistent = loaded.persistent;
}

fs::path FilePreferenceStore::DefaultFolder(std::string* note) {
  BaseFolder base = XdgBaseFolder("XDG_DATA_HOME", ".local/share");
  if (note) *note = base.note;
  // An empty result handed to the constructor would mean the current folder, so a caller has to
  // test for it first.
  return base.path.empty() ? fs::path() : base.path / "cupmatch";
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
  // The bytes are checked only after a save that worked. A string with bad UTF-8 thus returns
  // false and logs on each Set, though the tally counts a good save.
  return SaveAndReport() && SavedAsSet(_file, key, nullptr);
}

bool FilePreferenceStore::SetString(const std::string& key, const std::string& value) {
  _values[key] = value;
  return SaveAndReport() && SavedAsSet(_file, key, &value);
}

bool FilePreferenceStore::SaveAndReport() {
  ++_tally.saves;
  // The load already said that nothing is written in this run; once is enough.
  const std::string problem = _persistent ? Save(_values) : std::string();
  // `problem` is also empty when no save was tried, so _persistent has to be tested too, or a Set
  // that wrote nothing would report success.
  const bool saved = _persistent && problem.empty();
  _tally.unsaved = !saved;
  if (saved) {
    // Three failures in a row log one error, and the next good save logs "after 3 failed saves".
    // The run then starts again at 0, while _tally.failed keeps its 3.
    if (_failedInARow > 0) {
      Log::Info("Preferences: " + _file.string() + " is saved again, after " + std::to_string(_failedInARow) +
                " failed save" + (_failedInARow == 1 ? "" : "s"));
    }
    _failedInARow = 0;
    return true;
  }
  ++_tally.failed;
  // Every save would fail the same way: one line says it, the rest are counted.
  if (_persistent && _failedInARow == 0) {
    Log::Error("Preferences: cannot save " + _file.string() + ": " + problem +
               "; the game goes on, but progress is not saved until a save works (further failures are counted, "
               "not logged)");
  }
  ++_failedInARow;
  return false;
}

std::string FilePreferenceStore::Save(const PreferenceMap& values) {
  // Looked up on every save: a link made or removed while the game runs is followed too.
  const fs::path target = FollowLinks(_file);
  const std::string text = EncodePreferences(values);
  // Measured on the encoded text, which escapes can make longer than the values in memory. The
  // limit is 16 << 20 = 16777216 bytes: a file of exactly that size is still written, one byte
  // more is refused and the file on disk stays as it was.
  if (text.size() > LargestPreferenceFile) {
    return "the file would be " + std::to_string(text.size()) + " bytes, more than the " +
           std::to_string(LargestPreferenceFile >> 20) + " MiB that a start reads";
  }
  // Folders are made for our own file only, never along a link.
  if (target == _file) {
    if (std::string problem = EnsureFolder(_folder, _calls.FsyncFolder); !problem.empty()) return problem;
  }
  // The prefix comes from the target, not the entry: for a link to store.json it is
  // "store.json.tmp.", the name the constructor's second sweep looks for.
  const std::string problem = WriteFileAtomically(target, text, TemporaryPrefixOf(target), _calls);
  if (problem.empty() || target == _file) return problem;
  return "through the link to " + target.string() + ": " + problem;
}

}  // namespace engine
