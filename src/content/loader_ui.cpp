// ui.json "uiController": the UI controller's fields and its panel and popup maps.
#include <typeindex>

#include "content/field_readers.h"
#include "content/json_values.h"
#include "content/loader.h"
#include "ui/game_over_panel.h"
#include "ui/in_game_panel.h"
#include "ui/main_menu_panel.h"
#include "ui/settings_popup.h"
#include "ui/ui_controller.h"

namespace content {

namespace {

// The component each content key must point at.
const ComponentType* ContentComponent(ContentTypes type) {
  // A null result means that the caller skips its type check. A new content type needs its own
  // case here for its entries to be checked.
  switch (type) {
    case ContentTypes::SettingsPopup: return FindComponentType(std::type_index(typeid(SettingsPopup)));
    case ContentTypes::MainMenuPanel: return FindComponentType(std::type_index(typeid(MainMenuPanel)));
    case ContentTypes::InGamePanel: return FindComponentType(std::type_index(typeid(Panels::InGamePanel)));
    case ContentTypes::GameOverPanel: return FindComponentType(std::type_index(typeid(GameOverPanel)));
    case ContentTypes::None: break;
  }
  return nullptr;
}

}  // namespace

// Reads the fields first, which fills authored.refs, and then checks the two maps against those
// resolved references. The order matters: before ReadReflected there is nothing in refs to check.
void Loader::ReadUiController(const Json& ui, int uiTree) {
  const Reporter r = R("ui.json");
  const auto controller = ui.find("uiController");
  if (controller == ui.end()) {
    r.Error("/uiController", "is missing");
    return;
  }
  if (!controller->is_object()) {
    r.TypeError("/uiController", *controller, "an object of the UI controller's fields");
    return;
  }
  // Its scope stays -1 and it has no origins, so FieldContext::Scope gives -1 and the controller's
  // references are looked up as scene paths, with or without a leading slash. It lives only for
  // this call.
  AuthoredComponent authored;  // holds the resolved references for the checks below
  authored.path = "/uiController";
  // A negative uiTree means there is no UI tree, and the context then gets a null one.
  const AuthoredTree* tree = uiTree >= 0 ? _lib.trees[static_cast<std::size_t>(uiTree)].get() : nullptr;
  FieldContext ctx(r, _lib, tree, &authored, "/uiController");
  // The callback returns a text for the two fields that belong to game.json, and an empty string
  // for every other field.
  ReadReflected<UIController>(*controller, ctx, _content.uiController, [](std::string_view field) -> std::string {
    if (field == "CrossfadeImageFadeTime" || field == "CrossfadeEaseType") return "is set in game.json \"crossfade\"";
    return {};
  });
  // The crossfade plans go after those just read, so _crossfadePlans must be filled before this
  // call.
  _content.uiController.insert(_content.uiController.end(), _crossfadePlans.begin(), _crossfadePlans.end());
  // contains() comes first because at() throws for an absent key. A null value counts as missing
  // too.
  if (!controller->contains("CrossfadeImage") || controller->at("CrossfadeImage").is_null())
    r.Error("/uiController/CrossfadeImage", "is missing: the hand-over between levels fades it in and out");

  for (const char* map : {"PanelLists", "PopupLists"}) {
    // Compared as a std::string, since == on two char pointers would compare addresses.
    const bool panels = map == std::string("PanelLists");
    const std::string mapAt = Child("/uiController", map);
    const auto entries = controller->find(map);
    if (entries == controller->end() || !entries->is_object()) {
      // A wrong type is reported as the controller's field.
      if (panels) r.Error(mapAt, "is missing: the game opens the in-game and game-over panels through it");
      continue;
    }
    for (const auto& [key, value] : entries->items()) {
      ContentTypes type = ContentTypes::None;
      const std::string at = Child(mapAt, key);
      // The key is wrapped as a JSON string so that the enum reader can turn it into a
      // ContentTypes value. A key it refuses is skipped.
      if (!ReadValue(Json(key), r, at, type)) continue;
      // The enum's numbering separates the two groups: 101 and up are panels, 100 and below are
      // popups. New values must keep to this split.
      const bool isPanel = static_cast<int>(type) > 100;
      if (isPanel != panels) {
        r.Error(at, key + (isPanel ? " is a panel; panels go in PanelLists" : " is a popup; popups go in PopupLists"));
        continue;
      }
      // refs is keyed by the pointer below "/uiController", for example "/PanelLists/InGamePanel".
      // When nothing is found, no reference was resolved for this entry, so there is no target to
      // check.
      const auto target = authored.refs.find(Child("", map) + Child("", key));
      if (target == authored.refs.end()) continue;
      const ComponentType* needed = ContentComponent(type);
      const AuthoredComponent* content = AuthoredComponentAt(_lib, target->second);
      if (content != nullptr && needed != nullptr && content->type != needed)
        r.Error(at, "needs a component of type " + needed->name + "; it points at one of type " + content->type->name);
      // NodeAt ignores the component index, so this finds the object that carries the component.
      if (const AuthoredNode* node = NodeAt(_lib, target->second); node != nullptr && node->active)
        r.Error(at, "\"" + node->name + "\" is active at start: its switcher shows it, so author it inactive");
    }
    // Reached only when the map is an object, so an absent PanelLists gives one report and not two
    // more for its entries.
    if (panels)
      for (const char* needed : {"InGamePanel", "GameOverPanel"})
        if (!entries->contains(needed)) r.Error(mapAt, std::string("has no ") + needed + " entry: the game opens it");
  }
}

}  // namespace content
