#pragma once
// The reward burst: the coins jump out from this element to random points around it, then fly
// to the target, reporting the first and the last arrival.
#include <functional>
#include <vector>

#include "platform/core/easing.h"
#include "platform/core/event.h"
#include "platform/core/transform.h"
#include "ui/missing_widgets.h"

class MovingCoinsElement final : public engine::Component {
 public:
  static inline engine::StaticEvent<> FirstCoinReachedTarget;
  // Every coin but the first and the last of the list.
  static inline engine::StaticEvent<> CoinReachedTarget;
  static inline engine::StaticEvent<> LastCoinReachedTarget;
  static inline engine::StaticEvent<> CoinLaunched;

  engine::Ref<engine::Transform> Target;

  void Initialize(engine::Transform* target);
  // Runs one burst; ignored, callbacks and all, while a burst is running. Either callback may be
  // empty.
  void Play(std::function<void()> onFirstCoinReachedTarget, std::function<void()> onLastCoinReachedTarget);
  bool IsPlaying() const { return _animationInProgress; }

  template <class Visit>
  void Reflect(Visit&& visit) {
    visit("_coinList", _coinList);
    visit("_useExpandDelay", _useExpandDelay);
    visit("_expandDelay", _expandDelay);
    visit("_expandDuration", _expandDuration);
    visit("_expandRadius", _expandRadius);
    visit("_expandEase", _expandEase);
    visit("_useShrinkDelay", _useShrinkDelay);
    visit("_shrinkDelay", _shrinkDelay);
    visit("_shrinkDuration", _shrinkDuration);
    visit("_shrinkEase", _shrinkEase);
    visit("Target", Target);
  }

 private:
  void ResetCoinPositions();
  void Expand(std::function<void()> onExpandCompleted);
  void Shrink(std::function<void()> onFirstCoinReachedTarget, std::function<void()> onLastCoinReachedTarget);
  // Moves a coin's world position; the tween belongs to this element, so a coin that goes away
  // mid-flight still arrives on time (unseen) and the run always ends.
  void MoveCoin(const engine::Ref<engine::Transform>& coin, const glm::vec3& end, float duration, float delay,
                engine::Ease ease, std::function<void()> onComplete);

  std::vector<engine::Ref<engine::Transform>> _coinList;
  bool _useExpandDelay = false;
  float _expandDelay = 0.2f;
  float _expandDuration = 0.6f;
  // A fraction of the screen width.
  float _expandRadius = 0.2f;
  engine::Ease _expandEase = engine::Ease::InQuart;
  bool _useShrinkDelay = false;
  float _shrinkDelay = 0.2f;
  float _shrinkDuration = 1.25f;
  engine::Ease _shrinkEase = engine::Ease::InQuart;
  bool _animationInProgress = false;

  // The live coins of the current run.
  std::vector<engine::Ref<engine::Transform>> _coins;
  MissingWidgets _missing;
};
