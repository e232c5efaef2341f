/*
 * Shows a level's result and turns a button press into one GameOverAnimationsEnded event. Open
 * stores the result that the later steps read, so it has to come first. A win hands the credit and
 * the follow-up to the coin burst, and the event comes one second after the follow-up runs; a loss
 * raises it at once.
 */
#include "ui/game_over_panel.h"

#include <stdexcept>
#include <string>

#include "flow/game_controller.h"
#include "platform/core/log.h"
#include "progress/player_data.h"
#include "util/coroutine_controller.h"
#include "util/numeric_extensions.h"

void GameOverPanel::Open(const UiArgsPtr& uiArgs) {
  // The cast gives null for a null pointer as well as for another type, and a failed Open leaves
  // the previous result in place.
  auto args = std::dynamic_pointer_cast<const GameOverArgs>(uiArgs);
  if (args == nullptr) throw std::invalid_argument("the game-over panel must be opened with GameOverArgs");
  _args = std::move(args);
  _answered = false;
  if (engine::Transform* group = _missing.Get(_successParent, *this, "_successParent"))
    group->GetGameObject().SetActive(_args->IsSuccess);
  if (engine::Transform* group = _missing.Get(_failedParent, *this, "_failedParent"))
    group->GetGameObject().SetActive(!_args->IsSuccess);
  if (engine::Button* button = _missing.Get(_successButton, *this, "_successButton")) button->SetInteractable(true);
  if (engine::Text* text = _missing.Get(_rewardAmountText, *this, "_rewardAmountText"))
    text->SetText(std::to_string(GameController::Instance().WinReward()));
}

void GameOverPanel::Close() {}

void GameOverPanel::PlayParticles() {
  // The index goes into the name, so a missing entry can be told from its neighbours.
  for (std::size_t i = 0; i < _confettiParticles.size(); ++i)
    if (auto* particles = _missing.Get(_confettiParticles[i], *this, "_confettiParticles[" + std::to_string(i) + "]"))
      particles->Play();
}

// Static, so the credit does not depend on this panel still existing when the burst calls it.
void GameOverPanel::CreditReward() {
  // A full purse stays full rather than wrapping negative.
  PlayerData::PlayerSoftCurrency(
      NumericExtensions::SaturatingAdd(PlayerData::PlayerSoftCurrency(), GameController::Instance().WinReward()));
}

void GameOverPanel::RaiseEnded() {
  if (_args == nullptr) {
    engine::Log::Error("The game-over panel's button was used before the panel was opened.");
    return;
  }
  GameOverAnimationsEnded.Raise(_args->IsSuccess);
}

void GameOverPanel::OnSuccessButtonClicked() {
  if (_answered) return;
  // Stays false before the first opening, so an early press does not use up the answer.
  _answered = _args != nullptr;
  if (engine::Button* button = _missing.Get(_successButton, *this, "_successButton")) button->SetInteractable(false);
  // The wait may outlast the panel, so the callback holds a reference and checks it instead of
  // capturing `this`.
  engine::Ref<GameOverPanel> self(this);
  auto onLast = [self] {
    CoroutineController::DoAfterGivenTime(1.0f, [self] {
      if (GameOverPanel* panel = self.Get()) panel->RaiseEnded();
    });
  };
  if (MovingCoinsElement* coins = _missing.Get(_movingCoins, *this, "_movingCoins")) {
    coins->Play(&GameOverPanel::CreditReward, onLast);
    return;
  }
  // No burst to watch: credit at once and keep the wait before moving on.
  CreditReward();
  onLast();
}

void GameOverPanel::OnFailedButtonClicked() {
  if (_answered) return;
  _answered = _args != nullptr;
  RaiseEnded();
}
