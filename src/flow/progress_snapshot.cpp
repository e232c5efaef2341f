/*
 * Copies the player data's stored keys from a preference store into a map, and builds an in-memory
 * store from such a map.
 */
#include "flow/progress_snapshot.h"

#include "progress/player_data.h"

engine::PreferenceMap ReadProgress(const engine::PreferenceStore& store) {
  engine::PreferenceMap progress;
  for (const auto& [key, kind] : PlayerData::StoredKinds()) {
    // An absent key stays absent, so the fallbacks below are not recorded as stored values.
    if (!store.HasKey(key)) continue;
    if (kind == engine::PreferenceKind::Int)
      progress[key] = store.GetInt(key, 0);
    else
      progress[key] = store.GetString(key, "");
  }
  return progress;
}

std::unique_ptr<engine::PreferenceStore> ProgressStore(const engine::PreferenceMap& progress) {
  auto store = std::make_unique<engine::MemoryPreferenceStore>();
  for (const auto& [key, value] : progress) {
    if (const int* number = std::get_if<int>(&value))
      store->SetInt(key, *number);
    else
      store->SetString(key, std::get<std::string>(value));
  }
  return store;
}
