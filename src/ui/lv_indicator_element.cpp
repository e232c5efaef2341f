/*
 * Both the start and the enable hook rewrite the label, so a level changed while it was hidden
 * shows on its return.
 */
#include "ui/lv_indicator_element.h"

#include <string>

#include "progress/player_data.h"

void LvIndicatorElement::OnStart() { Refresh(); }

void LvIndicatorElement::OnEnable() { Refresh(); }

void LvIndicatorElement::Refresh() {
  if (engine::Text* text = _missing.Get(_lvText, *this, "_lvText"))
    text->SetText("Level " + std::to_string(PlayerData::PlayerLevel()));
}
