#pragma once
// Records a run: the pointer events each frame takes from the input state, whoever queued them
// (the window, the bot, a test), in reference pixels; the screen's size; a state hash every
// kStateCheckFrames frames; and the level lines the caller adds.
#include <cstdint>
#include <string>
#include <vector>

#include "flow/replay_file.h"
#include "platform/engine/engine.h"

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
};
