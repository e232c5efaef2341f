#pragma once
// A launcher: shoots balls from its spawn point when told to, and clears them away once the
// level has a result.
#include <vector>

#include "level/ball_behaviour.h"
#include "platform/core/component.h"
#include "platform/core/event.h"
#include "platform/core/transform.h"

class BallLauncherBehaviour final : public engine::Component {
 public:
  static inline engine::StaticEvent<> BallShot;
  // `mostOut`: the most balls the level may have out at once, which its lists make room for.
  void Initialize(int mostOut = 0);
  // Forgets the launched balls (they go with the level) and stops listening for the result.
  void Dispose();
  void ShootBall(BallColor color);
  void ShootRandomBall();

  // Its balls that are out of the pool, in the order they were shot.
  const std::vector<engine::Ref<BallBehaviour>>& LaunchedBalls() const { return _launchedBalls; }
  // Where its balls leave it: the launcher's mouth.
  engine::Transform* SpawnPoint() const { return _ballSpawnPoint.Get(); }
  // Sends a ball of this launcher that is out of play back to the pool at once, as the level's
  // end would; false when the ball is not one of its launched balls.
  bool TakeBack(BallBehaviour& ball);

  template <class Visit>
  void Reflect(Visit&& visit) {
    visit("_ballSpawnPoint", _ballSpawnPoint);
  }

 private:
  void Launch(BallBehaviour* ball);
  void OnLevelCompleted(bool obj);

  engine::Ref<engine::Transform> _ballSpawnPoint;
  std::vector<engine::Ref<BallBehaviour>> _launchedBalls;
};
