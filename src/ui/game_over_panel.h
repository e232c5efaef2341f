#pragma once
// The panel that ends every level: the success or the failed group, the reward, and the button
// that sends the reward coins flying (after a win) or asks for the next level (after a loss).
#include <memory>
#include <vector>

#include "platform/core/event.h"
#include "platform/render/rendering.h"
#include "platform/core/transform.h"
#include "platform/ui/ui_widgets.h"
#include "ui/base_content.h"
#include "ui/missing_widgets.h"
#include "ui/moving_coins_element.h"

class GameOverPanel final : public BaseContent {
 public:
  // Raised with the success flag of the panel's last opening when its sequence ends.
  static inline engine::StaticEvent<bool> GameOverAnimationsEnded;

  // Takes only a GameOverArgs; anything else throws std::invalid_argument before any change.
  void Open(const UiArgsPtr& uiArgs) override;
  void Close() override;

  void PlayParticles();
  // The result the panel shows: its last opening's success flag (false before any opening).
  bool ShowsSuccess() const { return _args && _args->IsSuccess; }
  void OnSuccessButtonClicked();
  void OnFailedButtonClicked();

  template <class Visit>
  void Reflect(Visit&& visit) {
    visit("_successParent", _successParent);
    visit("_failedParent", _failedParent);
    visit("_successButton", _successButton);
    visit("_rewardAmountText", _rewardAmountText);
    visit("_confettiParticles", _confettiParticles);
    visit("_movingCoins", _movingCoins);
  }

 private:
  static void CreditReward();
  void RaiseEnded();

  engine::Ref<engine::Transform> _successParent;
  engine::Ref<engine::Transform> _failedParent;
  engine::Ref<engine::Button> _successButton;
  engine::Ref<engine::Text> _rewardAmountText;
  std::vector<engine::Ref<engine::ParticleSystem>> _confettiParticles;
  engine::Ref<MovingCoinsElement> _movingCoins;
  std::shared_ptr<const GameOverArgs> _args;
  // Set by the first button press of an opening: one result hands over once, however often
  // either button is pressed and whether or not the success button is authored.
  bool _answered = false;
  MissingWidgets _missing;
};
