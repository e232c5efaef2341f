#include "level/ball_launcher_behaviour.h"

#include <algorithm>

#include "level/ball_factory.h"
#include "level/level_behaviour.h"
#include "platform/core/game_object.h"
#include "platform/core/object_pool.h"
#include "platform/core/tween.h"

namespace {

constexpr float kShotForce = 5.0f;
constexpr float kShrinkDelay = 1.0f;
constexpr float kShrinkDuration = 0.75f;
constexpr float kShrinkOvershoot = 2.5f;

// Whether the ball is still out of the pool: one sent back (by a cup, or out of play) may wait
// there under the same identity until it is handed out again.
bool IsOut(const engine::Ref<BallBehaviour>& ref) {
  const BallBehaviour* ball = ref.Get();
  return ball != nullptr && engine::ObjectPool::Instance().IsHandedOut(ball->GetGameObject());
}

}  // namespace

void BallLauncherBehaviour::Initialize(int mostOut) {
  // Room for every ball the level can have out, in the list and as the launcher's children: a
  // level in play then never grows either, since balls back in the pool leave both.
  _launchedBalls.clear();
  _launchedBalls.reserve(static_cast<std::size_t>(std::max(mostOut, 0)));
  GetTransform().ReserveChildren(static_cast<std::size_t>(std::max(mostOut, 0)));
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
  std::erase_if(_launchedBalls, [](const engine::Ref<BallBehaviour>& ref) { return !IsOut(ref); });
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
    if (!IsOut(ref)) continue;
    BallBehaviour* ball = ref.Get();
    // Tied to the ball's transform: a ball destroyed with its level, or handed out again by the
    // pool, is left alone; the Ref keeps the recycle off a ball that is no longer ours.
    engine::Tweens::Scale(ball->GetTransform(), 0.0f, kShrinkDuration)
        .SetEase(engine::Ease::InBack, kShrinkOvershoot)
        .SetDelay(kShrinkDelay)
        .OnComplete([ref] {
          if (IsOut(ref)) ref.Get()->Dispose();
        });
  }
}
