#pragma once
// Playing a replay: its inputs fed back at the same frames, on the same seed and starting
// progress, with the level lines and the state hashes compared with the recording's.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "flow/headless_game.h"
#include "flow/replay_file.h"
#include "platform/engine/engine.h"

struct ReplayLimits {
  // Stop after this many game seconds, 0 for no limit; a replay stopped so has failed.
  double maxGameSeconds = 0.0;
};

struct ReplayResult {
  bool matches = false;
  // Level lines the replay printed.
  std::vector<std::string> lines;
  // The first level (from 0, in the order played) whose line differs or is missing or extra.
  std::optional<std::size_t> differingLevel;
  // The first state check that differed, and the last one before it that matched.
  std::optional<std::uint64_t> divergedBy;
  std::optional<std::uint64_t> matchedAt;
  // The frame the game-seconds limit stopped the replay at, before the recording's end.
  std::optional<std::uint64_t> stoppedAt;
  HeadlessRunSummary summary;
};

// Plays `replay` on `engine`, which holds the installed content on the replay's seed and
// progress and has run no frame yet. `onLine` receives each level line as it is played. Stops
// at the first level whose line differs from the recording's, or at the limit.
ReplayResult PlayReplay(engine::Engine& engine, const ReplayFile& replay,
                        const std::function<void(const std::string&)>& onLine, const ReplayLimits& limits = {});

// Why `replay` would not play the same with this program and content (another version, other
// content), for the player to read; empty when it would.
std::string ReplayMismatch(const ReplayFile& replay, const std::string& program, const std::string& contentHash,
                           const std::filesystem::path& contentFolder);

// "replay matches the recording: 20 levels" or where it differs, one line.
std::string DescribeReplayResult(const ReplayResult& result, const ReplayFile& replay, const ReplayLimits& limits = {});
