#pragma once
// Authored fields: the references and values a template or a data file sets on a component,
// which the game's code never assigns. A component lists them once, by their names:
//
//   template <class Visit> void Reflect(Visit&& visit) {
//     visit("_trigger", _trigger);
//     visit("_renderer", _renderer);
//   }
//
// so that builders, the content loader and tests set them by name, type-checked, while they stay
// private to the component.
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "platform/core/assert.h"

namespace engine {

template <class C, class V>
void SetField(C& component, std::string_view name, V&& value) {
  bool found = false;
  component.Reflect([&](std::string_view field, auto& slot) {
    if (field != name) return;
    using Slot = std::remove_reference_t<decltype(slot)>;
    if constexpr (std::is_assignable_v<Slot&, V&&>) {
      slot = std::forward<V>(value);
      found = true;
    } else {
      ENGINE_ASSERT(false, "authored field '" + std::string(name) + "' has another type");
    }
  });
  ENGINE_ASSERT(found, "no authored field '" + std::string(name) + "'");
}

template <class T, class C>
const T& GetField(C& component, std::string_view name) {
  const T* out = nullptr;
  component.Reflect([&](std::string_view field, auto& slot) {
    using Slot = std::remove_cv_t<std::remove_reference_t<decltype(slot)>>;
    if constexpr (std::is_same_v<Slot, T>) {
      if (field == name) out = &slot;
    }
  });
  ENGINE_ASSERT(out != nullptr, "no authored field '" + std::string(name) + "' of that type");
  return *out;
}

}  // namespace engine
