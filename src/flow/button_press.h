#pragma once
// Buttons do not take the pointer yet: the bot presses the shown panel's button directly. Every
// such press goes through PressButton, so that a replay records it by the button's object path
// and presses it again at the same moment of the same frame. Once buttons answer the pointer,
// this becomes a tap and the replay's button lines go away.
#include <string>
#include <string_view>

#include "platform/core/event.h"
#include "platform/core/game_object.h"
#include "platform/core/scene.h"
#include "platform/ui/ui_widgets.h"

struct ButtonPresses {
  // The object path of each button that PressButton pressed.
  static inline engine::StaticEvent<const std::string&> Pressed;
};

// Clicks the button; false when it did not take the press (not interactable, not shown).
bool PressButton(engine::Button& button);

// "UI/GameOverPanel/Button": the names from the scene root down; a name that siblings share
// has "#k" added for the k-th of them (from 0) when k > 0, and a name with a # of its own always.
std::string ObjectPath(const engine::GameObject& object);
engine::GameObject* FindObjectByPath(const engine::Scene& scene, std::string_view path);
