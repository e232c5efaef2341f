/*
 * Keeps two process-wide lists: the live events that hold object ids, for RemapAll, and the static
 * events with the function that clears each. Holders carry their own links, so joining and leaving
 * need no search or allocation. Both list heads are function-local statics, built on first use, so
 * static events may register in any order of initialisation.
 */
#include "platform/core/event.h"

#include <algorithm>
#include <utility>

namespace engine {
namespace {

std::vector<std::pair<void*, void (*)(void*)>>& Registry() {
  static std::vector<std::pair<void*, void (*)(void*)>> registry;
  return registry;
}

OwnerIdHolder*& FirstHolder() {
  static OwnerIdHolder* first = nullptr;
  return first;
}

}  // namespace

void OwnerIdHolder::Link() {
  OwnerIdHolder*& first = FirstHolder();
  _next = first;
  if (first != nullptr) first->_prev = this;
  first = this;
}

void OwnerIdHolder::Unlink() {
  if (_prev != nullptr) _prev->_next = _next;
  else FirstHolder() = _next;
  if (_next != nullptr) _next->_prev = _prev;
  _prev = _next = nullptr;
}

void OwnerIdHolder::RemapAll(const PoolRemap& remap) {
  if (remap.Empty()) return;
  for (OwnerIdHolder* h = FirstHolder(); h != nullptr; h = h->_next) h->RemapOwners(remap);
}

void StaticEventRegistry::Add(void* event, void (*clear)(void*)) { Registry().emplace_back(event, clear); }

void StaticEventRegistry::Remove(void* event) {
  auto& r = Registry();
  r.erase(std::remove_if(r.begin(), r.end(), [&](const auto& p) { return p.first == event; }), r.end());
}

void StaticEventRegistry::ClearAll() {
  // Entries stay registered, since the events live on and a later engine's shutdown has to clear
  // them again.
  for (auto& [event, clear] : Registry()) clear(event);
}

}  // namespace engine
