/*
 * Ties two static events to one element: a balance change goes to the number, a coin's arrival to
 * the haptics. OnStart subscribes and OnDestroy undoes it.
 */
#include "ui/currency_element.h"

#include "platform/engine/engine.h"
#include "ui/moving_coins_element.h"

void CurrencyElement::OnStart() {
  RegisterEvents();
  // The event only brings later changes, so the balance already stored is read here.
  if (NumberAnimated* number = _missing.Get(_currency, *this, "_currency")) number->Set(PlayerData::PlayerSoftCurrency());
}

void CurrencyElement::OnDestroy() { UnregisterEvents(); }

void CurrencyElement::RegisterEvents() {
  MovingCoinsElement::CoinReachedTarget.Subscribe<&CurrencyElement::OnCoinReachedTarget>(this);
  PlayerData::CurrencyChanged.Subscribe<&CurrencyElement::OnCurrencyChanged>(this);
}

// The events are static and outlive the element; a subscription left behind would call into a
// destroyed one.
void CurrencyElement::UnregisterEvents() {
  MovingCoinsElement::CoinReachedTarget.Unsubscribe<&CurrencyElement::OnCoinReachedTarget>(this);
  PlayerData::CurrencyChanged.Unsubscribe<&CurrencyElement::OnCurrencyChanged>(this);
}

void CurrencyElement::OnCoinReachedTarget() { engine::Engine::Current().Haptics().Play(engine::HapticType::LightImpact); }

void CurrencyElement::OnCurrencyChanged(CurrencyTypes currencyType, int currency) {
  if (currencyType != CurrencyTypes::SoftCurrency) return;
  if (NumberAnimated* number = _missing.Get(_currency, *this, "_currency")) number->Number(currency);
}
