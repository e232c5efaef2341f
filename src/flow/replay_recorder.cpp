/*
 * Builds a ReplayFile from a live run by observing the input each frame takes. FrameInput adds
 * screen changes, state hashes and pointer events, the caller adds level lines, and Recorded hands
 * out a copy, so recording can go on after it.
 */
#include "flow/replay_recorder.h"

#include <algorithm>

#include "flow/state_hash.h"

// Whatever events, checks or lines `start` brings are dropped. The engine keeps a pointer to this
// recorder until the destructor clears it, so the engine must outlive it.
ReplayRecorder::ReplayRecorder(engine::Engine& engine, ReplayFile start)
    : _engine(engine), _file(std::move(start)), _startFrame(engine.Time().frameCount) {
  _file.events.clear();
  _file.checks.clear();
  _file.lines.clear();
  _file.frames = 0;
  _engine.Input().SetObserver(this);
}

ReplayRecorder::~ReplayRecorder() { _engine.Input().SetObserver(nullptr); }

std::uint64_t ReplayRecorder::Frame() const { return _engine.Time().frameCount - _startFrame; }

void ReplayRecorder::FrameInput(const std::vector<engine::PointerEvent>& events) {
  const std::uint64_t frame = Frame();
  const glm::vec2 screen(_engine.Settings().screenWidth, _engine.Settings().screenHeight);
  // _screen starts at zero, so the first frame writes its size, and ahead of its pointer events,
  // which a replay scales by it.
  if (screen != _screen) {
    _screen = screen;
    _file.events.push_back({ReplayEvent::Kind::Screen, frame, screen});
  }
  if (frame % kStateCheckFrames == 0) _file.checks.push_back({frame, HashGameState(_engine)});
  for (const engine::PointerEvent& e : events) {
    ReplayEvent::Kind kind = ReplayEvent::Kind::Move;
    if (e.kind == engine::PointerEvent::Kind::Press) kind = ReplayEvent::Kind::Press;
    if (e.kind == engine::PointerEvent::Kind::Release) kind = ReplayEvent::Kind::Release;
    if (e.kind == engine::PointerEvent::Kind::Cancel) kind = ReplayEvent::Kind::Cancel;
    _file.events.push_back({kind, frame, ToReferencePixels(e.position, screen)});
  }
}

void ReplayRecorder::AddLine(const std::string& text) { _file.lines.push_back({Frame(), text}); }

ReplayFile ReplayRecorder::Recorded() const {
  ReplayFile file = _file;
  // The end never falls before the last level line's frame.
  file.frames = std::max<std::uint64_t>(Frame(), file.lines.empty() ? 0 : file.lines.back().frame);
  return file;
}
