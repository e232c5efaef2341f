#include "level/ball_launcher_behaviour.h"

#include <algorithm>

#include "level/ball_factory.h"
#include "level/level_behaviour.h"
#include "platform/core/game_object.h"
#include "platform/core/tween.h"

namespace {

constexpr float kShotForce = 5.0f;
constexpr float kShrinkDelay = 1.0f;
constexpr float kShrinkDuration = 0.75f;
constexpr float kShrinkOvershoot = 2.5f;
constexpr std::size_t kShotsReserved = 256;

}  // namespace

void BallLauncherBehaviour::Initialize() {
  // Room for a long level's shots from the start: a level in play then never grows the list.
  _launchedBalls.clear();
  _launchedBalls.reserve(kShotsReserved);
  LevelBehaviour::LevelCompleted.Subscribe<&BallLauncherBehaviour::OnLevelCompleted>(this);
}

void BallLauncherBehaviour::Dispose() {
  _launchedBalls.clear();
  LevelBehaviour::LevelCompleted.Unsubscribe<&BallLauncherBehaviour::OnLevelCompleted>(this);
}

void BallLauncherBehaviour::ShootBall(BallColor color) { Launch(BallFactory::Instance().GetBall(color)); }

void BallLauncherBehaviour::ShootRandomBall() { Launch(BallFactory::Instance().GetRandomBall()); }

void BallLauncherBehaviour::Launch(BallBehaviour* ball) {
  // The catalogue has logged why there is no ball.
  if (ball == nullptr) return;
  engine::Transform& t = ball->GetTransform();
  t.SetParent(&GetTransform(), true);
  if (const engine::Transform* spawn = _ballSpawnPoint.Get()) {
    t.SetPosition(spawn->Position());
    t.SetForward(spawn->Forward());
  }
  _launchedBalls.emplace_back(ball);
  ball->Shoot(kShotForce);
  BallShot.Raise();
}

bool BallLauncherBehaviour::TakeBack(BallBehaviour& ball) {
  const auto it = std::find_if(_launchedBalls.begin(), _launchedBalls.end(),
                               [&](const engine::Ref<BallBehaviour>& ref) { return ref.Get() == &ball; });
  if (it == _launchedBalls.end()) return false;
  _launchedBalls.erase(it);
  ball.Dispose();
  return true;
}

void BallLauncherBehaviour::OnLevelCompleted(bool /*obj*/) {
  for (const auto& ref : _launchedBalls) {
    BallBehaviour* ball = ref.Get();
    if (ball == nullptr) continue;
    // Tied to the ball's transform: a ball destroyed with its level, or handed out again by the
    // pool, is left alone; the Ref keeps the recycle off a ball that is no longer ours.
    engine::Tweens::Scale(ball->GetTransform(), 0.0f, kShrinkDuration)
        .SetEase(engine::Ease::InBack, kShrinkOvershoot)
        .SetDelay(kShrinkDelay)
        .OnComplete([ref] {
          if (BallBehaviour* shrunk = ref.Get()) shrunk->Dispose();
        });
  }
}
