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

// Loads the template and part files that game.json lists, then reads the game's own settings.
// ReadTemplateFiles works in three passes: it loads the documents, claims their names, and only
// then reads the trees, so that files can refer to each other in any order. ReadGame depends on
// the result: pools look up finished templates, and the coin-burst settings are added to trees
// already in the authored list, so it has to run after those trees are read. Problems with names
// also set a flag that keeps later lookups from reporting templates as missing when they may just
// be unread.
void Loader::ReadTemplateFiles(const Json& game) {
  const Reporter r = R("game.json");
  // The document pointer does not own anything; the JSON belongs to _templateDocuments.
  struct Listed {
    std::string file;
    Json* document = nullptr;
    bool part = false;
    std::string name;
  };
  std::vector<Listed> listed;
  std::set<std::string> seen;
  // Both lists share one set of seen files, so a file listed as a template and again as a part is
  // reported as a duplicate.
  for (const bool part : {false, true}) {
    const char* key = part ? "parts" : "templates";
    const auto list = game.find(key);
    if (list == game.end()) continue;
    if (!list->is_array()) {
      r.TypeError(Child("", key), *list, part ? "a list of part files" : "a list of template files");
      // From here on an unknown template name may come from this unread list, so lookups that
      // honour the flag stay quiet about it.
      _lib.unread.templates = true;
      continue;
    }
    for (std::size_t i = 0; i < list->size(); ++i) {
      const std::string at = Child(Child("", key), i);
      const std::optional<std::string> file = ContainedFile((*list)[i], r, at);
      if (!file) {
        _lib.unread.templates = true;
        continue;
      }
      // The unread flag stays as it was, because the first listing of the file still supplies its
      // names.
      if (!seen.insert(*file).second) {
        r.Error(at, "\"" + *file + "\" is listed twice");
        continue;
      }
      std::optional<Json> document = ReadFile(*file, true);
      if (!document) continue;
      // Each document has its own heap allocation, so the raw pointers in listed and _sources stay
      // valid while this vector grows and after the method returns.
      _templateDocuments.push_back(std::make_unique<Json>(std::move(*document)));
      listed.push_back({*file, _templateDocuments.back().get(), part, {}});
    }
  }

  // Every name first: a template may place one that is listed after it.
  for (const auto& [name, file] : _templateFiles) _sources.generated[name] = file;
  for (Listed& entry : listed) {
    // The entry's name stays empty, which lets the last pass read the tree for its errors without
    // adding a template.
    const auto name = entry.document->find("name");
    // A root without a good name is reported when its tree is read.
    if (name == entry.document->end() || !name->is_string() || !IsObjectName(name->get<std::string>())) continue;
    if (!ClaimTemplateName(name->get<std::string>(), entry.file, R(entry.file), "/name")) {
      // Its template is left out, and the names that were meant for it with it.
      _lib.unread.templates = true;
      continue;
    }
    entry.name = name->get<std::string>();
    _sources.files[entry.name] = {entry.file, entry.document};
    // Parts share the templates' namespace but are not added as templates; this set lets a later
    // lookup tell a part from an unknown name.
    if (entry.part) _lib.parts.insert(entry.name);
  }
  for (const Listed& entry : listed) {
    auto tree = NewTree(entry.file, false);
    // Parts are read here as well, though their trees go no further than this.
    TreeReader(*tree, _lib, _sources, _diag).ReadTemplate(*entry.document, entry.name);
    // A part's fields are read where it is placed, with what the placement sets.
    if (entry.part) continue;
    // Kept even when the tree has no usable name, so that later steps over the authored trees
    // still cover it.
    _authored.push_back(tree);
    if (entry.name.empty() || tree->nodes.empty()) continue;
    tree->name = entry.name;
    AddTemplate(tree);
  }
}

// Applies the settings to the content and leaves a setting that cannot be read at its earlier
// value.
void Loader::ReadGame(const Json& game) {
  const Reporter r = R("game.json");
  GameSettings& s = _content.settings;
  if (ReadRequired(game, "_winReward", r, "", s.winReward))
    Range::AtLeast(0.0f).Check(static_cast<float>(s.winReward), r, "/_winReward");
  std::string kind;
  // ReadLevels picks the template list it requires from this kind, so the game settings have to be
  // read before the levels.
  if (ReadRequired(game, "sceneController", r, "", kind)) {
    if (kind == "standalone")
      s.sceneController = SceneControllerKind::Standalone;
    else if (kind == "minigame")
      s.sceneController = SceneControllerKind::Minigame;
    else
      r.Error("/sceneController", "\"" + kind + "\" is not a scene controller; expected \"standalone\" or \"minigame\"");
  }
  // The whole object may be left out, but once it is there both width and height are required.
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
      // The first callback returns why a field is refused here, or an empty string to accept it;
      // the second gives the range of a number. The plans go into a member instead of being
      // applied on the spot.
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
            // The test is the other way round from how it reads: a field that has a note is a
            // burst setting and gets the empty string that accepts it, while one without a note is
            // refused with this message.
            return CoinBurstNote(field).empty() ? "is set on the MovingCoinsElement in ui.json" : "";
          },
          &CoinBurstRange);
      // Every burst the content makes takes these after its own fields.
      const ComponentType* coinBurst = FindComponentType(std::type_index(typeid(MovingCoinsElement)));
      // Copies the plans to the end of each burst's own list. A tree that joins the authored list
      // after this loop would not receive them.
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
        // A part's name is reported in any case, since a part cannot be pooled. Another unknown
        // name is reported only if all templates could be read; otherwise it may belong to an
        // unread file.
        if (_lib.templates.count(name) == 0) {
          if (_lib.parts.count(name) != 0 || !_lib.unread.templates) r.Error(Child(at, "template"), NoTemplateNamed(_lib, name));
          continue;
        }
        // A template gets one pool at most: the first registration stands, and its start size with
        // it.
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
