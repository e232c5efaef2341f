#include "ui/ui.h"

#include <memory>
#include <stdexcept>

#include "platform/engine/engine.h"
#include "platform/core/game_object.h"
#include "ui/base_content.h"
#include "ui/ui_controller.h"

namespace {

// The switchers belong to one run of the engine: they are dropped with the static events when
// the engine shuts down, so a test's fresh engine gets fresh switchers. (Comparing engine
// addresses is not enough: a new engine may be built where the last one stood.)
struct Switchers {
  Switchers() {
    engine::StaticEventRegistry::Add(this, [](void* self) {
      auto* s = static_cast<Switchers*>(self);
      s->panel.reset();
      s->popup.reset();
    });
  }
  ~Switchers() { engine::StaticEventRegistry::Remove(this); }
  std::unique_ptr<Panel> panel;
  std::unique_ptr<Popup> popup;
};

Switchers& Current() {
  static Switchers switchers;
  return switchers;
}

BaseContent* Lookup(const engine::AuthoredDictionary<ContentTypes, engine::Ref<BaseContent>>& map, ContentTypes type) {
  const auto* ref = map.TryGet(type);
  return ref ? ref->Get() : nullptr;
}

}  // namespace

::Panel& UI::Panel() {
  auto& s = Current();
  if (!s.panel) s.panel = std::make_unique<::Panel>();
  return *s.panel;
}

::Popup& UI::Popup() {
  auto& s = Current();
  if (!s.popup) s.popup = std::make_unique<::Popup>();
  return *s.popup;
}

void UI::FireChangedEvent(ContentTypes contentType) { ContentChanged.Raise(contentType); }

void Panel::ChangePanel(ContentTypes type, UiArgsPtr uiArgs) {
  const auto& panels = UIController::Instance().PanelLists;
  BaseContent* next = Lookup(panels, type);
  if (next == nullptr) {
    engine::Log::Error("This key has no corresponding panel.");
    return;
  }
  if (type == _currentPanel) {
    engine::Log::Info("Trying to open same panel");
    return;
  }
  if (!uiArgs) uiArgs = std::make_shared<UiArgs>(true);
  try {
    next->Open(uiArgs);
  } catch (const std::invalid_argument& e) {
    // The content refused before changing anything: keep the current panel as it is.
    engine::Log::Error(std::string("Cannot open the panel: ") + e.what());
    return;
  }
  next->GetGameObject().SetActive(true);
  if (_currentPanel != ContentTypes::None) {
    if (BaseContent* current = Lookup(panels, _currentPanel)) {
      current->Close();
      current->GetGameObject().SetActive(false);
    }
  }
  _currentPanel = type;
  UI::FireChangedEvent(type);
}

void Popup::ChangePopup(ContentTypes type) {
  const auto& popups = UIController::Instance().PopupLists;
  BaseContent* next = Lookup(popups, type);
  if (next == nullptr) {
    engine::Log::Error("This key has no corresponding popup.");
    return;
  }
  if (_currentPopup != ContentTypes::None) {
    if (BaseContent* current = Lookup(popups, _currentPopup)) current->GetGameObject().SetActive(false);
  }
  UI::FireChangedEvent(type);
  next->GetGameObject().SetActive(true);
  _currentPopup = type;
}

void Popup::Close() {
  if (_currentPopup == ContentTypes::None) {
    engine::Log::Error("Trying to close non-existent popup.");
    return;
  }
  if (BaseContent* current = Lookup(UIController::Instance().PopupLists, _currentPopup))
    current->GetGameObject().SetActive(false);
}
