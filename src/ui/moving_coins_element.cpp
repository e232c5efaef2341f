#include "ui/moving_coins_element.h"

#include <memory>
#include <string>

#include "platform/core/input.h"
#include "platform/core/tween.h"
#include "util/vector_extensions.h"

void MovingCoinsElement::Initialize(engine::Transform* target) { Target = target; }

void MovingCoinsElement::Play(std::function<void()> onFirstCoinReachedTarget,
                              std::function<void()> onLastCoinReachedTarget) {
  if (_animationInProgress) return;

  _coins.clear();
  for (std::size_t i = 0; i < _coinList.size(); ++i) {
    if (_coinList[i].IsAlive())
      _coins.push_back(_coinList[i]);
    else
      _missing.Report(*this, "_coinList[" + std::to_string(i) + "]");
  }
  if (!Target.IsAlive()) _missing.Report(*this, "Target");
  if (_coins.empty() || !Target.IsAlive()) {
    // Nothing can fly: the caller's sequence still goes on, without the show.
    if (onFirstCoinReachedTarget) onFirstCoinReachedTarget();
    if (onLastCoinReachedTarget) onLastCoinReachedTarget();
    return;
  }

  _animationInProgress = true;
  ResetCoinPositions();
  engine::Ref<MovingCoinsElement> self(this);
  auto onFirst = std::move(onFirstCoinReachedTarget);
  auto onLast = [self, onLast = std::move(onLastCoinReachedTarget)] {
    if (onLast) onLast();
    if (MovingCoinsElement* element = self.Get()) element->_animationInProgress = false;
  };
  Expand([self, onFirst, onLast] {
    if (MovingCoinsElement* element = self.Get()) element->Shrink(onFirst, onLast);
  });
}

void MovingCoinsElement::ResetCoinPositions() {
  for (const auto& coin : _coins) coin->SetLocalPosition(glm::vec3(0.0f));
}

void MovingCoinsElement::Expand(std::function<void()> onExpandCompleted) {
  const glm::vec3 centre = GetTransform().Position();
  const float width = engine::Screen::Width();
  const std::size_t n = _coins.size();
  for (std::size_t i = 0; i < n; ++i) {
    const float delay = _useExpandDelay ? _expandDelay / static_cast<float>(n) * static_cast<float>(i) : 0.0f;
    const glm::vec2 v = VectorExtensionsHandler::RandomInsideAnnulus(0.5f, 1.0f);
    const glm::vec3 point(centre.x + _expandRadius * (v.x * width), centre.y + _expandRadius * (v.y * width), 0.0f);
    // The last coin starts last, so its end is the end of the whole burst.
    MoveCoin(_coins[i], point, _expandDuration, delay, _expandEase, i + 1 == n ? onExpandCompleted : nullptr);
    CoinLaunched.Raise();
  }
}

void MovingCoinsElement::Shrink(std::function<void()> onFirstCoinReachedTarget,
                                std::function<void()> onLastCoinReachedTarget) {
  const std::size_t n = _coins.size();
  // Read once: the coins head for where the target is now, not where it goes later.
  // Should the target have gone during the burst, they gather back at the centre.
  engine::Transform* target = _missing.Get(Target, *this, "Target");
  const glm::vec3 destination = target ? target->Position() : GetTransform().Position();
  for (std::size_t i = 0; i < n; ++i) {
    const float delay = _useShrinkDelay ? _shrinkDelay / static_cast<float>(n) * static_cast<float>(i) : 0.0f;
    std::function<void()> arrived;
    const bool first = i == 0;
    const bool last = i + 1 == n;
    if (first || last) {
      // A lone coin is both the first and the last, so that its run still ends.
      arrived = [first, last, onFirstCoinReachedTarget, onLastCoinReachedTarget] {
        if (first) {
          if (onFirstCoinReachedTarget) onFirstCoinReachedTarget();
          FirstCoinReachedTarget.Raise();
        }
        if (last) {
          if (onLastCoinReachedTarget) onLastCoinReachedTarget();
          LastCoinReachedTarget.Raise();
        }
      };
    } else {
      arrived = [] { CoinReachedTarget.Raise(); };
    }
    MoveCoin(_coins[i], destination, _shrinkDuration, delay, _shrinkEase, std::move(arrived));
  }
}

void MovingCoinsElement::MoveCoin(const engine::Ref<engine::Transform>& coin, const glm::vec3& end, float duration,
                                  float delay, engine::Ease ease, std::function<void()> onComplete) {
  // The last position the coin had, for a coin that has gone when its move starts.
  auto lastSeen = std::make_shared<glm::vec3>(coin ? coin->Position() : end);
  auto handle = engine::Tweens::To(
      [coin, lastSeen] {
        if (coin) *lastSeen = coin->Position();
        return *lastSeen;
      },
      [coin](const glm::vec3& p) {
        if (engine::Transform* t = coin.Get()) t->SetPosition(p);
      },
      end, duration, this);
  handle.SetEase(ease).SetDelay(delay);
  if (onComplete) handle.OnComplete(std::move(onComplete));
}
