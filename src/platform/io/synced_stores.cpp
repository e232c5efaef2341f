/*
 * Each wrapper passes a write to the store it owns, then calls the sync callback, so the callback
 * finds the write already made.
 */
#include "platform/io/synced_stores.h"

#include <utility>

namespace engine {

SyncedPreferenceStore::SyncedPreferenceStore(std::unique_ptr<PreferenceStore> inner, std::function<void()> sync)
    : _inner(std::move(inner)), _sync(std::move(sync)) {
  // Calling an empty std::function throws, so without this test a wrapper given no callback would
  // fail here.
  if (_sync) _sync();
}

bool SyncedPreferenceStore::Synced(bool saved) {
  // A failed save may still have changed the folder (a leftover removed, a file moved aside).
  if (_sync) _sync();
  // The inner store's result alone: `_sync` returns nothing, so true does not promise that the
  // sync worked.
  return saved;
}

// The inner write is an argument, so it finishes before Synced's body runs.
bool SyncedPreferenceStore::SetInt(const std::string& key, int value) { return Synced(_inner->SetInt(key, value)); }

bool SyncedPreferenceStore::SetString(const std::string& key, const std::string& value) {
  return Synced(_inner->SetString(key, value));
}

SyncedSettingsStore::SyncedSettingsStore(std::unique_ptr<SettingsStore> inner, std::function<void()> sync)
    : _inner(std::move(inner)), _sync(std::move(sync)) {
  if (_sync) _sync();
}

bool SyncedSettingsStore::Set(const SwitchSettings& settings) {
  const bool saved = _inner->Set(settings);
  // Runs after a failed save too, as in Synced.
  if (_sync) _sync();
  return saved;
}

// Unlike the two stores, does not sync here; the first sync follows Initialize or an event.
SyncedAnalytics::SyncedAnalytics(std::unique_ptr<Analytics> inner, std::function<void()> sync)
    : _inner(std::move(inner)), _sync(std::move(sync)) {}

void SyncedAnalytics::Initialize() {
  _inner->Initialize();
  if (_sync) _sync();
}

void SyncedAnalytics::AddProgressionEvent(ProgressionStatus status, const std::string& name, std::optional<int> score) {
  _inner->AddProgressionEvent(status, name, score);
  if (_sync) _sync();
}

}  // namespace engine
