// Balls that drop into a shipped cup stay there: a ball that left a cup's trigger and fell back
// in would count as entering again and switch itself off (the rule for a re-entry), so it must
// never leave. Measured two ways on real physics: the bot playing every shipped level for some
// minutes, and balls dropped into each kind of shipped cup, empty or with balls already in it.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdio>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "flow/autoplay_bot.h"
#include "flow/base_scene_controller.h"
#include "level/ball_behaviour.h"
#include "level/ball_factory.h"
#include "level/ball_launcher_behaviour.h"
#include "level/cup_behaviour.h"
#include "level/cup_controller.h"
#include "level/level_behaviour.h"
#include "platform/core/game_object.h"
#include "platform/core/log.h"
#include "platform/engine/engine.h"
#include "platform/physics/physics.h"
#include "platform/render/rendering.h"
#include "progress/player_data.h"
#include "support/shipped_game.h"

namespace {

constexpr bool kMeasure = kMeasureUninstrumented;

// How long after its entry a ball is looked for in its cup.
constexpr double kKeptAfter = 1.0;

// Whether the ball's centre is inside the cup: within its footprint and below its rim, by the
// cup's drawn shape (at rest, not the moment's bounce), whatever its trigger is.
bool InsideCup(const CupBehaviour& cup, const BallBehaviour& ball) {
  if (!ball.GetGameObject().ActiveInHierarchy()) return false;
  const engine::Renderer* drawn = cup.GetGameObject().GetComponent<engine::Renderer>();
  if (drawn == nullptr) return false;
  const engine::MeshShape& mesh = drawn->Mesh();
  const glm::vec3 local = cup.GetTransform().InverseTransformPoint(ball.GetTransform().Position());
  const glm::vec3 d = glm::abs(local - mesh.center);
  const glm::vec3 half = mesh.size * 0.5f;
  return d.x < half.x && d.z < half.z && d.y < half.y;
}

struct Tally {
  int entries = 0;
  int reentries = 0;  // a ball entering a cup it had entered before
  int decided = 0;    // entries looked at a second on
  int kept = 0;       // of those, the ball still inside that cup
  int displaced = 0;  // entries whose ball a later one switched off within the second: not decided

  Tally& operator+=(const Tally& o) {
    entries += o.entries;
    reentries += o.reentries;
    decided += o.decided;
    kept += o.kept;
    displaced += o.displaced;
    return *this;
  }
  std::string Text() const {
    return std::to_string(reentries) + " re-entries in " + std::to_string(entries) + " entries; " + std::to_string(kept) +
           " of " + std::to_string(decided) + " still in their cup 1 s later (" + std::to_string(displaced) +
           " switched off by a later ball)";
  }
};

// Follows every cup entry of the cups it is shown, and a second on looks for the ball.
class CupKeeping {
 public:
  void Watch(CupBehaviour& cup) {
    _subscriptions.push_back(cup.BallDropped.SubscribeScoped([this](CupBehaviour& into, BallBehaviour& ball) {
      const engine::Ref<CupBehaviour> cupRef(&into);
      const engine::Ref<BallBehaviour> ballRef(&ball);
      ++_tally.entries;
      for (Entry& earlier : _entries) {
        if (earlier.cup == cupRef && earlier.ball == ballRef) {
          ++_tally.reentries;
          break;
        }
      }
      // After the result every launched ball shrinks away: nothing to look for a second on.
      if (_over) return;
      // The cup's previous ball is switched off by this entry: not the cup letting it out.
      for (Entry& earlier : _entries)
        if (earlier.cup == cupRef && !earlier.decided && earlier.ball != ballRef) {
          earlier.decided = true;
          ++_tally.displaced;
        }
      _entries.push_back({cupRef, ballRef, engine::Time::Now(), false});
    }));
  }
  void Update(double now) {
    for (Entry& entry : _entries) {
      if (entry.decided || now < entry.at + kKeptAfter - 1e-9) continue;
      entry.decided = true;
      const CupBehaviour* cup = entry.cup.Get();
      const BallBehaviour* ball = entry.ball.Get();
      if (cup == nullptr) continue;
      ++_tally.decided;
      if (ball != nullptr && InsideCup(*cup, *ball)) ++_tally.kept;
    }
  }
  void LevelOver() { _over = true; }
  // A new level: its cups are new objects, and the old ones' entries are settled.
  void Restart() {
    _subscriptions.clear();
    _entries.clear();
    _over = false;
  }
  const Tally& Counted() const { return _tally; }

 private:
  struct Entry {
    engine::Ref<CupBehaviour> cup;
    engine::Ref<BallBehaviour> ball;
    double at = 0.0;
    bool decided = false;
  };
  std::vector<engine::ScopedSubscription> _subscriptions;
  std::vector<Entry> _entries;
  Tally _tally;
  bool _over = false;
};

// ---- the bot playing every shipped level ----

constexpr double kPlaySeconds = 240.0;
constexpr int kSeeds = 3;

// The bot plays from stored level `level` (0: the tutorial) for kPlaySeconds, through the
// levels that follow, every cup of every level watched.
Tally BotPlay(int level, std::uint64_t seed) {
  Tally tally;
  MakeShippedGame(seed, [&](engine::Engine& engine) {
    PlayerData::IsTutorialCompleted(level > 0);
    PlayerData::PlayerLevel(std::max(level, 1));
    engine.Scene().CreateObject("Autoplay").AddComponent<AutoplayBot>();
    CupKeeping keeping;
    const auto completed = LevelBehaviour::LevelCompleted.SubscribeScoped([&](bool) { keeping.LevelOver(); });
    engine::Ref<LevelBehaviour> watched;
    engine::SteppedClock clock(engine);
    const double start = engine.Time().time;
    while (engine.Time().time - start < kPlaySeconds) {
      clock.AdvanceFrames(1);
      const auto* controller = engine.Scene().FindObjectOfType<BaseSceneController>();
      LevelBehaviour* current = controller != nullptr ? controller->GetCurrentLevel() : nullptr;
      if (current != watched.Get()) {
        keeping.Restart();
        watched = current;
        if (current != nullptr && current->Cups() != nullptr)
          for (const auto& cup : current->Cups()->Cups())
            if (CupBehaviour* c = cup.Get()) keeping.Watch(*c);
      }
      keeping.Update(engine.Time().time);
    }
    tally = keeping.Counted();
  });
  return tally;
}

TEST(ShippedCupsTest, BallsTheBotSendsIntoCupsNeverReenterAndStayInThem) {
  if (!kMeasure) GTEST_SKIP() << "measured in the uninstrumented build";
  Tally all;
  for (int level = 0; level <= ShippedRegularLevelCount(); ++level) {
    Tally ofLevel;
    for (std::uint64_t seed = 1; seed <= kSeeds; ++seed) ofLevel += BotPlay(level, seed);
    all += ofLevel;
    EXPECT_EQ(ofLevel.reentries, 0) << "from stored level " << level << ": " << ofLevel.Text();
  }
  SCOPED_TRACE(all.Text());
  std::printf("bot play: %s\n", all.Text().c_str());
  ASSERT_GT(all.decided, 0);
  EXPECT_EQ(all.reentries, 0);
  EXPECT_GE(all.kept * 100, all.decided * 98);
}

// ---- balls thrown into each kind of shipped cup ----

// Stored levels whose one cup is of each kind, on the +x side (its back wall towards +x).
constexpr int kWideCupLevel = 1, kCupLevel = 13;

struct Throw {
  const char* cup;      // the cup's kind: "Wide Cup" or "Cup"
  int occupants;        // balls lying in it before the throw
  float speed;          // as the ball crosses the rim's plane
  float fromVertical;   // degrees
  float heading;        // degrees about y from +x, the way it travels
  float upstream;       // where it crosses the rim's plane: this fraction of the inside's half
                        // width back against its travel; past 1 it misses the opening
  bool missing() const { return upstream > 1.0f; }
};

std::string Describe(const Throw& t) {
  return std::string(t.cup) + " holding " + std::to_string(t.occupants) + ", " + std::to_string(t.speed) + " u/s at " +
         std::to_string(t.fromVertical) + " deg heading " + std::to_string(t.heading) + ", crossing " +
         std::to_string(t.upstream) + " back";
}

struct ThrowOutcome {
  int entries = 0;
  bool keptAfterEntry = false;
  bool played = false;
};

// Takes every launched ball out of play as it appears, so that only the thrown ones fly.
void SilenceLaunchers(LevelBehaviour& level) {
  for (const auto& launcher : level.BallLaunchers())
    if (BallLauncherBehaviour* l = launcher.Get())
      for (const auto& launched : l->LaunchedBalls())
        if (BallBehaviour* ball = launched.Get(); ball && ball->GetGameObject().ActiveInHierarchy()) ball->DisableBall();
}

float InsideHalfWidth(const CupBehaviour& cup) {
  const engine::MeshShape& mesh = cup.GetGameObject().GetComponent<engine::Renderer>()->Mesh();
  return 0.5f * mesh.size.x * (1.0f - 2.0f * mesh.wall);
}

ThrowOutcome Play(const Throw& t) {
  ThrowOutcome outcome;
  MakeShippedGame(1, [&](engine::Engine& engine) {
    PlayerData::IsTutorialCompleted(true);
    PlayerData::PlayerLevel(std::string(t.cup) == "Wide Cup" ? kWideCupLevel : kCupLevel);
    LevelBehaviour* level = PlayUntilLevelPrepared(engine);
    if (level == nullptr || level->Cups() == nullptr || level->Cups()->Cups().empty()) return;
    CupBehaviour* cup = level->Cups()->Cups().front().Get();
    if (cup == nullptr || cup->GetTransform().Position().x <= 0.0f) return;
    engine::SteppedClock clock(engine);
    auto frames = [&](double seconds) {
      for (int i = 0; i < static_cast<int>(seconds / engine::kFrameSeconds + 0.5); ++i) {
        clock.AdvanceFrames(1);
        SilenceLaunchers(*level);
      }
    };
    BallBehaviour* thrown = BallFactory::Instance().GetBall(BallColor::Red);
    if (thrown == nullptr) return;
    const auto* sphere = std::get_if<engine::SphereShape>(&thrown->GetCollider()->Shape());
    const engine::RigidBody* like = thrown->GetRigidBody();
    const float radius = sphere->radius;
    const float inside = InsideHalfWidth(*cup);
    const glm::vec3 floorCentre = cup->GetTransform().Position();
    // Balls already in the cup: as heavy and as bouncy as the game's, but not game balls, so that
    // the cup does not take them in turn and switch them off.
    thrown->GetGameObject().SetActive(false);
    const int perRow = std::max(1, static_cast<int>(2.0f * inside / (2.0f * radius)));
    for (int k = 0; k < t.occupants; ++k) {
      engine::GameObject& ball = engine.Scene().CreateObject("Occupant " + std::to_string(k));
      const auto layer = static_cast<float>(k / (perRow * perRow));
      const auto row = static_cast<float>((k / perRow) % perRow), column = static_cast<float>(k % perRow);
      const float step = 2.0f * inside / static_cast<float>(perRow);
      ball.GetTransform().SetPosition(floorCentre + glm::vec3(-inside + step * (column + 0.5f), 0.4f + 0.35f * layer,
                                                              -inside + step * (row + 0.5f) + 0.01f * layer));
      auto* body = ball.AddComponent<engine::RigidBody>();
      body->SetMass(like->Mass());
      body->SetBounciness(like->Bounciness());
      body->SetFriction(like->Friction());
      body->SetRollingFriction(like->RollingFriction());
      body->SetSpinningFriction(like->SpinningFriction());
      body->SetAngularDamping(like->AngularDamping());
      body->SetLinearDamping(like->LinearDamping());
      ball.AddComponent<engine::Collider>()->SetShape(engine::SphereShape{radius, glm::vec3(0.0f)});
    }
    frames(2.0);

    int entries = 0;
    double enteredAt = -1.0;
    const auto sub = cup->BallDropped.SubscribeScoped([&](CupBehaviour&, BallBehaviour& ball) {
      if (&ball != thrown) return;
      ++entries;
      if (enteredAt < 0.0) enteredAt = engine.Time().time;
    });
    // Thrown so that it crosses the rim's plane at `cross` with that velocity.
    const float rimY = floorCentre.y + cup->GetGameObject().GetComponent<engine::Renderer>()->Mesh().size.y + radius;
    const float tilt = glm::radians(t.fromVertical), turn = glm::radians(t.heading);
    const glm::vec3 along(std::cos(turn), 0.0f, -std::sin(turn));
    const glm::vec3 velocity = t.speed * (std::sin(tilt) * along + glm::vec3(0.0f, -std::cos(tilt), 0.0f));
    const float back = t.missing() ? inside + 0.1f + 2.0f * radius + (t.upstream - 1.0f) : t.upstream * (inside - radius);
    const glm::vec3 cross = glm::vec3(floorCentre.x, rimY, floorCentre.z) - along * back;
    const float before = 0.12f;
    const glm::vec3 gravity = engine.Physics().Gravity();
    const glm::vec3 startVelocity = velocity - gravity * before;
    thrown->GetGameObject().SetActive(true);
    thrown->GetTransform().SetPosition(cross - startVelocity * before - 0.5f * gravity * before * before);
    thrown->GetGameObject().GetComponent<engine::RigidBody>()->SetVelocity(startVelocity);
    thrown->GetGameObject().GetComponent<engine::RigidBody>()->SetAngularVelocity(glm::vec3(0.0f));
    const engine::Ref<BallBehaviour> thrownRef(thrown);
    const double start = engine.Time().time;
    while (engine.Time().time - start < 3.0) {
      frames(engine::kFrameSeconds);
      if (enteredAt >= 0.0 && engine.Time().time >= enteredAt + kKeptAfter - 1e-9 && !outcome.played) {
        outcome.keptAfterEntry = thrownRef.Get() != nullptr && InsideCup(*cup, *thrown);
        outcome.played = true;
      }
    }
    outcome.entries = entries;
    outcome.played = true;
  });
  return outcome;
}

// Throws at the speeds and slants that the shipped launchers and bats give each cup: the near
// cups take balls dropping nearly straight down at about 8 u/s (up to 12); the wide cup takes
// batted balls at about 13 u/s, 55 degrees off the vertical or flatter, flying toward its tall
// back wall (+x in its frame) or across it. A flat ball that skims the rim grazes the inside's top.
// The near cup's floor takes four balls: eight would fill it to the rim, and one more would lie
// on the rim, not in the cup.
std::vector<Throw> Throws() {
  std::vector<Throw> throws;
  for (const int occupants : {0, 1, 3})
    for (const float speed : {3.0f, 8.0f, 12.0f})
      for (const float fromVertical : {0.0f, 15.0f, 35.0f})
        for (const float heading : {0.0f, 90.0f, 200.0f})
          for (const float upstream : {0.0f, 0.8f}) throws.push_back({"Cup", occupants, speed, fromVertical, heading, upstream});
  for (const int occupants : {0, 3, 8})
    for (const float speed : {4.0f, 9.0f, 13.5f})
      for (const float fromVertical : {0.0f, 35.0f, 55.0f, 75.0f, 85.0f})
        for (const float heading : {0.0f, 90.0f, 270.0f})
          for (const float upstream : {0.0f, 0.8f, 1.0f})
            throws.push_back({"Wide Cup", occupants, speed, fromVertical, heading, upstream});
  // A ball that comes down past the opening, outside the rim, misses.
  for (const char* cup : {"Cup", "Wide Cup"})
    for (const float heading : {0.0f, 90.0f}) throws.push_back({cup, 0, 6.0f, 10.0f, heading, 1.1f});
  return throws;
}

TEST(ShippedCupsTest, ABallThrownIntoEitherCupEntersOnceAndStaysThereWithOrWithoutBallsInIt) {
  if (!kMeasure) GTEST_SKIP() << "measured in the uninstrumented build";
  int reentered = 0, lost = 0, entered = 0;
  for (const Throw& t : Throws()) {
    const ThrowOutcome outcome = Play(t);
    ASSERT_TRUE(outcome.played) << Describe(t);
    if (t.missing()) {
      EXPECT_EQ(outcome.entries, 0) << Describe(t) << ": a ball past the rim stays out";
      continue;
    }
    entered += outcome.entries > 0 ? 1 : 0;
    // A steep ball into the opening drops in; a flat one may fly over and out.
    if (t.fromVertical <= 35.0f) {
      EXPECT_GT(outcome.entries, 0) << Describe(t) << ": a ball down into the opening enters";
    }
    if (outcome.entries > 1) ++reentered;
    if (outcome.entries > 0 && !outcome.keptAfterEntry) ++lost;
    EXPECT_LE(outcome.entries, 1) << Describe(t);
    if (outcome.entries > 0) {
      EXPECT_TRUE(outcome.keptAfterEntry) << Describe(t) << ": gone from the cup 1 s after entering";
    }
  }
  std::printf("throws: %d entered, %d re-entered, %d not in their cup 1 s later\n", entered, reentered, lost);
}

}  // namespace
