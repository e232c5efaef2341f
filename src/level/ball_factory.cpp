/*
 * Turns a colour, a list of colours or a random draw into balls from the object pool. Each request
 * picks a template from the dictionary and passes it to Spawn, which checks both the template and
 * the instance it yields; a failure is logged and comes back as null. FillPools gives the same
 * templates straight to the pool, ahead of any request.
 */
#include "level/ball_factory.h"

#include "platform/core/game_object.h"
#include "platform/core/log.h"
#include "platform/core/object_pool.h"
#include "util/list_extensions.h"

BallBehaviour* BallFactory::GetBall(BallColor ballColor) {
  const engine::Template<BallBehaviour>* ballTemplate = BallColorPairs.TryGet(ballColor);
  if (ballTemplate == nullptr) {
    engine::Log::Error("Cannot find ball at BALL FACTORY DICTIONARY");
    return nullptr;
  }
  return Spawn(*ballTemplate);
}

std::vector<engine::Ref<BallBehaviour>> BallFactory::GetBalls(const std::vector<BallColor>& ballColors) {
  std::vector<engine::Ref<BallBehaviour>> balls;
  balls.reserve(ballColors.size());
  // A colour without a ball still adds an empty entry, so index i of the result matches index i of
  // the input.
  for (BallColor color : ballColors) balls.emplace_back(GetBall(color));
  return balls;
}

BallBehaviour* BallFactory::GetRandomBall() {
  // Checked first because an empty catalogue has no index to draw.
  if (BallColorPairs.Empty()) {
    engine::Log::Error("Cannot draw a random ball: BALL FACTORY DICTIONARY is empty.");
    return nullptr;
  }
  return Spawn(BallColorPairs.ValueAt(ListExtensionHandler::RandomIndex(BallColorPairs.Count())));
}

void BallFactory::FillPools(int count) {
  engine::ObjectPool& pool = engine::ObjectPool::Instance();
  for (const auto& [color, ballTemplate] : BallColorPairs)
    if (ballTemplate) pool.Fill(ballTemplate.Source(), count);
}

BallBehaviour* BallFactory::Spawn(const engine::Template<BallBehaviour>& ballTemplate) {
  if (!ballTemplate) {
    engine::Log::Error("Cannot spawn a ball: an entry of BALL FACTORY DICTIONARY has no template.");
    return nullptr;
  }
  engine::ObjectPool& pool = engine::ObjectPool::Instance();
  // No parent, at the origin and unrotated (glm takes w first); placing the ball is left to the
  // caller.
  engine::GameObject& instance =
      pool.Spawn(ballTemplate.Source(), nullptr, glm::vec3(0.0f), glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
  if (BallBehaviour* ball = instance.GetComponent<BallBehaviour>()) return ball;
  // Not a ball after all: do not leave a stray instance in the scene.
  engine::Log::Error("Ball template '" + ballTemplate.Name() + "' has no BallBehaviour on its root.");
  pool.Recycle(instance);
  return nullptr;
}
