#include "platform/render/quality.h"

#include <algorithm>
#include <utility>

namespace engine {

const std::vector<QualityLevel>& QualityController::Levels() {
  // Samples go first (they cost the most on every pixel), the shadow map's texels after; at
  // the floor edges are plain and shadows soft, but every shadow still shows.
  static const std::vector<QualityLevel> levels = {
      {4, 1.0f}, {2, 1.0f}, {2, 0.75f}, {1, 0.75f}, {1, 0.5f},
  };
  return levels;
}

QualityController::QualityController(Now now) : QualityController(std::move(now), Options{}) {}

QualityController::QualityController(Now now, const Options& options)
    : _now(std::move(now)), _options(options), _upAfter(options.upAfter) {}

void QualityController::FrameStarted() {
  const Clock::time_point now = _now();
  if (!_started) {
    _started = true;
    _last = now;
    return;
  }
  const double seconds = std::chrono::duration<double>(now - _last).count();
  _last = now;
  if (seconds > _options.stall) {
    // Says nothing about the drawing: the judging starts again.
    _judged = _lateCount = _onTime = 0;
    return;
  }
  const bool late = seconds > _options.budget * _options.late;
  ++_judged;
  if (late) {
    ++_lateCount;
    _onTime = 0;
  } else {
    ++_onTime;
  }
  if (_sinceUp >= 0 && ++_sinceUp > _options.window) _sinceUp = -1;
  if (2 * _lateCount >= _options.window) {
    // A step up that did not hold: the next waits longer.
    if (_sinceUp >= 0) _upAfter = std::min(_upAfter * 2, _options.upAfterMost);
    Step(+1);
    return;
  }
  if (_judged >= _options.window) _judged = _lateCount = 0;
  if (_onTime >= _upAfter && _level > 0) {
    Step(-1);
    _sinceUp = 0;
  }
}

void QualityController::Step(int by) {
  const int floor = static_cast<int>(Levels().size()) - 1;
  _level = std::clamp(_level + by, 0, floor);
  _judged = _lateCount = _onTime = 0;
  _sinceUp = -1;
}

}  // namespace engine
