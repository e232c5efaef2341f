#pragma once
// The picture's quality, following the device: fewer samples and a coarser shadow map while
// frames run late, finer again once they keep time, never below a floor that keeps the picture
// readable. Told each frame as it begins; the clock is given, so that a test can run it.
#include <chrono>
#include <functional>
#include <vector>

namespace engine {

struct QualityLevel {
  int multisamples = 4;
  // Of the shadow map's texel density: 1 as fine as the settings ask, 0.5 half as fine.
  float shadowScale = 1.0f;
  bool operator==(const QualityLevel&) const = default;
};

class QualityController {
 public:
  using Clock = std::chrono::steady_clock;
  using Now = std::function<Clock::time_point()>;

  struct Options {
    // A frame on time takes this long (seconds).
    double budget = 1.0 / 60.0;
    // Longer than budget * late, a frame is late.
    double late = 1.25;
    // Frames judged together for a step down: half of them late steps down.
    int window = 30;
    // Frames in a row none of them late before a step up is tried; doubled each time a step up
    // turns out late within a window, so that a device just over the line does not flicker.
    int upAfter = 180;
    int upAfterMost = 3600;
    // Longer than this the gap is a stall (a hidden window, a load), not a frame.
    double stall = 0.25;
  };

  // From the finest level down to the floor.
  static const std::vector<QualityLevel>& Levels();

  explicit QualityController(Now now);
  QualityController(Now now, const Options& options);

  // A frame begins: the time since the last one began is that frame's.
  void FrameStarted();

  // 0 the finest, Levels().size() - 1 the floor.
  int Level() const { return _level; }
  const QualityLevel& Current() const { return Levels()[static_cast<std::size_t>(_level)]; }

 private:
  void Step(int by);

  Now _now;
  Options _options;
  bool _started = false;
  Clock::time_point _last;
  int _level = 0;
  int _judged = 0;      // frames in the current window
  int _lateCount = 0;   // of them late
  int _onTime = 0;      // frames in a row not late
  int _upAfter = 0;
  int _sinceUp = -1;    // frames since the last step up, while within a window of it
};

}  // namespace engine
