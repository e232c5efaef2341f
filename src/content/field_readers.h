/*
 * Turns authored JSON into setters in two phases. ReadReflected walks a component's Reflect list,
 * and for a key the JSON holds, ReadField picks a branch from the field's C++ type, checks the
 * value through the FieldContext and returns an Apply closure. That closure joins the plans and
 * runs later on a component being built, with a BuildContext that turns Targets into live objects.
 * ReadField calls itself for list elements and dictionary values, and hands events to
 * ReadBindings. A value that fails yields nullopt and no plan, while its siblings are still read
 * so that their problems are reported too.
 */
#pragma once
// Reading one authored field by its C++ type. Each reader checks the value now and returns how
// to set it on a built component later, when references can be resolved to live objects.
#include <algorithm>
#include <concepts>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "content/json_values.h"
#include "content/model.h"
#include "content/records.h"
#include "platform/core/authored_dictionary.h"
#include "platform/core/event.h"
#include "platform/core/object.h"
#include "platform/core/object_template.h"
#include "platform/render/rendering.h"

namespace content {

// The closures made here do not change what they captured, so one can be run again for another
// slot.
template <class Slot>
using Apply = std::function<void(Slot&, const BuildContext&)>;

namespace detail {

// This trait and the ones below drive the choice of branch in ReadField: the primary template
// answers false, and a specialization answers true and exposes the inner type.
template <class T>
struct RefOf : std::false_type {};
template <class T>
struct RefOf<engine::Ref<T>> : std::true_type {
  using type = T;
};

template <class T>
struct TemplateOf : std::false_type {};
template <class T>
struct TemplateOf<engine::Template<T>> : std::true_type {
  using type = T;
};

template <class T>
struct VectorOf : std::false_type {};
template <class T, class A>
struct VectorOf<std::vector<T, A>> : std::true_type {
  using type = T;
};

// Only these two pointer types count as records; the flag tells ReadRecord which of the two kinds
// to read.
template <class T>
struct RecordOf : std::false_type {};
template <>
struct RecordOf<LevelDataPtr> : std::true_type {
  static constexpr bool tutorial = false;
};
template <>
struct RecordOf<TutorialLevelDataPtr> : std::true_type {
  static constexpr bool tutorial = true;
};

// Matches the game's dictionary types, which derive from AuthoredDictionary.
template <class K, class V>
std::pair<K, V> DictionaryEntry(const engine::AuthoredDictionary<K, V>*);
// Used only inside decltype and requires: passing a pointer to a derived class lets the compiler
// deduce the arguments of its BoundEvent base.
template <class... A>
std::tuple<A...> EventArguments(const engine::BoundEvent<A...>*);

template <class T>
concept Dictionary = requires { DictionaryEntry(static_cast<const T*>(nullptr)); };
template <class T>
concept BoundEventType = requires { EventArguments(static_cast<const T*>(nullptr)); };
// Holds for a type that has a ReadValue overload returning exactly bool, so adding an overload is
// enough to make a new value type readable.
template <class T>
concept Plain = requires(const Json& j, const Reporter& r, const std::string& s, T& t) {
  { ReadValue(j, r, s, t) } -> std::same_as<bool>;
};

}  // namespace detail

// Binds the listeners of an event: [{ "handler": "GameOverPanel.OnSuccessButtonClicked",
// "target": "<path>", "argument": ... }].
template <class Event>
std::optional<Apply<Event>> ReadBindings(const Json& value, FieldContext& ctx, const std::string& at);

// Reads a value for a field of type Slot; nullopt (after reporting) when it cannot be used.
template <class Slot>
std::optional<Apply<Slot>> ReadField(const Json& value, FieldContext& ctx, const std::string& at,
                                     const std::optional<Range>& range = std::nullopt) {
  // The first matching branch wins, at compile time, so the special slot types are tested before
  // the general Plain case.
  if constexpr (detail::RefOf<Slot>::value) {
    using T = typename detail::RefOf<Slot>::type;
    // An authored null clears the slot, whereas a key left out makes no plan and keeps the
    // component's own default.
    if (value.is_null()) return Apply<Slot>([](Slot& slot, const BuildContext&) { slot.Reset(); });
    // The reference is checked now but kept as a Target, because the object it names is looked up
    // only when the plan runs.
    const std::optional<Target> target = ctx.ResolveRef(value, at, Want<T>());
    if (!target) return std::nullopt;
    return Apply<Slot>([t = *target](Slot& slot, const BuildContext& build) { slot = Slot(build.Get<T>(t)); });
  } else if constexpr (detail::TemplateOf<Slot>::value) {
    using T = typename detail::TemplateOf<Slot>::type;
    if (value.is_null()) return Apply<Slot>([](Slot& slot, const BuildContext&) { slot = Slot(); });
    const std::optional<engine::TemplatePtr> found = ctx.ResolveTemplate(value, at, Want<T>());
    if (!found) return std::nullopt;
    // Weak: a template may list templates (itself too) without keeping them alive in a cycle.
    std::weak_ptr<const engine::ObjectTemplate> weak = *found;
    // Locked only when applied: the template's owner must still hold it by then, or the slot
    // receives a null template.
    return Apply<Slot>([weak](Slot& slot, const BuildContext&) { slot = Slot(weak.lock()); });
  } else if constexpr (std::is_same_v<Slot, engine::MaterialPtr>) {
    if (value.is_null()) return Apply<Slot>([](Slot& slot, const BuildContext&) { slot = nullptr; });
    const std::optional<engine::MaterialPtr> material = ctx.ResolveMaterial(value, at);
    if (!material) return std::nullopt;
    return Apply<Slot>([m = *material](Slot& slot, const BuildContext&) { slot = m; });
  } else if constexpr (detail::RecordOf<Slot>::value) {
    auto record = ReadRecord(value, ctx, at, detail::RecordOf<Slot>::tutorial);
    if (!record) return std::nullopt;
    using Stored = typename Slot::element_type;
    // The cast is unchecked and relies on the tutorial flag having selected the record kind that
    // matches Slot. Every slot set by this closure shares the one record.
    std::shared_ptr<Stored> typed = std::static_pointer_cast<std::remove_const_t<Stored>>(record);
    return Apply<Slot>([typed](Slot& slot, const BuildContext&) { slot = typed; });
  } else if constexpr (detail::VectorOf<Slot>::value) {
    using E = typename detail::VectorOf<Slot>::type;
    if (!value.is_array()) {
      ctx.TypeError(at, value, "a list");
      return std::nullopt;
    }
    std::vector<Apply<E>> items;
    // Reading goes on after a bad element: if the second of three fails, the third is still
    // checked, and then the whole list is refused rather than set with a gap.
    bool ok = true;
    for (std::size_t i = 0; i < value.size(); ++i) {
      // A range given for a list applies to each element, not to its length.
      if (auto item = ReadField<E>(value[i], ctx, Child(at, i), range))
        items.push_back(std::move(*item));
      else
        ok = false;
    }
    if (!ok) return std::nullopt;
    return Apply<Slot>([items](Slot& slot, const BuildContext& build) {
      // Built aside and then moved in, so the authored list replaces default elements instead of
      // adding to them; an empty list empties the slot.
      Slot list;
      for (const auto& item : items) {
        E element{};
        item(element, build);
        list.push_back(std::move(element));
      }
      slot = std::move(list);
    });
  } else if constexpr (detail::Dictionary<Slot>) {
    using Entry = decltype(detail::DictionaryEntry(static_cast<const Slot*>(nullptr)));
    using K = typename Entry::first_type;
    using V = typename Entry::second_type;
    if (!value.is_object()) {
      ctx.TypeError(at, value, "an object of entries");
      return std::nullopt;
    }
    // A vector of pairs keeps the entries in file order, and they are set in that order later.
    std::vector<std::pair<K, Apply<V>>> entries;
    bool ok = true;
    for (const auto& [key, item] : value.items()) {
      const std::string path = Child(at, key);
      K k{};
      // JSON keys are strings, so the key is wrapped as a JSON value and goes through the same
      // ReadValue as any other value of type K.
      if (!ReadValue(Json(key), ctx, path, k)) {
        ok = false;
        continue;
      }
      // No range is passed on, so a range on a dictionary field does not reach its values.
      if (auto read = ReadField<V>(item, ctx, path))
        entries.emplace_back(k, std::move(*read));
      else
        ok = false;
    }
    if (!ok) return std::nullopt;
    return Apply<Slot>([entries](Slot& slot, const BuildContext& build) {
      // Without this, entries set by the component's constructor would remain beside the authored
      // ones.
      slot.Clear();
      for (const auto& [k, read] : entries) {
        V v{};
        read(v, build);
        slot.Set(k, std::move(v));
      }
    });
  } else if constexpr (detail::BoundEventType<Slot>) {
    return ReadBindings<Slot>(value, ctx, at);
  } else if constexpr (detail::Plain<Slot>) {
    Slot read{};
    if (!ReadValue(value, ctx, at, read)) return std::nullopt;
    // A range matters only for numbers; for other plain types, bool included, it is ignored.
    if constexpr (std::is_arithmetic_v<Slot> && !std::is_same_v<Slot, bool>) {
      if (range && !range->Check(static_cast<float>(read), ctx, at)) return std::nullopt;
    }
    return Apply<Slot>([read](Slot& slot, const BuildContext&) { slot = read; });
  } else {
    // A runtime error and not a static_assert, because ReadReflected instantiates this function
    // for every reflected field, including those the data never names.
    ctx.Error(at, "this field has a type that data files cannot set");
    return std::nullopt;
  }
}

namespace detail {

// Calls the handler with what the event and the binding give it.
struct BoundCall {
  // Copied as a bare pointer into each listener, so the Handler must outlive the events bound to
  // it.
  const Handler* handler = nullptr;
  // Target and camera stay unresolved here; ReadBindings looks them up when the event's plan runs.
  std::optional<Target> target;
  std::optional<Target> camera;
  std::optional<bool> flag;
};

std::optional<BoundCall> ReadBinding(const Json& value, FieldContext& ctx, const std::string& at, bool eventGivesBool);
void Invoke(const BoundCall& call, const engine::Ref<engine::Component>& target,
            const engine::Ref<engine::VirtualCamera>& camera, std::optional<bool> eventValue);

}  // namespace detail

template <class Event>
std::optional<Apply<Event>> ReadBindings(const Json& value, FieldContext& ctx, const std::string& at) {
  using Args = decltype(detail::EventArguments(static_cast<const Event*>(nullptr)));
  // Tells ReadBinding whether the event itself supplies a bool, and selects the listener signature
  // below.
  constexpr bool givesBool = std::is_same_v<Args, std::tuple<bool>>;
  static_assert(givesBool || std::is_same_v<Args, std::tuple<>>, "events carry nothing or a bool");
  if (!value.is_array()) {
    ctx.TypeError(at, value, "a list of bindings");
    return std::nullopt;
  }
  std::vector<detail::BoundCall> calls;
  bool ok = true;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (auto call = detail::ReadBinding(value[i], ctx, Child(at, i), givesBool))
      calls.push_back(*call);
    else
      ok = false;
  }
  if (!ok) return std::nullopt;
  // Listeners are added and earlier ones are not cleared, unlike lists and dictionaries, which
  // replace what the slot held.
  return Apply<Event>([calls](Event& event, const BuildContext& build) {
    for (const auto& call : calls) {
      // Resolved once while building and captured as Refs, not looked up again each time the event
      // fires. A binding without a target gives an empty Ref.
      engine::Ref<engine::Component> target(call.target ? build.ComponentAt(*call.target) : nullptr);
      engine::Ref<engine::VirtualCamera> camera(call.camera ? build.Get<engine::VirtualCamera>(*call.camera) : nullptr);
      if constexpr (givesBool) {
        event.AddListener([call, target, camera](bool v) { detail::Invoke(call, target, camera, v); }, target.Get());
      } else {
        // The event carries no value here, so Invoke is told so with nullopt.
        event.AddListener([call, target, camera] { detail::Invoke(call, target, camera, std::nullopt); }, target.Get());
      }
    }
  });
}

// Keys of Reflect fields that the loader fills from elsewhere (game.json), with where.
using FieldFilter = std::function<std::string(std::string_view field)>;

// Reads a game component's fields through its Reflect list: every key must name a field.
template <class C>
void ReadReflected(const Json& data, FieldContext& ctx, std::vector<FieldPlan>& plans,
                   const FieldFilter& elsewhere = nullptr,
                   const std::function<std::optional<Range>(std::string_view)>& ranges = nullptr) {
  // The type key names the component itself and is no field, so it is accepted from the start.
  std::vector<std::string> known{"type"};
  // A component without Reflect skips this block, so any key other than type is then reported as
  // unknown.
  if constexpr (requires(C& c) { c.Reflect([](std::string_view, auto&) {}); }) {
    // A stand-alone instance, only to learn the fields' names and types.
    C probe;
    probe.Reflect([&](std::string_view name, auto& slot) {
      using Slot = std::remove_cvref_t<decltype(slot)>;
      // Recorded before any check, so a field that is refused below is not also reported as
      // unknown.
      known.emplace_back(name);
      const auto it = data.find(std::string(name));
      if (it == data.end()) return;
      const std::string at = Child(ctx.Base(), name);
      if (elsewhere) {
        // A non-empty note means the value belongs elsewhere: the note becomes the error and the
        // field is not read.
        if (std::string note = elsewhere(name); !note.empty()) {
          ctx.Error(at, note);
          return;
        }
      }
      auto read = ReadField<Slot>(*it, ctx, at, ranges ? ranges(name) : std::nullopt);
      if (!read) return;
      // The probe is gone when the plan runs, so the plan keeps a copy of the field's name and
      // finds the slot again in the live component.
      plans.push_back([field = std::string(name), apply = std::move(*read)](engine::Component& component,
                                                                           const BuildContext& build) {
        // The cast requires that the plan is run only on a component of type C.
        static_cast<C&>(component).Reflect([&](std::string_view n, auto& s) {
          using S = std::remove_cvref_t<decltype(s)>;
          // The visitor is compiled for every field type, but apply accepts only Slot; the type
          // test keeps the other instantiations valid, and the name then picks the one field.
          if constexpr (std::is_same_v<S, Slot>) {
            if (n == field) apply(s, build);
          }
        });
      });
    });
  }
  // Must come after the Reflect pass, which fills the list of known names.
  for (const auto& [key, value] : data.items()) {
    if (std::find(known.begin(), known.end(), key) != known.end()) continue;
    ctx.Error(Child(ctx.Base(), key), Want<C>().label + " has no field \"" + key + "\"");
  }
}

}  // namespace content
