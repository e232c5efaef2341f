#include "platform/core/routine.h"

#include <algorithm>

#include "platform/core/block_cache.h"
#include "platform/core/current_engine.h"
#include "platform/core/game_object.h"
#include "platform/core/log.h"

namespace engine {
namespace {

// Absorbs the rounding of summed frame deltas, so a 0.5 s wait at 60 frames per second ends on
// frame 30 and not 31.
constexpr double kTimeEpsilon = 1e-9;

// Never destroyed: a routine held by a static may end while statics are torn down.
BlockCache& Frames() {
  static BlockCache* frames = new BlockCache(4 * 1024);
  return *frames;
}

}  // namespace

void* Routine::promise_type::operator new(std::size_t size) { return Frames().Take(size); }
void Routine::promise_type::operator delete(void* frame) noexcept { Frames().GiveBack(frame); }

Routine& Routine::operator=(Routine&& other) noexcept {
  if (this != &other) {
    if (_handle) _handle.destroy();
    _handle = other._handle;
    other._handle = {};
  }
  return *this;
}

Routine::~Routine() {
  // A routine that was never handed to the scheduler still owns its suspended frame; after Release
  // the handle is empty and nothing is destroyed here.
  if (_handle) _handle.destroy();
}

void WaitForSeconds::await_suspend(Routine::Handle handle) const noexcept {
  auto& scheduler = CurrentRoutines();
  handle.promise().wakeTime = scheduler.Now() + static_cast<double>(seconds);
  handle.promise().earliestFrame = scheduler.Frame() + 1;
}

void WaitForFrame::await_suspend(Routine::Handle handle) const noexcept {
  auto& scheduler = CurrentRoutines();
  handle.promise().wakeTime = scheduler.Now();
  handle.promise().earliestFrame = scheduler.Frame() + 1;
}

bool RoutineHandle::IsRunning() const {
  return _id != 0 && HasCurrentEngine() && CurrentRoutines().IsRunning(*this);
}

void RoutineHandle::Stop() const {
  if (_id != 0 && HasCurrentEngine()) CurrentRoutines().Stop(*this);
}

// Routines running at once are counted in tens: a list with room for a few hundred does not grow
// in play.
RoutineScheduler::RoutineScheduler() { _entries.reserve(256); }

RoutineScheduler::~RoutineScheduler() {
  for (auto& e : _entries)
    if (e.handle) e.handle.destroy();
}

RoutineHandle RoutineScheduler::Start(GameObject& owner, Routine routine) {
  if (owner.IsTornDown() || !owner.ActiveInHierarchy()) {
    Log::Error("Cannot start a routine on the inactive object '" + owner.Name() + "'.");
    // The routine was not released, so its frame is destroyed with the parameter without having
    // run a step.
    return {};
  }
  const std::uint64_t id = _nextId++;
  _entries.push_back({id, routine.Release(), owner.Id()});
  // The first step may already finish the routine; its entry is then gone or marked stopped, and
  // the returned handle reads as not running.
  Resume(_entries.size() - 1);
  return RoutineHandle(id);
}

void RoutineScheduler::Resume(std::size_t index) {
  // The id and handle are copied because a routine that starts another can make the vector
  // reallocate.
  const std::uint64_t id = _entries[index].id;
  Routine::Handle handle = _entries[index].handle;  // not const: resume() is not, in every library
  _entries[index].running = true;
  // Nothing is erased while a routine runs; the vector may grow, so find the entry again after.
  ++_stepDepth;
  handle.resume();
  --_stepDepth;
  auto it = std::find_if(_entries.begin(), _entries.end(), [&](const Entry& e) { return e.id == id; });
  it->running = false;
  if (handle.done() || it->stopped) {
    // The error lives in the promise, inside the frame, so it is copied out before the frame is
    // destroyed.
    std::exception_ptr error = handle.promise().error;
    handle.destroy();
    it->handle = {};
    it->stopped = true;
    if (_stepDepth == 0) Compact();
    if (error) std::rethrow_exception(error);
  }
}

void RoutineScheduler::Stop(RoutineHandle handle) {
  for (auto& e : _entries) {
    if (e.id != handle._id || e.stopped) continue;
    // Marked before the frame is destroyed, so that the entry counts as ended even if the
    // destructors of its locals ask about it.
    e.stopped = true;
    // A routine that stops itself is destroyed once its step returns.
    if (!e.running) {
      e.handle.destroy();
      e.handle = {};
    }
  }
  if (_stepDepth == 0) Compact();
}

void RoutineScheduler::StopAllOf(ObjectId owner) {
  bool any = false;
  for (auto& e : _entries) {
    if (e.owner != owner || e.stopped) continue;
    e.stopped = true;
    any = true;
    if (!e.running) {
      e.handle.destroy();
      e.handle = {};
    }
  }
  // While any step is in progress the erasing is left to the outermost Step or Resume, whose loop
  // or lookup still relies on the entries.
  if (any && _stepDepth == 0) Compact();
}

bool RoutineScheduler::IsRunning(RoutineHandle handle) const {
  return std::any_of(_entries.begin(), _entries.end(),
                     [&](const Entry& e) { return e.id == handle._id && !e.stopped; });
}

std::size_t RoutineScheduler::RunningCount() const {
  return static_cast<std::size_t>(std::count_if(_entries.begin(), _entries.end(), [](const Entry& e) { return !e.stopped; }));
}

void RoutineScheduler::Step(double now, std::uint64_t frame) {
  SetClock(now, frame);
  ++_stepDepth;
  // Routines started during this pass are appended beyond this count; they have had their first
  // step in Start and must wait for a later frame.
  const std::size_t count = _entries.size();
  try {
    for (std::size_t i = 0; i < count; ++i) {
      Entry& e = _entries[i];
      if (e.stopped) continue;
      // The owner id also stops resolving when a pooled owner is handed out again under a new id,
      // which ends the routines of its earlier use.
      if (ObjectRegistry::Resolve(e.owner) == nullptr) {
        e.stopped = true;
        e.handle.destroy();
        e.handle = {};
        continue;
      }
      const auto& promise = e.handle.promise();
      // Each routine is resumed at most once per call, so a long frame that spans several short
      // waits still advances it by a single step.
      if (frame < promise.earliestFrame || now + kTimeEpsilon < promise.wakeTime) continue;
      Resume(i);
    }
  } catch (...) {
    // An error rethrown by Resume ends the pass: routines later in the list wait for the next
    // Step, and the depth is restored so that erasing works again.
    --_stepDepth;
    Compact();
    throw;
  }
  --_stepDepth;
  Compact();
}

void RoutineScheduler::Compact() {
  std::erase_if(_entries, [](const Entry& e) { return e.stopped && !e.running; });
}

}  // namespace engine
