#pragma once
// Building the component registry: the platform components (read explicitly) and the game
// components (read through their Reflect lists).
#include <algorithm>
#include <map>
#include <string>

#include "content/field_readers.h"
#include "content/model.h"

namespace content {

using ComponentTypes = std::map<std::string, ComponentType, std::less<>>;

void AddPlatformTypes(ComponentTypes& types);
void AddGameTypes(ComponentTypes& types);

// A renderer's mesh {"kind", "size", "center", "axis", "wall"}, as renderers and boards author it.
std::optional<engine::MeshShape> ReadMesh(const Json& value, const Reporter& r, const std::string& at);

// The coin burst's timing fields, which come from game.json: a note for them, empty otherwise.
std::string CoinBurstNote(std::string_view field);
std::optional<Range> CoinBurstRange(std::string_view field);

// Reads the keys of a platform component, each into its setter; every other key is unknown.
template <class C>
class Fields {
 public:
  Fields(const Json& data, FieldContext& ctx, std::vector<FieldPlan>& plans, std::string owner)
      : _data(data), _ctx(ctx), _plans(plans), _owner(std::move(owner)) {}
  Fields(const Fields&) = delete;
  Fields& operator=(const Fields&) = delete;
  ~Fields() {
    for (const auto& [key, value] : _data.items())
      if (key != "type" && std::find(_known.begin(), _known.end(), key) == _known.end())
        _ctx.Error(Child(_ctx.Base(), key), _owner + " has no field \"" + key + "\"");
  }

  template <class V>
  Fields& Add(std::string_view key, std::function<void(C&, V)> set, std::optional<Range> range = std::nullopt) {
    _known.emplace_back(key);
    const auto it = _data.find(std::string(key));
    if (it == _data.end()) return *this;
    auto read = ReadField<V>(*it, _ctx, Child(_ctx.Base(), key), range);
    if (!read) return *this;
    _plans.push_back([apply = std::move(*read), set](engine::Component& component, const BuildContext& build) {
      V value{};
      apply(value, build);
      set(static_cast<C&>(component), std::move(value));
    });
    return *this;
  }

  // A key with its own reader, which returns how to apply the value.
  Fields& Custom(std::string_view key,
                 const std::function<std::optional<Apply<C>>(const Json& value, const std::string& at)>& read) {
    _known.emplace_back(key);
    const auto it = _data.find(std::string(key));
    if (it == _data.end()) return *this;
    auto apply = read(*it, Child(_ctx.Base(), key));
    if (!apply) return *this;
    _plans.push_back([apply = std::move(*apply)](engine::Component& component, const BuildContext& build) {
      apply(static_cast<C&>(component), build);
    });
    return *this;
  }

  FieldContext& Context() { return _ctx; }

 private:
  const Json& _data;
  FieldContext& _ctx;
  std::vector<FieldPlan>& _plans;
  std::string _owner;
  std::vector<std::string> _known;
};

template <class C, class... Bases>
ComponentType MakeType(std::string name,
                       std::function<void(const Json& data, FieldContext& ctx, std::vector<FieldPlan>& plans)> read) {
  ComponentType type;
  type.name = std::move(name);
  type.kinds = {std::type_index(typeid(C)), std::type_index(typeid(Bases))...};
  type.add = [](engine::GameObject& object) -> engine::Component* { return object.AddComponent<C>(); };
  type.read = std::move(read);
  return type;
}

}  // namespace content
