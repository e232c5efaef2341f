/*
 * Shows only the cups a level marks and turns their drops into one row-wide colour list. A cup's
 * place in `_cups` is its slot in the indices, the wanted colours and `_cupColors` alike.
 * Initialize subscribes to the cups in play, and Dispose ends that.
 */
#include "level/cup_controller.h"

#include <algorithm>

#include "platform/core/game_object.h"

void CupController::Initialize(const std::vector<bool>& cupIndices, const std::vector<BallColor>& wanted) {
  for (const auto& ref : _cups)
    if (CupBehaviour* cup = ref.Get()) cup->GetGameObject().SetActive(false);
  // A cup without a slot or without an entry stays hidden.
  const std::size_t count = std::min({_cups.size(), cupIndices.size(), static_cast<std::size_t>(kCupSlots)});
  for (std::size_t i = 0; i < count; ++i) {
    CupBehaviour* cup = _cups[i].Get();
    if (cup == nullptr || !cupIndices[i]) continue;
    cup->GetGameObject().SetActive(true);
    cup->Initialize();
    cup->SetWantedColor(i < wanted.size() ? wanted[i] : BallColor::None);
    cup->BallDropped.Subscribe<&CupController::OnBallDropped>(this);
  }
}

void CupController::Dispose() {
  for (const auto& ref : _cups)
    if (CupBehaviour* cup = ref.Get()) cup->BallDropped.Unsubscribe<&CupController::OnBallDropped>(this);
}

// The event names the cup but not its slot, so the slot is found by position. A cup not in the
// row, or past the last colour slot, raises nothing.
void CupController::OnBallDropped(CupBehaviour& cup, BallBehaviour& ball) {
  const auto it = std::find(_cups.begin(), _cups.end(), engine::Ref<CupBehaviour>(cup));
  const auto slot = static_cast<std::size_t>(it - _cups.begin());
  if (it == _cups.end() || slot >= _cupColors.size()) return;
  _cupColors[slot] = ball.BallColor;
  CupColorsChanged.Raise(_cupColors);
}
