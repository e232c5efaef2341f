#pragma once
// The panel and popup switchers. One panel is current at a time; at most one popup is recorded.
#include "platform/core/event.h"
#include "ui/content_types.h"

class Panel {
 public:
  // Opens and shows `type`, then closes and hides the current panel. Absent arguments become a
  // UiArgs with a fade.
  void ChangePanel(ContentTypes type, UiArgsPtr uiArgs = nullptr);
  ContentTypes CurrentPanel() const { return _currentPanel; }

 private:
  ContentTypes _currentPanel = ContentTypes::None;
};

class Popup {
 public:
  void ChangePopup(ContentTypes type);
  // Hides the recorded popup; the record stays.
  void Close();
  ContentTypes CurrentPopup() const { return _currentPopup; }

 private:
  ContentTypes _currentPopup = ContentTypes::None;
};

class UI {
 public:
  // Made on first use and kept for the run (a new engine starts them afresh).
  static ::Panel& Panel();
  static ::Popup& Popup();
  static void FireChangedEvent(ContentTypes contentType);

  static inline engine::StaticEvent<ContentTypes> ContentChanged;
};
