// The game's components, read through their Reflect lists, with the fields the game cannot do
// without and the ranges its numbers must keep.
#include "content/component_types.h"
#include "level/ball_behaviour.h"
#include "level/ball_feedback.h"
#include "level/ball_board_behaviour.h"
#include "level/ball_launcher_behaviour.h"
#include "level/camera_controller.h"
#include "level/click_object.h"
#include "level/cup_behaviour.h"
#include "level/cup_controller.h"
#include "level/hand_movement_behaviour.h"
#include "level/level_behaviour.h"
#include "level/player_behaviour.h"
#include "level/slowmo_toggler.h"
#include "flow/minigame_scene_controller.h"
#include "ui/currency_element.h"
#include "ui/game_over_panel.h"
#include "ui/in_game_panel.h"
#include "ui/lv_indicator_element.h"
#include "ui/main_menu_panel.h"
#include "ui/moving_coins_element.h"
#include "ui/number_animated.h"
#include "ui/settings_popup.h"
#include "ui/tap_tutorial.h"
#include "ui/toggle_element.h"

namespace content {

namespace {

// The coin burst's timing is authored once, in game.json, for every burst.
const std::vector<std::string_view>& CoinBurstFields() {
  // The list is built on the first call and then shared. Its views point at string literals, so
  // they stay valid for the whole run.
  static const std::vector<std::string_view> fields{"_useExpandDelay", "_expandDelay",   "_expandDuration",
                                                    "_expandRadius",   "_expandEase",    "_useShrinkDelay",
                                                    "_shrinkDelay",    "_shrinkDuration", "_shrinkEase"};
  return fields;
}

// The default for `ranges` below. It gives no range for every field name, so a component without
// number limits needs no function of its own.
std::optional<Range> NoRange(std::string_view) { return std::nullopt; }

// Builds the entry for component class C. Its reader first hands the data to ReadReflected, then
// checks that the `required` fields are there. The lambda captures its settings by value because
// it is kept in the ComponentType and runs long after this call has returned.
template <class C, class... Bases>
ComponentType Reflected(std::string name, std::vector<std::string> required = {},
                        std::optional<Range> (*ranges)(std::string_view) = &NoRange, FieldFilter elsewhere = nullptr) {
  return MakeType<C, Bases...>(name, [name, required, ranges, elsewhere](const Json& data, FieldContext& ctx,
                                                                        std::vector<FieldPlan>& plans) {
    ReadReflected<C>(data, ctx, plans, elsewhere, ranges);
    // The check looks at the authored JSON and not at the plans, so it tests presence only: 0,
    // false or a value of the wrong type passes here. The loop goes on after an error, so one load
    // names all the missing fields of a component.
    for (const auto& field : required) {
      const auto it = data.find(field);
      // The end test has to come first, since the iterator may not be dereferenced there. An
      // explicit null counts as missing, while "_cups": [] gets the "is empty" report instead.
      if (it == data.end() || it->is_null())
        ctx.Error(Child(ctx.Base(), field), "is missing: " + name + " needs it");
      else if (it->is_array() && it->empty())
        ctx.Error(Child(ctx.Base(), field), "is empty: " + name + " needs at least one entry");
    }
  });
}

// Durations, delays and the radius may be 0 but not negative. The remaining names in
// CoinBurstFields get no range here.
std::optional<Range> CoinRanges(std::string_view field) {
  if (field == "_expandDelay" || field == "_expandDuration" || field == "_expandRadius" || field == "_shrinkDelay" ||
      field == "_shrinkDuration")
    return Range::AtLeast(0.0f);
  return std::nullopt;
}

}  // namespace

// Passed to Reflected as the `elsewhere` filter of MovingCoinsElement. A field in the coin burst
// list gets a note naming the place where it is set, and any other field gets an empty string.
std::string CoinBurstNote(std::string_view field) {
  for (auto f : CoinBurstFields())
    if (f == field) return "the coin burst's settings are set in game.json \"coinBurst\"";
  return {};
}

// Gives code outside this file the ranges of the burst's numbers. MovingCoinsElement itself is
// registered with NoRange, because its filter covers these same fields.
std::optional<Range> CoinBurstRange(std::string_view field) { return CoinRanges(field); }

void AddGameTypes(ComponentTypes& types) {
  auto add = [&](ComponentType type) { types.emplace(type.name, std::move(type)); };

  // The strings are compared with JSON keys exactly as written, and the compiler does not check
  // them against the classes. If a field is renamed and its entry here is not, the check reports
  // the old name as missing in content that uses the new one.
  add(Reflected<LevelBehaviour>("LevelBehaviour", {"_player", "_cupController", "_ballBoardParent", "_ballLaunchers"}));
  add(Reflected<CupController>("CupController", {"_cups"}));
  add(Reflected<CupBehaviour>("CupBehaviour", {"_trigger", "_renderer", "_glowParticle"}));
  add(Reflected<BallBehaviour>("BallBehaviour", {"_collider", "_rigidbody", "BallColor"}));
  add(Reflected<BallBoardBehaviour>("BallBoardBehaviour", {"_ballPositions"}));
  add(Reflected<BallLauncherBehaviour>("BallLauncherBehaviour", {"_ballSpawnPoint"}));
  add(Reflected<PlayerBehaviour>("PlayerBehaviour", {"_handMovement", "_leftrope", "_rightRope", "_rightRopeHandle",
                                                     "_leftRopeHandle", "_ragdollSwitcher"}));
  add(Reflected<HandMovementBehaviour>("HandMovementBehaviour", {"_rightHandTarget", "_leftHandTarget"}));
  add(Reflected<CameraController>("CameraController", {"MainCamera"}));
  add(Reflected<SlowmoToggler>("SlowmoToggler"));
  add(Reflected<BallFeedback>("BallFeedback"));
  add(Reflected<ClickObject>("ClickObject"));
  add(Reflected<MinigameBase>("MinigameBase"));

  add(Reflected<GameOverPanel, BaseContent>("GameOverPanel", {"_successParent", "_failedParent", "_successButton",
                                                              "_rewardAmountText", "_movingCoins"}));
  // Here NoRange has to be spelled out, as the filter is the parameter after it. An "_expandDelay"
  // authored on this component is thus matched by CoinBurstNote, while "_coinList" is not.
  add(Reflected<MovingCoinsElement>("MovingCoinsElement", {"_coinList", "Target"}, &NoRange, &CoinBurstNote));
  add(Reflected<CurrencyElement>("CurrencyElement", {"_currency"}));
  add(Reflected<NumberAnimated>("NumberAnimated", {"_numberText"}));
  add(Reflected<Panels::InGamePanel, BaseContent>("InGamePanel"));
  add(Reflected<TapTutorial>("TapTutorial", {"_container", "_handImage", "_pressIndicator", "_tutorialText"}));
  add(Reflected<SettingsPopup, BaseContent>("SettingsPopup"));
  add(Reflected<ToggleElement>("ToggleElement", {"_toggleBackground", "_toggleHandle"}));
  add(Reflected<MainMenuPanel, BaseContent>("MainMenuPanel"));
  add(Reflected<LvIndicatorElement>("LvIndicatorElement", {"_lvText"}));
}

}  // namespace content
