#pragma once
// A panel or popup: a component on the content's own scene object.
#include "platform/core/authored_dictionary.h"
#include "platform/core/component.h"
#include "ui/content_types.h"

class UIContent {
 public:
  virtual ~UIContent() = default;
  virtual void Open(const UiArgsPtr& uiArgs) = 0;
  virtual void Close() = 0;
};

// Open may throw std::invalid_argument for arguments it cannot take; it must do so before it
// changes anything, and the switcher then leaves everything as it was.
class BaseContent : public engine::Component, public UIContent {
 public:
  void Open(const UiArgsPtr& uiArgs) override = 0;
  void Close() override = 0;
};

using PanelListDictionary = engine::AuthoredDictionary<ContentTypes, engine::Ref<BaseContent>>;
using PopupListDictionary = engine::AuthoredDictionary<ContentTypes, engine::Ref<BaseContent>>;
