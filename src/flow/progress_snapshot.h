#pragma once
// The stored progress a run starts from, as a replay keeps it: every key the player data keeps.
#include <memory>

#include "platform/io/preferences.h"

engine::PreferenceMap ReadProgress(const engine::PreferenceStore& store);
// A store in memory holding `progress`, for a replay to play on without touching the player's.
std::unique_ptr<engine::PreferenceStore> ProgressStore(const engine::PreferenceMap& progress);
