#pragma once
// Game time. Every delay in the game is in scaled game time: a time scale of 0.25 stretches
// each one four times in real time. The pause stops game time on top of the scale, which it
// leaves as it is: a slowed game paused and let go is slowed still.
#include <cstdint>

#include "platform/core/event.h"

namespace engine {

struct GameTime {
  float deltaTime = 0.0f;          // scaled duration of the current frame
  float unscaledDeltaTime = 0.0f;
  float fixedDeltaTime = 1.0f / 60.0f;
  float timeScale = 1.0f;
  bool paused = false;             // game time stands; unscaled time goes on
  double time = 0.0;               // scaled seconds since the engine started
  double unscaledTime = 0.0;
  std::uint64_t frameCount = 0;    // frames begun so far; 0 before the first
};

// Read access for game code, on the current engine.
class Time {
 public:
  static float DeltaTime();
  static float FixedDeltaTime();
  static float TimeScale();
  static void SetTimeScale(float scale);
  static double Now();
  static std::uint64_t FrameCount();
  static bool IsPaused();
  static void SetPaused(bool paused);

  // Raised with the new state whenever the pause begins or ends (game sounds follow it).
  static inline StaticEvent<bool> PauseChanged;
};

}  // namespace engine
