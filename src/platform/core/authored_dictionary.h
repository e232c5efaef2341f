#pragma once
// A map whose entries are authored (in a data file or a fixture) and read at run time, keeping
// the authored order for iteration and for Values().
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace engine {

template <class K, class V>
class AuthoredDictionary {
 public:
  using Entry = std::pair<K, V>;

  AuthoredDictionary() = default;
  AuthoredDictionary(std::initializer_list<Entry> entries) {
    for (const auto& e : entries) Set(e.first, e.second);
  }

  // Adds the entry, or replaces the value of an existing key in its place.
  void Set(const K& key, V value) {
    for (auto& e : _entries)
      if (e.first == key) {
        e.second = std::move(value);
        return;
      }
    _entries.emplace_back(key, std::move(value));
  }

  // Absence is reported, not raised.
  const V* TryGet(const K& key) const {
    for (const auto& e : _entries)
      if (e.first == key) return &e.second;
    return nullptr;
  }
  bool TryGetValue(const K& key, V& out) const {
    if (const V* v = TryGet(key)) {
      out = *v;
      return true;
    }
    return false;
  }
  bool ContainsKey(const K& key) const { return TryGet(key) != nullptr; }

  // Absence is an error: throws std::out_of_range.
  const V& Get(const K& key) const {
    if (const V* v = TryGet(key)) return *v;
    throw std::out_of_range("key not found in authored dictionary");
  }

  std::vector<V> Values() const {
    std::vector<V> out;
    out.reserve(_entries.size());
    for (const auto& e : _entries) out.push_back(e.second);
    return out;
  }
  const V& ValueAt(std::size_t index) const { return _entries.at(index).second; }
  std::size_t Count() const { return _entries.size(); }
  bool Empty() const { return _entries.empty(); }
  void Clear() { _entries.clear(); }

  auto begin() const { return _entries.begin(); }
  auto end() const { return _entries.end(); }

 private:
  std::vector<Entry> _entries;
};

}  // namespace engine
