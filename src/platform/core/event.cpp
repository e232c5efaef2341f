#include "platform/core/event.h"

#include <algorithm>
#include <utility>

namespace engine {
namespace {

std::vector<std::pair<void*, void (*)(void*)>>& Registry() {
  static std::vector<std::pair<void*, void (*)(void*)>> registry;
  return registry;
}

}  // namespace

void StaticEventRegistry::Add(void* event, void (*clear)(void*)) { Registry().emplace_back(event, clear); }

void StaticEventRegistry::Remove(void* event) {
  auto& r = Registry();
  r.erase(std::remove_if(r.begin(), r.end(), [&](const auto& p) { return p.first == event; }), r.end());
}

void StaticEventRegistry::ClearAll() {
  for (auto& [event, clear] : Registry()) clear(event);
}

}  // namespace engine
