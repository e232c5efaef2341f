/*
 * Keeps a few on/off switches in a small JSON file, read once at construction and rewritten whole
 * on each Set that may write. One table ties the JSON keys to the struct's fields, and both
 * decoding and encoding walk it. The constructor loads through LoadKeptFile, which may call back
 * into Save before the load has returned. If that load reports the file as not persistent, later
 * calls to Set change memory only.
 */
#include "platform/io/settings_file.h"

#include <nlohmann/json.hpp>
#include <utility>
#include <vector>

#include "platform/core/log.h"
#include "platform/io/file_helpers.h"
#include "platform/io/preference_file.h"

namespace engine {
namespace fs = std::filesystem;

namespace {

constexpr const char* kLabel = "Settings";

std::string TemporaryPrefixOf(const fs::path& file) { return file.filename().string() + ".tmp."; }

struct Switch {
  const char* key;
  bool SwitchSettings::*field;
};
// A switch without a row here is neither read nor written.
constexpr Switch kSwitches[] = {
    {"vibration", &SwitchSettings::vibration},
    {"sfx", &SwitchSettings::sfx},
    {"music", &SwitchSettings::music},
};

// Every known key that is there must be a boolean; an unknown key is left for a later version.
FileVerdict Decode(const std::string& bytes, SwitchSettings& settings) {
  FileVerdict verdict;
  nlohmann::json document;
  try {
    document = nlohmann::json::parse(bytes);
  } catch (const nlohmann::json::exception& e) {
    verdict.problem = std::string("is not valid JSON: ") + e.what();
    return verdict;
  }
  if (!document.is_object()) {
    verdict.problem = "is not a JSON object";
    return verdict;
  }
  std::vector<std::string> bad;
  for (const Switch& s : kSwitches) {
    const auto it = document.find(s.key);
    // A missing key leaves the field at the value the caller passed in and is no damage.
    if (it == document.end()) continue;
    if (!it->is_boolean()) {
      bad.push_back(QuotedForLog(s.key) + " (" + it->type_name() + ", not a boolean)");
      continue;
    }
    settings.*s.field = it->get<bool>();
    // With {"vibration": false, "sfx": 1}, kept is 1 and the damage names "sfx" as a number.
    // LoadKeptFile writes a fresh file only when kept is above zero.
    ++verdict.kept;
  }
  if (!bad.empty()) {
    verdict.damage = "holds values that cannot be used for keys ";
    for (std::size_t i = 0; i < bad.size(); ++i) verdict.damage += (i ? ", " : "") + bad[i];
    verdict.damage += "; those are on";
  }
  return verdict;
}

}  // namespace

std::string EncodeSettings(const SwitchSettings& settings) {
  // The ordered variant keeps the table's order; plain json would sort the keys.
  nlohmann::ordered_json document = nlohmann::ordered_json::object();
  for (const Switch& s : kSwitches) document[s.key] = settings.*s.field;
  return document.dump(2) + "\n";
}

FileSettingsStore::FileSettingsStore(fs::path folder, FileCalls calls)
    : _folder(folder.empty() ? fs::path(".") : std::move(folder)), _file(_folder / kFileName), _calls(calls.OrSystem()) {
  for (const std::string& problem : RemoveTemporaries(_folder, TemporaryPrefixOf(_file)))
    Log::Info(std::string(kLabel) + ": " + problem);
  SwitchSettings read;
  const KeptFileLoad loaded = LoadKeptFile(
      _file, kLabel, _calls, [&read](const std::string& bytes) { return Decode(bytes, read); },
      [this, &read] {
        // Save encodes _settings, so the values just read must be there first, or the fresh file
        // would hold the defaults.
        _settings = read;
        return Save();
      });
  // Needed as well as the assignment in the callback, which does not run for a clean or missing
  // file.
  _settings = read;
  _persistent = loaded.persistent;
}

bool FileSettingsStore::Set(const SwitchSettings& settings) {
  // Memory changes before the save, so the new switches hold even when false is returned.
  _settings = settings;
  // The load already said that nothing is written in this run.
  if (!_persistent) return false;
  const std::string problem = Save();
  if (problem.empty()) {
    _failing = false;
    return true;
  }
  // Only the first of a row of failures is logged; a save that works rearms the message.
  if (!_failing) {
    Log::Error(std::string(kLabel) + ": cannot save " + _file.string() + ": " + problem +
               "; the switches hold for this run only until a save works");
  }
  _failing = true;
  return false;
}

std::string FileSettingsStore::Save() {
  const fs::path target = FollowLinks(_file);
  // Only a plain path gets its folder created; the folder a link points into is left to exist
  // already.
  if (target == _file) {
    if (std::string problem = EnsureFolder(_folder, _calls.FsyncFolder); !problem.empty()) return problem;
  }
  // The prefix comes from the target's name, since the temporary is made beside the target and not
  // beside the link.
  return WriteFileAtomically(target, EncodeSettings(_settings), TemporaryPrefixOf(target), _calls);
}

}  // namespace engine
