#pragma once
// The engine: one scene, the game clock, the frame loop and the services the game reaches.
//
// One engine is current at a time (the game's, or a test's); game code reaches it through the
// static facades (Time, Input, Log, Tweens, ...). Destroying the engine destroys the scene and
// clears every static event.
//
// The order of one frame:
//   1. input            the input source queues its events, then the frame's presses are read;
//                       the UI takes those that land on it
//                       (while paused the scene gets none: only the UI's presses count)
//   2. fixed steps      as many as the accumulated game time asks; each runs the physics
//                       backend, then delivers the step's trigger entries
//   3. pointer presses  a press the UI does not take is cast from the main camera into the
//                       scene and delivered to the collider it hits
//   4. first frames     OnStart of components that have not started
//   5. every frame      OnUpdate
//   6. routines         (not while paused)
//   7. repeating invocations (not while paused)
//   8. tweens           game-time ones by the frame's game time, unscaled ones by real time
//   9. destruction      objects whose destruction was requested are torn down and freed
//  10. audio            renders the frame's real seconds where it renders on the game's clock
#include <cstdint>
#include <memory>
#include <optional>

#include "platform/audio/audio.h"
#include "platform/io/analytics.h"
#include "platform/core/game_time.h"
#include "platform/io/haptics.h"
#include "platform/core/input.h"
#include "platform/core/invoker.h"
#include "platform/core/log.h"
#include "platform/physics/physics.h"
#include "platform/io/preferences.h"
#include "platform/io/settings_file.h"
#include "platform/core/routine.h"
#include "platform/core/scene.h"
#include "platform/core/tween.h"

namespace engine {

// The length of a frame on the stepped clock, and of a game frame in the window: inputs are
// counted in these frames, so that a run can be played again.
inline constexpr float kFrameSeconds = 1.0f / 60.0f;

struct EngineSettings {
  float fixedDeltaTime = 1.0f / 60.0f;
  // Past this many fixed steps in one frame the backlog is dropped, so a stall cannot snowball.
  int maxFixedStepsPerFrame = 8;
  // Seeds the engine's random ranges; the clock when unset.
  std::optional<std::uint64_t> randomSeed;
  bool logToStderr = true;
  float screenWidth = 1080.0f;
  float screenHeight = 1920.0f;
  ScreenInsets screenInsets;
};

class Engine {
 public:
  explicit Engine(EngineSettings settings = {});
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  static Engine& Current();
  static bool HasCurrent();

  const EngineSettings& Settings() const { return _settings; }
  void SetScreenSize(float width, float height);
  void SetScreenInsets(const ScreenInsets& insets) { _settings.screenInsets = insets; }

  engine::Scene& Scene() { return *_scene; }
  const GameTime& Time() const { return _time; }
  void SetTimeScale(float scale);
  void SetFixedDeltaTime(float seconds);
  // Stops game time (physics, routines, invocations, game tweens) until let go; the time scale
  // is kept for after. Raises Time::PauseChanged when the state changes.
  void SetPaused(bool paused);
  bool IsPaused() const { return _time.paused; }

  RoutineScheduler& Routines() { return _routines; }
  Invoker& Invocations() { return _invoker; }
  TweenManager& Tweens() { return _tweens; }
  PhysicsWorld& Physics() { return _physics; }
  InputState& Input() { return _input; }
  void SetInputSource(std::unique_ptr<InputSource> source) { _inputSource = std::move(source); }
  void SetPointerHandler(std::unique_ptr<PointerHandler> handler) { _pointerHandler = std::move(handler); }

  PreferenceStore& Preferences() { return *_preferences; }
  void SetPreferences(std::unique_ptr<PreferenceStore> store);
  engine::Analytics& Analytics() { return *_analytics; }
  void SetAnalytics(std::unique_ptr<engine::Analytics> analytics);
  // The player's switches; all on in memory until a store is set.
  SettingsStore& SavedSettings() { return *_savedSettings; }
  void SetSavedSettings(std::unique_ptr<SettingsStore> store);
  // The device behind the vibration switch: nothing reaches it while vibration is off.
  engine::Haptics& Haptics() { return _haptics; }
  void SetHaptics(std::unique_ptr<engine::Haptics> haptics);
  // Silent (NullAudio) unless a runner gives it a real one; null restores the silent one.
  engine::Audio& Audio() { return *_audio; }
  void SetAudio(std::unique_ptr<engine::Audio> audio);

  // Runs one frame of `unscaledDelta` real seconds.
  void RunFrame(float unscaledDelta);

  // Scene hooks.
  void OnObjectDeactivated(GameObject& object);

 private:
  EngineSettings _settings;
  GameTime _time;
  double _fixedAccumulator = 0.0;
  InputState _input;
  std::unique_ptr<InputSource> _inputSource;
  std::unique_ptr<PointerHandler> _pointerHandler;
  RoutineScheduler _routines;
  Invoker _invoker;
  TweenManager _tweens;
  PhysicsWorld _physics;
  std::unique_ptr<PreferenceStore> _preferences;
  std::unique_ptr<engine::Analytics> _analytics;
  std::unique_ptr<SettingsStore> _savedSettings;
  SwitchedHaptics _haptics;
  std::unique_ptr<engine::Audio> _audio;
  std::shared_ptr<LogSink> _stderrSink;
  std::unique_ptr<engine::Scene> _scene;  // last member: destroyed first, while the services still exist
};

// A clock for tests and the headless game: every frame lasts exactly `frameDelta` seconds.
class SteppedClock {
 public:
  explicit SteppedClock(Engine& engine, float frameDelta = kFrameSeconds) : _engine(engine), _frameDelta(frameDelta) {}

  void AdvanceFrames(int frames);
  // Runs whole frames until at least `seconds` of game time have passed; returns early when the
  // time scale is 0 or the game is paused, since then no number of frames would get there.
  void AdvanceSeconds(double seconds);
  float FrameDelta() const { return _frameDelta; }
  void SetFrameDelta(float seconds) { _frameDelta = seconds; }

 private:
  Engine& _engine;
  float _frameDelta;
};

// Shorthands for the current engine's scene.
GameObject& CreateObject(std::string name, Transform* parent = nullptr);
void Destroy(GameObject& object);

}  // namespace engine
