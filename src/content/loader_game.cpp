// game.json: the game's settings, the pool registrations and the list of template files.
#include <set>

#include "content/component_types.h"
#include "content/field_readers.h"
#include "content/json_values.h"
#include "content/loader.h"
#include "content/trees.h"
#include "ui/moving_coins_element.h"
#include "ui/ui_controller.h"

namespace content {

void Loader::ReadTemplateFiles(const Json& game) {
  const Reporter r = R("game.json");
  const auto list = game.find("templates");
  if (list == game.end()) return;
  if (!list->is_array()) {
    r.TypeError("/templates", *list, "a list of template files");
    return;
  }
  std::set<std::string> seen;
  for (std::size_t i = 0; i < list->size(); ++i) {
    const std::string at = Child("/templates", i);
    const std::optional<std::string> file = ContainedFile((*list)[i], r, at);
    if (!file) continue;
    if (!seen.insert(*file).second) {
      r.Error(at, "\"" + *file + "\" is listed twice");
      continue;
    }
    const std::optional<Json> doc = ReadFile(*file, true);
    if (!doc) continue;
    auto tree = NewTree(*file, false);
    ReadNode(*doc, "", -1, *tree, R(*file));
    _authored.push_back(tree);
    if (tree->nodes.empty() || tree->nodes.front().name.empty()) continue;
    tree->name = tree->nodes.front().name;
    if (ClaimTemplateName(tree->name, *file, R(*file), "/name")) AddTemplate(tree);
  }
}

void Loader::ReadGame(const Json& game) {
  const Reporter r = R("game.json");
  GameSettings& s = _content.settings;
  if (ReadRequired(game, "_winReward", r, "", s.winReward))
    Range::AtLeast(0.0f).Check(static_cast<float>(s.winReward), r, "/_winReward");
  std::string kind;
  if (ReadRequired(game, "sceneController", r, "", kind)) {
    if (kind == "standalone")
      s.sceneController = SceneControllerKind::Standalone;
    else if (kind == "minigame")
      s.sceneController = SceneControllerKind::Minigame;
    else
      r.Error("/sceneController", "\"" + kind + "\" is not a scene controller; expected \"standalone\" or \"minigame\"");
  }
  if (const auto screen = game.find("screen"); screen != game.end()) {
    if (!screen->is_object()) {
      r.TypeError("/screen", *screen, "{\"width\", \"height\"}");
    } else {
      ReportUnknownKeys(*screen, "/screen", {"width", "height"}, r, "the screen");
      if (ReadRequired(*screen, "width", r, "/screen", s.screenWidth))
        Range::Above(0.0f).Check(s.screenWidth, r, "/screen/width");
      if (ReadRequired(*screen, "height", r, "/screen", s.screenHeight))
        Range::Above(0.0f).Check(s.screenHeight, r, "/screen/height");
    }
  }
  if (const auto crossfade = game.find("crossfade"); crossfade != game.end()) {
    if (!crossfade->is_object()) {
      r.TypeError("/crossfade", *crossfade, "{\"CrossfadeImageFadeTime\", \"CrossfadeEaseType\"}");
    } else {
      FieldContext ctx(r, _lib, nullptr, nullptr, "/crossfade");
      ReadReflected<UIController>(
          *crossfade, ctx, _crossfadePlans,
          [](std::string_view field) -> std::string {
            if (field == "CrossfadeImageFadeTime" || field == "CrossfadeEaseType") return {};
            return "is set in ui.json \"uiController\"";
          },
          [](std::string_view field) -> std::optional<Range> {
            if (field == "CrossfadeImageFadeTime") return Range::AtLeast(0.0f);
            return std::nullopt;
          });
    }
  }
  if (const auto burst = game.find("coinBurst"); burst != game.end()) {
    if (!burst->is_object()) {
      r.TypeError("/coinBurst", *burst, "an object of coin-burst settings");
    } else {
      std::vector<FieldPlan> plans;
      FieldContext ctx(r, _lib, nullptr, nullptr, "/coinBurst");
      ReadReflected<MovingCoinsElement>(
          *burst, ctx, plans,
          [](std::string_view field) -> std::string {
            return CoinBurstNote(field).empty() ? "is set on the MovingCoinsElement in ui.json" : "";
          },
          &CoinBurstRange);
      // Every burst the content makes takes these after its own fields.
      const ComponentType* coinBurst = FindComponentType(std::type_index(typeid(MovingCoinsElement)));
      for (const auto& tree : _authored)
        for (auto& node : tree->nodes)
          for (auto& component : node.components)
            if (component.type == coinBurst) component.plans.insert(component.plans.end(), plans.begin(), plans.end());
    }
  }
  if (const auto pools = game.find("pools"); pools != game.end()) {
    if (!pools->is_array()) {
      r.TypeError("/pools", *pools, "a list of {\"template\", \"startSize\"}");
    } else {
      std::set<std::string> seen;
      for (std::size_t i = 0; i < pools->size(); ++i) {
        const Json& p = (*pools)[i];
        const std::string at = Child("/pools", i);
        if (!p.is_object()) {
          r.TypeError(at, p, "{\"template\", \"startSize\"}");
          continue;
        }
        ReportUnknownKeys(p, at, {"template", "startSize"}, r, "a pool registration");
        std::string name;
        int startSize = 0;
        bool ok = ReadRequired(p, "template", r, at, name);
        if (ReadOptional(p, "startSize", r, at, startSize))
          ok = Range::Between(0.0f, 10000.0f).Check(static_cast<float>(startSize), r, Child(at, "startSize")) && ok;
        else
          ok = false;
        if (!ok) continue;
        if (_lib.templates.count(name) == 0) {
          r.Error(Child(at, "template"), "no template named \"" + name + "\"");
          continue;
        }
        if (!seen.insert(name).second) {
          r.Error(Child(at, "template"), "\"" + name + "\" is registered twice");
          continue;
        }
        _content.pools.emplace_back(_lib.templates.at(name), startSize);
      }
    }
  }
}

}  // namespace content
