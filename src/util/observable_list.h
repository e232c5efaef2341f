/*
 * Wraps a vector and raises CollectionChanged after Add, RemoveAt or Clear has updated it, so
 * handlers see the new contents.
 */
#pragma once
// A list that announces its own changes.
#include <cstddef>
#include <initializer_list>
#include <vector>

#include "platform/core/event.h"

template <class T>
class ObservableList {
 public:
  ObservableList() = default;
  ObservableList(std::initializer_list<T> items) : _items(items) {}

  engine::Event<> CollectionChanged;

  void Add(T item) {
    _items.push_back(std::move(item));
    CollectionChanged.Raise();
  }
  // An index past the end changes nothing and raises nothing.
  void RemoveAt(std::size_t index) {
    if (index >= _items.size()) return;
    _items.erase(_items.begin() + static_cast<std::ptrdiff_t>(index));
    CollectionChanged.Raise();
  }
  // Raises even when the list was already empty.
  void Clear() {
    _items.clear();
    CollectionChanged.Raise();
  }

  // Unchecked: index must be below Count().
  const T& operator[](std::size_t index) const { return _items[index]; }
  std::size_t Count() const { return _items.size(); }
  auto begin() const { return _items.begin(); }
  auto end() const { return _items.end(); }

 private:
  std::vector<T> _items;
};
