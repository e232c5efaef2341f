#pragma once
// The cup row: shows the level's cups and keeps one colour per cup slot.
#include <vector>

#include "level/cup_behaviour.h"
#include "level/level_data.h"
#include "platform/core/component.h"
#include "platform/core/event.h"

class CupController final : public engine::Component {
 public:
  // Raised with the controller's own five-slot list after every ball that lands in a cup.
  static inline engine::StaticEvent<const std::vector<BallColor>&> CupColorsChanged;

  // `wanted` is the colour the level's goal asks of each slot (None where it asks none).
  void Initialize(const std::vector<bool>& cupIndices, const std::vector<BallColor>& wanted = {});
  void Dispose();

  int CupCount() const { return static_cast<int>(_cups.size()); }
  const std::vector<BallColor>& CupColors() const { return _cupColors; }
  const std::vector<engine::Ref<CupBehaviour>>& Cups() const { return _cups; }

  template <class Visit>
  void Reflect(Visit&& visit) {
    visit("_cups", _cups);
  }

 private:
  void OnBallDropped(CupBehaviour& cup, BallBehaviour& ball);

  std::vector<engine::Ref<CupBehaviour>> _cups;
  // Never reset: the row is made anew with every level.
  std::vector<BallColor> _cupColors = std::vector<BallColor>(kCupSlots, BallColor::None);
};
