#pragma once
// Repeating invocations by name, in game time: InvokeRepeating(owner, "Pulse", 0, 0.4, fn).
// An invocation is due at start + delay, then every interval after that (on a fixed grid, so it
// does not drift); it fires at most once per frame, in the invocations phase of the first frame
// whose game time has reached it. It runs while its owner exists, active or not, until cancelled.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/object.h"

namespace engine {

class Component;

class Invoker {
 public:
  void InvokeRepeating(const Component& owner, std::string name, float delay, float interval,
                       std::function<void()> callback);
  void Invoke(const Component& owner, std::string name, float delay, std::function<void()> callback);
  // Cancels every invocation of that name on the owner; nothing happens when there is none.
  void CancelInvoke(const Component& owner, std::string_view name);
  void CancelInvoke(const Component& owner);
  bool IsInvoking(const Component& owner, std::string_view name) const;
  std::size_t Count() const;

  void SetClock(double now) { _now = now; }
  // The invocations phase.
  void Step(double now);

 private:
  struct Entry {
    std::uint64_t id;
    ObjectId owner;
    std::string name;
    double due;
    double interval;  // below 0 for a single invocation
    std::function<void()> callback;
    bool cancelled = false;
  };
  void Add(const Component& owner, std::string name, float delay, double interval, std::function<void()> callback);

  std::vector<Entry> _entries;
  std::uint64_t _nextId = 1;
  double _now = 0.0;
  int _stepDepth = 0;
};

}  // namespace engine
