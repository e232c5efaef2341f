#pragma once
// Stores whose files live in a cache that must be written out to last, as the browser's
// IndexedDB folder is: each wraps a store and runs `sync` after every save or event, once the
// bytes are in the file.
#include <functional>
#include <memory>
#include <string>

#include "platform/io/analytics.h"
#include "platform/io/preferences.h"
#include "platform/io/settings_file.h"

namespace engine {

class SyncedPreferenceStore final : public PreferenceStore {
 public:
  // Syncs once at the start too: loading may already have moved a damaged file aside and
  // written back what it could read.
  SyncedPreferenceStore(std::unique_ptr<PreferenceStore> inner, std::function<void()> sync);

  SaveTally Saves() const override { return _inner->Saves(); }
  int GetInt(const std::string& key, int defaultValue) const override { return _inner->GetInt(key, defaultValue); }
  bool SetInt(const std::string& key, int value) override;
  std::string GetString(const std::string& key, const std::string& defaultValue) const override {
    return _inner->GetString(key, defaultValue);
  }
  bool SetString(const std::string& key, const std::string& value) override;
  bool HasKey(const std::string& key) const override { return _inner->HasKey(key); }

  PreferenceStore& Inner() { return *_inner; }

 private:
  bool Synced(bool saved);

  std::unique_ptr<PreferenceStore> _inner;
  std::function<void()> _sync;
};

class SyncedSettingsStore final : public SettingsStore {
 public:
  // Syncs once at the start too, as SyncedPreferenceStore does.
  SyncedSettingsStore(std::unique_ptr<SettingsStore> inner, std::function<void()> sync);

  const SwitchSettings& Get() const override { return _inner->Get(); }
  bool Set(const SwitchSettings& settings) override;

 private:
  std::unique_ptr<SettingsStore> _inner;
  std::function<void()> _sync;
};

class SyncedAnalytics final : public Analytics {
 public:
  SyncedAnalytics(std::unique_ptr<Analytics> inner, std::function<void()> sync);

  void Initialize() override;
  void AddProgressionEvent(ProgressionStatus status, const std::string& name,
                           std::optional<int> score = std::nullopt) override;

 private:
  std::unique_ptr<Analytics> _inner;
  std::function<void()> _sync;
};

}  // namespace engine
