#pragma once
// Recording a run and playing it again. Inputs are taken at one place: the pointer events each
// frame takes from the input state, whoever queued them (the window, the bot, a test), with
// their points in reference pixels; and the button presses that do not go through the pointer
// yet (flow/button_press.h). A replay feeds them back at the same frames, on the same seed and
// starting progress, and compares the level lines and the state hashes with the recording.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "flow/headless_game.h"
#include "flow/replay_file.h"
#include "platform/engine/engine.h"
#include "platform/core/event.h"
#include "platform/io/preferences.h"

// How often the recording keeps a hash of the state: a divergence is placed within this many frames.
inline constexpr std::uint64_t kStateCheckFrames = 30;

// The state of the scene as far as play goes: every object's activity and placement, the game
// time and the screen. The same run gives the same hash in every build.
std::uint64_t HashGameState(engine::Engine& engine);

// The stored progress the game reads (every key the player data keeps), and a store holding it.
engine::PreferenceMap ReadProgress(const engine::PreferenceStore& store);
std::unique_ptr<engine::PreferenceStore> ProgressStore(const engine::PreferenceMap& progress);

glm::vec2 ToReferencePixels(const glm::vec2& point, const glm::vec2& screen);
glm::vec2 FromReferencePixels(const glm::vec2& point, const glm::vec2& screen);

// Records the run of `engine` from its next frame until it is destroyed.
class ReplayRecorder final : public engine::InputObserver {
 public:
  // `start` holds what the run starts from: program, content, seed, mode, autoplay, progress.
  ReplayRecorder(engine::Engine& engine, ReplayFile start);
  ~ReplayRecorder() override;
  ReplayRecorder(const ReplayRecorder&) = delete;
  ReplayRecorder& operator=(const ReplayRecorder&) = delete;

  void FrameInput(const std::vector<engine::PointerEvent>& events) override;
  // A level's result line, as printed in this frame.
  void AddLine(const std::string& text);
  // Everything so far, closed at the frames played so far.
  ReplayFile Recorded() const;

 private:
  std::uint64_t Frame() const;

  engine::Engine& _engine;
  ReplayFile _file;
  std::uint64_t _startFrame;
  glm::vec2 _screen{0.0f};
  engine::ScopedSubscription _buttons;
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
  // Recorded button presses that found no button to take them, as "frame N: path".
  std::vector<std::string> missedButtons;
  HeadlessRunSummary summary;
};

// Plays `replay` on `engine`, which holds the installed content on the replay's seed and
// progress and has run no frame yet. `onLine` receives each level line as it is played. Stops
// at the first level whose line differs from the recording's.
ReplayResult PlayReplay(engine::Engine& engine, const ReplayFile& replay,
                        const std::function<void(const std::string&)>& onLine);

// Why `replay` would not play the same with this program and content (another version, other
// content), for the player to read; empty when it would.
std::string ReplayMismatch(const ReplayFile& replay, const std::string& program, const std::string& contentHash,
                           const std::filesystem::path& contentFolder);

// "replay matches the recording: 20 levels" or where it differs, one line.
std::string DescribeReplayResult(const ReplayResult& result, const ReplayFile& replay);

// Writes the replay atomically, making its folder. Returns the problem, empty on success.
std::string WriteReplay(const std::filesystem::path& file, const ReplayFile& replay);

// Where the window game keeps its last runs: $XDG_STATE_HOME/cupmatch/replays; empty when there
// is no such place (`note` says why).
std::filesystem::path KeptReplayFolder(std::string* note = nullptr);
// A new file name in `folder` for a run started now with `seed`.
std::filesystem::path NewKeptReplayFile(const std::filesystem::path& folder, std::uint64_t seed);
// Deletes all but the newest `keep` replays in `folder`. Returns the problems, one line each.
std::vector<std::string> KeepNewestReplays(const std::filesystem::path& folder, std::size_t keep);
