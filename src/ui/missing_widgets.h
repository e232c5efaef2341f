#pragma once
// Widget references are authored and may be left empty (or point at a widget that is gone).
// Code that needs one asks through here: an empty one is skipped, and reported once per
// component and field so that repeated animations do not flood the log.
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/object.h"

class MissingWidgets {
 public:
  template <class T>
  T* Get(const engine::Ref<T>& ref, const engine::Component& owner, std::string_view field) {
    if (T* widget = ref.Get()) return widget;
    Report(owner, field);
    return nullptr;
  }

  void Report(const engine::Component& owner, std::string_view field);

 private:
  std::vector<std::string> _reported;
};
