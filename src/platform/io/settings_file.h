#pragma once
// The player's switches (vibration, sound effects, music), kept apart from the progress in
// settings.json beside prefs.json: {"vibration": true, "sfx": true, "music": true}. A missing
// key reads as on; a damaged file is handled as a damaged save is (LoadKeptFile).
#include <filesystem>
#include <string>

#include "platform/io/atomic_file.h"

namespace engine {

struct SwitchSettings {
  bool vibration = true;
  bool sfx = true;
  bool music = true;

  bool operator==(const SwitchSettings&) const = default;
};

std::string EncodeSettings(const SwitchSettings& settings);

class SettingsStore {
 public:
  virtual ~SettingsStore() = default;
  virtual const SwitchSettings& Get() const = 0;
  // Keeps `settings` for this run; false when they could not be made durable.
  virtual bool Set(const SwitchSettings& settings) = 0;
};

class MemorySettingsStore final : public SettingsStore {
 public:
  MemorySettingsStore() = default;
  explicit MemorySettingsStore(const SwitchSettings& settings) : _settings(settings) {}
  const SwitchSettings& Get() const override { return _settings; }
  bool Set(const SwitchSettings& settings) override {
    _settings = settings;
    return true;
  }

 private:
  SwitchSettings _settings;
};

// folder/settings.json, written atomically; the folder is the save's.
class FileSettingsStore final : public SettingsStore {
 public:
  static constexpr const char* kFileName = "settings.json";

  explicit FileSettingsStore(std::filesystem::path folder, FileCalls calls = {});

  const std::filesystem::path& FilePath() const { return _file; }
  // As FilePreferenceStore's.
  bool Persistent() const { return _persistent; }

  const SwitchSettings& Get() const override { return _settings; }
  // A failed save is logged once, until one works again.
  bool Set(const SwitchSettings& settings) override;

 private:
  std::string Save();

  std::filesystem::path _folder;
  std::filesystem::path _file;
  FileCalls _calls;
  SwitchSettings _settings;
  bool _persistent = true;
  bool _failing = false;
};

}  // namespace engine
