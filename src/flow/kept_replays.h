#pragma once
// The window's last runs, kept without being asked in $XDG_STATE_HOME/cupmatch/replays. A kept
// file's name starts with the moment its run began, to the microsecond, and a sequence number,
// so that the names sort as the runs began and pruning by name drops the oldest.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// Where the window game keeps its last runs; empty when there is no such place (`note` says why).
std::filesystem::path KeptReplayFolder(std::string* note = nullptr);
// A new file name in `folder` for a run with `seed` started at `now`, which sorts after every
// replay already there, even one of a run begun in the same microsecond or under a clock that
// has since been set back: "20261224-100000.250000-000000-seed9.replay".
std::filesystem::path NewKeptReplayFile(const std::filesystem::path& folder, std::uint64_t seed,
                                        std::chrono::system_clock::time_point now = std::chrono::system_clock::now());
// Deletes all but the newest `keep` replays in `folder`. Returns the problems, one line each.
std::vector<std::string> KeepNewestReplays(const std::filesystem::path& folder, std::size_t keep);
