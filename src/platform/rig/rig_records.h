#pragma once
// What a simulation keeps per rig component from one step to the next (a chain's bone lengths,
// a rope's particles, a ragdoll's constraints), in the order the components were first seen.
//
// A record holds a lifetime-safe reference, so a destroyed component's record reads as absent
// and can never be matched again; a pooled instance under its new id gets a fresh record. Each
// step is one pass: BeginPass, Touch every component that takes part, then Sweep drops the rest.
#include <algorithm>
#include <cstddef>
#include <vector>

#include "platform/core/object.h"

namespace engine {

template <class T, class Data>
class RigRecords {
 public:
  struct Record {
    Ref<T> component;
    Data data{};
    bool seen = false;
  };

  void BeginPass() {
    for (Record& record : _records) record.seen = false;
  }

  // The record of `component`, made the first time it is seen; counts as seen in this pass.
  Record& Touch(T& component) {
    Record* record = Find(component);
    if (record == nullptr) {
      _records.push_back({});
      record = &_records.back();
      record->component = Ref<T>(component);
    }
    record->seen = true;
    return *record;
  }

  Record* Find(const T& component) {
    for (Record& record : _records)
      if (record.component.Id() == component.Id()) return &record;
    return nullptr;
  }

  // Drops the records not touched in this pass, handing each to `release` first (to take what
  // it holds out of a world, say).
  template <class Release>
  void Sweep(Release&& release) {
    for (Record& record : _records)
      if (!record.seen) release(record);
    std::erase_if(_records, [](const Record& record) { return !record.seen; });
  }
  void Sweep() {
    Sweep([](Record&) {});
  }

  auto begin() { return _records.begin(); }
  auto end() { return _records.end(); }
  auto begin() const { return _records.begin(); }
  auto end() const { return _records.end(); }
  std::size_t size() const { return _records.size(); }

 private:
  std::vector<Record> _records;
};

}  // namespace engine
