#pragma once
// Frame-stepped routines as C++20 coroutines:
//
//   Routine Blink(GameObject& lamp) {
//     for (;;) { lamp.SetActive(!lamp.ActiveSelf()); co_await WaitForSeconds(0.5f); }
//   }
//   RoutineHandle h = engine.Routines().Start(owner, Blink(lamp));
//
// A routine runs its first step inside Start, then resumes in the routines phase of the frame on
// which its wait has elapsed in game time (never the frame it was started on). It ends when it
// returns, when stopped through its handle, or when its owner object is destroyed or deactivated.
// Write routines as free or member functions taking their inputs by value: a lambda coroutine's
// captures die with the lambda.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <vector>

#include "platform/core/coroutine_support.h"
#include "platform/core/object.h"

namespace engine {

class GameObject;

class Routine {
 public:
  struct promise_type {
    double wakeTime = 0.0;
    std::uint64_t earliestFrame = 0;
    std::exception_ptr error;

    Routine get_return_object() { return Routine(coro::coroutine_handle<promise_type>::from_promise(*this)); }
    coro::suspend_always initial_suspend() noexcept { return {}; }
    coro::suspend_always final_suspend() noexcept { return {}; }
    void return_void() noexcept {}
    void unhandled_exception() noexcept { error = std::current_exception(); }
    // Frames are kept once a routine ends and taken by the next of their size: a level schedules
    // its report, a panel its steps, all through play.
    static void* operator new(std::size_t size);
    static void operator delete(void* frame) noexcept;
  };
  using Handle = coro::coroutine_handle<promise_type>;

  Routine(Routine&& other) noexcept : _handle(other._handle) { other._handle = {}; }
  Routine& operator=(Routine&& other) noexcept;
  Routine(const Routine&) = delete;
  Routine& operator=(const Routine&) = delete;
  ~Routine();

 private:
  friend class RoutineScheduler;
  explicit Routine(Handle handle) : _handle(handle) {}
  Handle Release() {
    Handle h = _handle;
    _handle = {};
    return h;
  }
  Handle _handle;
};

// Waits `seconds` of scaled game time; 0 or less still waits until a later frame.
struct WaitForSeconds {
  float seconds;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle handle) const noexcept;
  void await_resume() const noexcept {}
};

// Resumes on the next frame.
struct WaitForFrame {
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle handle) const noexcept;
  void await_resume() const noexcept {}
};

class RoutineHandle {
 public:
  RoutineHandle() = default;
  bool IsRunning() const;
  void Stop() const;
  explicit operator bool() const { return _id != 0; }

 private:
  friend class RoutineScheduler;
  explicit RoutineHandle(std::uint64_t id) : _id(id) {}
  std::uint64_t _id = 0;
};

class RoutineScheduler {
 public:
  RoutineScheduler();
  ~RoutineScheduler();
  RoutineScheduler(const RoutineScheduler&) = delete;
  RoutineScheduler& operator=(const RoutineScheduler&) = delete;

  // Starts on an active owner; on an inactive or destroyed one it logs an error and runs nothing.
  RoutineHandle Start(GameObject& owner, Routine routine);
  void Stop(RoutineHandle handle);
  void StopAllOf(ObjectId owner);
  bool IsRunning(RoutineHandle handle) const;
  std::size_t RunningCount() const;

  // The routines phase: resumes every routine whose wait is over, in start order.
  void Step(double now, std::uint64_t frame);
  // The clock the awaiters read; set by the engine before routines can run.
  void SetClock(double now, std::uint64_t frame) {
    _now = now;
    _frame = frame;
  }
  double Now() const { return _now; }
  std::uint64_t Frame() const { return _frame; }

 private:
  struct Entry {
    std::uint64_t id;
    Routine::Handle handle;
    ObjectId owner;
    bool stopped = false;
    bool running = false;
  };
  void Resume(std::size_t index);
  void Compact();

  std::vector<Entry> _entries;
  std::uint64_t _nextId = 1;
  double _now = 0.0;
  std::uint64_t _frame = 0;
  int _stepDepth = 0;
};

}  // namespace engine
