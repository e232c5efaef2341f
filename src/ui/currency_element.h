#pragma once
// The on-screen soft currency: shows the stored balance, counts up when it changes, and gives a
// light haptic for each coin of a reward burst between the first and the last.
#include "platform/ui/ui_widgets.h"
#include "progress/player_data.h"
#include "ui/number_animated.h"

class CurrencyElement final : public engine::Component {
 public:
  void RegisterEvents();
  void UnregisterEvents();

  template <class Visit>
  void Reflect(Visit&& visit) {
    visit("_currency", _currency);
    visit("_currencyIcon", _currencyIcon);
  }

 protected:
  void OnStart() override;
  void OnDestroy() override;

 private:
  void OnCoinReachedTarget();
  void OnCurrencyChanged(CurrencyTypes currencyType, int currency);

  engine::Ref<NumberAnimated> _currency;
  engine::Ref<engine::Image> _currencyIcon;
  MissingWidgets _missing;
};
