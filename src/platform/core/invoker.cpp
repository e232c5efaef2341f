/*
 * Keeps timed callbacks in one flat list and fires the due ones when Step is given the current
 * time. Entries hold their owner's id rather than a pointer, so one whose owner no longer resolves
 * is dropped, not called. Cancelling sets a flag and erases at once only outside Step, which walks
 * the list by index.
 */
#include "platform/core/invoker.h"

#include <algorithm>

#include "platform/core/component.h"

namespace engine {
namespace {

// Repeated addition can leave a due time a hair above the clock value it should equal; without
// this slack the call would slip to a later Step.
constexpr double kTimeEpsilon = 1e-9;

}  // namespace

void Invoker::Add(const Component& owner, std::string name, float delay, double interval,
                  std::function<void()> callback) {
  _entries.push_back({_nextId++, owner.Id(), std::move(name), _now + static_cast<double>(delay), interval,
                      std::move(callback)});
}

void Invoker::InvokeRepeating(const Component& owner, std::string name, float delay, float interval,
                              std::function<void()> callback) {
  // An interval of 0 or less fires once per frame rather than spinning within one.
  Add(owner, std::move(name), delay, std::max(0.0, static_cast<double>(interval)), std::move(callback));
}

void Invoker::Invoke(const Component& owner, std::string name, float delay, std::function<void()> callback) {
  Add(owner, std::move(name), delay, -1.0, std::move(callback));
}

void Invoker::CancelInvoke(const Component& owner, std::string_view name) {
  for (auto& e : _entries)
    if (e.owner == owner.Id() && e.name == name) e.cancelled = true;
  if (_stepDepth == 0) std::erase_if(_entries, [](const Entry& e) { return e.cancelled; });
}

void Invoker::CancelInvoke(const Component& owner) {
  for (auto& e : _entries)
    if (e.owner == owner.Id()) e.cancelled = true;
  if (_stepDepth == 0) std::erase_if(_entries, [](const Entry& e) { return e.cancelled; });
}

bool Invoker::IsInvoking(const Component& owner, std::string_view name) const {
  return std::any_of(_entries.begin(), _entries.end(), [&](const Entry& e) {
    return !e.cancelled && e.owner == owner.Id() && e.name == name && ObjectRegistry::Resolve(e.owner) != nullptr;
  });
}

std::size_t Invoker::Count() const {
  return static_cast<std::size_t>(std::count_if(_entries.begin(), _entries.end(), [](const Entry& e) {
    return !e.cancelled && ObjectRegistry::Resolve(e.owner) != nullptr;
  }));
}

void Invoker::Step(double now) {
  _now = now;
  ++_stepDepth;
  // Fixed before the loop, so an entry added by a callback waits for the next Step even with a
  // delay of 0.
  const std::size_t count = _entries.size();
  for (std::size_t i = 0; i < count; ++i) {
    if (_entries[i].cancelled) continue;
    if (ObjectRegistry::Resolve(_entries[i].owner) == nullptr) {
      _entries[i].cancelled = true;
      continue;
    }
    if (now + kTimeEpsilon < _entries[i].due) continue;
    if (_entries[i].interval < 0.0) {
      // Flagged before the call, so IsInvoking no longer counts this entry inside its own
      // callback.
      _entries[i].cancelled = true;
    } else {
      // Moves on from the due time, not from now: due 1.0 with interval 0.4 and now 2.0 fires once
      // and becomes due at 1.4, so missed calls are made up one per Step.
      _entries[i].due += _entries[i].interval;
      // Just past now, so another Step at the same time does not fire it again.
      if (_entries[i].interval == 0.0) _entries[i].due = now + 1e-6;
    }
    // The callback may add entries (the vector may move) or cancel this one: copy it first.
    auto callback = _entries[i].callback;
    if (callback) callback();
  }
  --_stepDepth;
  std::erase_if(_entries, [](const Entry& e) { return e.cancelled; });
}

}  // namespace engine
