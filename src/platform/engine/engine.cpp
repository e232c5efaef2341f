/*
 * Builds the services of one running game, publishes that engine through a file-level pointer, and
 * drives it frame by frame. RunFrame first settles the frame's clocks, then hands them to the
 * phases in a fixed order, so work scheduled in one phase is timed by the same frame as the next.
 * The static facades at the end hold no state: they look up the current engine at each call.
 * SteppedClock drives the same RunFrame with a constant real-time step.
 */
#include "platform/engine/engine.h"

#include <cmath>

#include "platform/core/assert.h"
#include "platform/core/current_engine.h"
#include "platform/core/event.h"
#include "platform/core/random.h"
#include "platform/render/rendering.h"
#include "platform/ui/ui_layout.h"

namespace engine {
namespace {

// Not owning: the constructor sets it and the destructor clears it, so engines may follow one
// another but not overlap.
Engine* g_current = nullptr;

// Lets a fixed step run when rounding leaves the accumulated time a hair short of it, instead of
// one frame late.
constexpr double kTimeEpsilon = 1e-9;

double CurrentGameTime() { return g_current ? g_current->Time().time : 0.0; }

}  // namespace

// The haptics switch reads _savedSettings at each call, not once here, so a store set later takes
// effect without rebuilding the wrapper.
Engine::Engine(EngineSettings settings)
    : _settings(settings),
      _preferences(std::make_unique<MemoryPreferenceStore>()),
      _analytics(std::make_unique<NullAnalytics>()),
      _savedSettings(std::make_unique<MemorySettingsStore>()),
      _haptics(std::make_unique<NullHaptics>(), [this] { return _savedSettings->Get().vibration; }),
      _audio(std::make_unique<NullAudio>()) {
  ENGINE_ASSERT(g_current == nullptr, "only one engine may run at a time");
  // Set before the scene is built, so code reached from the lines below can already use Current().
  g_current = this;
  _time.fixedDeltaTime = settings.fixedDeltaTime;
  if (settings.randomSeed)
    Random::Seed(*settings.randomSeed);
  else
    Random::SeedFresh();
  if (settings.logToStderr) {
    _stderrSink = std::make_shared<StderrLogSink>();
    Log::AddSink(_stderrSink);
  }
  Log::SetClock(&CurrentGameTime);
  // Screen presses reach the scene through the main camera.
  _physics.SetPointerRaycaster(std::make_unique<MainCameraRaycaster>());
  _pointerHandler = std::make_unique<UiInput>();
  _scene = std::make_unique<engine::Scene>(*this);
  _physics.AttachScene(*_scene);
}

Engine::~Engine() {
  // Must go while g_current is still set: left to member destruction, the scene would be torn down
  // after this body, when teardown code calling a facade would meet the assertion in Current().
  _scene.reset();
  StaticEventRegistry::ClearAll();
  if (_stderrSink) Log::RemoveSink(_stderrSink);
  Log::SetClock(nullptr);
  g_current = nullptr;
}

Engine& Engine::Current() {
  ENGINE_ASSERT(g_current != nullptr, "no engine is running");
  return *g_current;
}

bool Engine::HasCurrent() { return g_current != nullptr; }

void Engine::SetScreenSize(float width, float height) {
  _settings.screenWidth = width;
  _settings.screenHeight = height;
}

void Engine::SetTimeScale(float scale) { _time.timeScale = scale < 0.0f ? 0.0f : scale; }

void Engine::SetFixedDeltaTime(float seconds) {
  // A step of zero would never drain the accumulator in RunFrame, so such values leave the old
  // step in place.
  if (seconds > 0.0f) _time.fixedDeltaTime = seconds;
}

void Engine::SetPaused(bool paused) {
  // Listeners hear changes only, and the new state is stored before they are called.
  if (_time.paused == paused) return;
  _time.paused = paused;
  engine::Time::PauseChanged.Raise(paused);
}

void Engine::SetSavedSettings(std::unique_ptr<SettingsStore> store) {
  if (store) _savedSettings = std::move(store);
}

void Engine::SetPreferences(std::unique_ptr<PreferenceStore> store) {
  if (store) _preferences = std::move(store);
}

void Engine::SetAnalytics(std::unique_ptr<engine::Analytics> analytics) {
  if (analytics) _analytics = std::move(analytics);
}

void Engine::SetHaptics(std::unique_ptr<engine::Haptics> haptics) {
  if (haptics) _haptics.SetDevice(std::move(haptics));
}

void Engine::SetAudio(std::unique_ptr<engine::Audio> audio) {
  // _audio is never left null, because RunFrame uses it unchecked.
  _audio = audio ? std::move(audio) : std::make_unique<NullAudio>();
}

void Engine::OnObjectDeactivated(GameObject& object) { _routines.StopAllOf(object.Id()); }

void Engine::RunFrame(float unscaledDelta) {
  unscaledDelta = std::max(0.0f, unscaledDelta);
  ++_time.frameCount;
  _time.unscaledDeltaTime = unscaledDelta;
  // Read once, so a pause or resume made during the frame takes effect on the next one and the
  // phases below agree.
  const bool paused = _time.paused;
  // At time scale 0.5, a real delta of 0.02 s gives 0.01 s of game time.
  _time.deltaTime = paused ? 0.0f : unscaledDelta * _time.timeScale;
  _time.time += _time.deltaTime;
  _time.unscaledTime += unscaledDelta;
  _routines.SetClock(_time.time, _time.frameCount);
  _invoker.SetClock(_time.time);
  _tweens.SetFrame(_time.frameCount);

  // 1. input
  if (_inputSource) _inputSource->Poll(_input);
  _input.BeginFrame();
  if (_pointerHandler) _pointerHandler->Handle(_input);
  // A tap on the stopped scene would swing the hands as the game goes on again.
  if (paused) _input.TakePress();

  // 2. fixed steps
  if (!paused) {
    _fixedAccumulator += _time.deltaTime;
    int steps = 0;
    const double fixed = _time.fixedDeltaTime;
    // With steps of 1/60 s, a 0.04 s frame runs two and carries about 0.007 s over to the next
    // frame.
    while (_fixedAccumulator + kTimeEpsilon >= fixed && steps < _settings.maxFixedStepsPerFrame) {
      _fixedAccumulator -= fixed;
      ++steps;
      _physics.FixedStep(_time.fixedDeltaTime);
    }
    // A 0.5 s frame stops at the default 8 steps with about 0.37 s left, which is dropped; a
    // remainder of one step or less is kept.
    if (steps == _settings.maxFixedStepsPerFrame && _fixedAccumulator > fixed) _fixedAccumulator = 0.0;
  }

  // 3. pointer presses
  _physics.PointerPhase(_input.PrimaryPressedThisFrame(), _input.PointerPosition());

  // 4-5. first frames, every frame
  _scene->RunStarts();
  _scene->RunUpdates();

  // 6-8. routines, invocations, tweens
  if (!paused) {
    _routines.Step(_time.time, _time.frameCount);
    _invoker.Step(_time.time);
  }
  // Runs while paused too: deltaTime is then 0, so only unscaled tweens move.
  _tweens.Step(_time.deltaTime, unscaledDelta, _time.frameCount);

  // 9. destruction
  _scene->ProcessDestroyQueue();

  // 10. audio: what this frame started is heard from the frame's first sample
  _audio->Advance(unscaledDelta);
}

void SteppedClock::AdvanceFrames(int frames) {
  for (int i = 0; i < frames; ++i) _engine.RunFrame(_frameDelta);
}

// At 1/60 s a frame and time scale 0.5, asking for 0.02 s takes three frames and ends at 0.025 s.
// The small margin keeps rounding in the summed time from costing an extra frame.
void SteppedClock::AdvanceSeconds(double seconds) {
  // Game seconds: under slow motion the same span takes more frames. Whole frames, stopping at
  // the first that reaches it.
  const double until = _engine.Time().time + seconds - 1e-6;
  while (_engine.Time().time < until) {
    const double before = _engine.Time().time;
    AdvanceFrames(1);
    if (_engine.Time().time <= before) break;  // time scale 0: game time stands still
  }
}

GameObject& CreateObject(std::string name, Transform* parent) {
  return Engine::Current().Scene().CreateObject(std::move(name), parent);
}

// Uses the object's own scene, not the current engine's.
void Destroy(GameObject& object) { object.Scene().Destroy(object); }

float Time::DeltaTime() { return Engine::Current().Time().deltaTime; }
float Time::FixedDeltaTime() { return Engine::Current().Time().fixedDeltaTime; }
float Time::TimeScale() { return Engine::Current().Time().timeScale; }
void Time::SetTimeScale(float scale) { Engine::Current().SetTimeScale(scale); }
double Time::Now() { return Engine::Current().Time().time; }
std::uint64_t Time::FrameCount() { return Engine::Current().Time().frameCount; }
bool Time::IsPaused() { return Engine::Current().IsPaused(); }
void Time::SetPaused(bool paused) { Engine::Current().SetPaused(paused); }

bool Input::PrimaryPressedThisFrame() { return Engine::Current().Input().PrimaryPressedThisFrame(); }
bool Input::PrimaryHeld() { return Engine::Current().Input().PrimaryHeld(); }
glm::vec2 Input::PointerPosition() { return Engine::Current().Input().PointerPosition(); }

float Screen::Width() { return Engine::Current().Settings().screenWidth; }
float Screen::Height() { return Engine::Current().Settings().screenHeight; }
ScreenInsets Screen::SafeInsets() { return Engine::Current().Settings().screenInsets; }

// The one query here that may be made with no engine running; the Current... functions below
// assert that there is one.
bool HasCurrentEngine() { return Engine::HasCurrent(); }
engine::Scene& CurrentScene() { return Engine::Current().Scene(); }
RoutineScheduler& CurrentRoutines() { return Engine::Current().Routines(); }
TweenManager& CurrentTweens() { return Engine::Current().Tweens(); }
PhysicsWorld& CurrentPhysics() { return Engine::Current().Physics(); }
void NotifyObjectDeactivated(Engine& engine, GameObject& object) { engine.OnObjectDeactivated(object); }

}  // namespace engine
