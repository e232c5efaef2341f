// The bot's sense of a shot: the swing of a hand, a ball's fate against the body, the bats and
// the cups' mouths, and the model read off a level on screen.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "flow/drawn_scene.h"
#include "flow/shot_forecast.h"
#include "platform/render/rendering.h"
#include "platform/physics/bullet/bullet_physics.h"
#include "support/physical_level_fixture.h"
#include "support/physics_fixture.h"

namespace {

using forecast::Outcome;

// A right hand whose target rests at x 0.1 and swings to x 3 along its parent's x, 2.6 up; the
// arm reaches 1 from a shoulder at x 0.3.
forecast::Hand RightHand(float reach = 1.0f) {
  forecast::Hand hand;
  // The rest point lands at (0.1, 2.6, 0), 0.2 from the shoulder, while the swing's end at x 3 is
  // 2.7 away. With a reach of 1 the hand therefore stops at x 1.3 and the rest of the target's
  // travel is out of its range.
  hand.targetParent = glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, 2.6f, 0.0f));
  hand.targetRest = {0.1f, 0.0f, 0.0f};
  hand.endX = 3.0f;
  hand.shoulder = {0.3f, 2.6f, 0.0f};
  hand.reach = reach;
  hand.bats.push_back({glm::vec3(0.0f), glm::quat(1.0f, 0.0f, 0.0f, 0.0f), {0.05f, 0.4f, 0.4f}});
  // Prepare comes after every field is filled in, since the laid-out path has to describe the
  // finished hand.
  hand.Prepare();
  return hand;
}

// The capsule's axis runs from y 0.5 to 3 with radius 0.5, so the body fills y 0 to 3.5. Hands and
// cups are left out for each test to add.
forecast::Scene SceneWithBody() {
  forecast::Scene scene;
  scene.body = forecast::Capsule{{0.0f, 0.5f, 0.0f}, {0.0f, 3.0f, 0.0f}, 0.5f};
  scene.lowest = -3.0f;
  return scene;
}

forecast::Cup CupAt(int slot, const glm::vec3& mouth, float half) {
  forecast::Cup cup;
  cup.slot = slot;
  cup.centre = mouth;
  cup.half = {half, half};
  return cup;
}

// A swing's phase is the time since its start: negative means not yet begun, and by 1 the hand is
// home again. The 19% is 1 - 0.9², a tenth of the way through the ease, so the outward half takes
// 0.5 s.
TEST(ShotForecastTest, AHandFollowsItsTargetAsFarAsTheArmReachesAndComesBack) {
  const forecast::Hand hand = RightHand();
  EXPECT_NEAR(glm::length(hand.PositionAt(-1.0f) - glm::vec3(0.1f, 2.6f, 0.0f)), 0.0f, 1e-5f) << "at rest";
  // Out-quad: after 0.05 s the target has gone 19% of the way, still within reach.
  EXPECT_NEAR(hand.PositionAt(0.05f).x, 0.1f + 2.9f * 0.19f, 1e-4f);
  // At phase 0.3 the target is already at about x 2.54, well past the arm's end, so only the
  // distance from the shoulder is checked here.
  for (float phase : {0.3f, 0.5f, 0.7f})
    EXPECT_NEAR(glm::length(hand.PositionAt(phase) - hand.shoulder), 1.0f, 1e-4f) << "held at full reach, " << phase;
  EXPECT_NEAR(glm::length(hand.PositionAt(1.0f) - glm::vec3(0.1f, 2.6f, 0.0f)), 0.0f, 1e-4f) << "back at rest";
  EXPECT_NEAR(glm::length(hand.PathAt(0.3f) - hand.PositionAt(0.3f)), 0.0f, 1e-5f) << "the laid-out path agrees";
}

TEST(ShotForecastTest, ABallMeetsTheBodyACupOrNothing) {
  struct Case {
    const char* name;
    glm::vec3 start;
    glm::vec3 velocity;
    Outcome outcome;
    int cup;
  };
  // The cup's mouth spans x 1.6 to 2.4. The grazing ball's centre at 2.38 is inside it, but with
  // radius 0.15 its edge reaches 2.53, so it doesn't count as in. The high ball passes at z 2,
  // clear of both the body and the cup.
  const Case cases[] = {
      {"coming at the body", {3.0f, 2.0f, 0.0f}, {-5.0f, 0.0f, 0.0f}, Outcome::Hit, -1},
      {"dropping into the cup's mouth", {2.0f, 2.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, Outcome::Cup, 3},
      {"grazing the cup's rim", {2.38f, 2.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, Outcome::Away, -1},
      {"passing high over it all", {3.0f, 6.0f, 2.0f}, {-1.0f, 0.0f, 0.0f}, Outcome::Away, -1},
  };
  forecast::Scene scene = SceneWithBody();
  // The only cup sits at index 0 but has slot 3, so the expected 3 shows that a result names the
  // slot and not the place in the list.
  scene.cups.push_back(CupAt(3, {2.0f, 0.7f, 0.0f}, 0.4f));
  for (const Case& c : cases) {
    const forecast::Result result = forecast::Follow(scene, {c.start, c.velocity, 0.15f}, {});
    EXPECT_EQ(result.outcome, c.outcome) << c.name;
    EXPECT_EQ(result.cup, c.cup) << c.name;
    // There are no hands in this scene, and meeting the body doesn't count as a touch.
    EXPECT_FALSE(result.touched) << c.name;
  }
}

// The held-out bat's face is at x 1.35 and the ball's radius is 0.15, so they meet with the ball
// at x 1.5, after 1.8 / 5 = 0.36 s. Cup 0 is centred under that point, and the wider cup 1 further
// out catches a ball thrown back.
TEST(ShotForecastTest, ABatHeldOutStopsTheBallAndAFastOneThrowsItOut) {
  forecast::Scene scene = SceneWithBody();
  scene.hands.push_back(RightHand());
  scene.cups.push_back(CupAt(0, {1.5f, 0.7f, 0.0f}, 0.4f));
  scene.cups.push_back(CupAt(1, {4.0f, 0.7f, 0.0f}, 0.8f));
  // Coming in from the side, at the hand's height when it reaches the held-out hand 0.36 s later.
  const forecast::Ball ball{{3.3f, 3.38f, 0.0f}, {-5.0f, 0.0f, 0.0f}, 0.15f};

  // At rest the hand is inside the body's outline, so the ball reaches the body first.
  EXPECT_EQ(forecast::Follow(scene, ball, {}).outcome, Outcome::Hit) << "without a swing";
  const forecast::Result wall = forecast::Follow(scene, ball, {0.0f});
  EXPECT_TRUE(wall.touched);
  EXPECT_EQ(wall.outcome, Outcome::Cup) << "stopped at the end of the swing, it drops below the hand";
  EXPECT_EQ(wall.cup, 0);
  // The swing starts 0.35 s in, so the hand is still near the beginning of its ease, where it
  // moves fastest, when the ball meets it.
  const forecast::Result swat = forecast::Follow(scene, ball, {0.35f});
  EXPECT_TRUE(swat.touched);
  EXPECT_EQ(swat.outcome, Outcome::Cup) << "met early in the swing, it flies out";
  EXPECT_EQ(swat.cup, 1);
  // Begun at -0.95, the swing ends at 0.05, long before the ball arrives.
  EXPECT_EQ(forecast::Follow(scene, ball, {-0.95f}).outcome, Outcome::Hit) << "a swing that is over by then";
}

// Weighing every tap moment at once must give exactly what following each one alone gives: the
// bot's choices, and so every seed's game, rest on it.
TEST(ShotForecastTest, WeighingManyTapMomentsAtOnceGivesEachMomentsOwnFate) {
  forecast::Scene scene = SceneWithBody();
  scene.hands.push_back(RightHand());
  scene.cups.push_back(CupAt(0, {1.5f, 0.7f, 0.0f}, 0.4f));
  scene.cups.push_back(CupAt(1, {4.0f, 0.7f, 0.0f}, 0.8f));
  struct Case {
    const char* name;
    forecast::Ball ball;
    std::vector<float> running;
    float horizon;
  };
  const Case cases[] = {
      {"coming at the held-out hand", {{3.3f, 3.38f, 0.0f}, {-5.0f, 0.0f, 0.0f}, 0.15f}, {}, 2.5f},
      {"with a swing under way", {{3.3f, 3.38f, 0.0f}, {-5.0f, 0.0f, 0.0f}, 0.15f}, {-0.2f}, 2.5f},
      {"dropping into a cup before most swings", {{1.5f, 1.2f, 0.0f}, {0.0f, 0.0f, 0.0f}, 0.15f}, {}, 2.5f},
      {"high and slow, the horizon first", {{6.0f, 9.0f, 0.0f}, {-1.0f, 4.0f, 0.0f}, 0.15f}, {}, 0.8f},
  };
  // The moments run from -0.1, a swing already under way, to 1.6 in steps of 0.017.
  std::vector<float> moments;
  for (int k = 0; k <= 100; ++k) moments.push_back(-0.1f + 0.017f * static_cast<float>(k));
  moments.push_back(5.0f);  // past the horizon
  // One forecaster and one results vector serve all the cases, so anything left over from an
  // earlier case would show up as a mismatch.
  forecast::Forecaster forecaster;
  std::vector<forecast::Result> results;
  for (const Case& c : cases) {
    forecaster.FollowEach(scene, c.ball, c.running, moments, results, c.horizon);
    // Entry 0 is the fate without a tap, and entry k + 1 belongs to moment k.
    ASSERT_EQ(results.size(), moments.size() + 1) << c.name;
    auto same = [&](const forecast::Result& got, const std::vector<float>& starts, const std::string& what) {
      const forecast::Result alone = forecast::Follow(scene, c.ball, starts, c.horizon);
      EXPECT_EQ(got.outcome, alone.outcome) << c.name << ", " << what;
      EXPECT_EQ(got.cup, alone.cup) << c.name << ", " << what;
      EXPECT_EQ(got.touched, alone.touched) << c.name << ", " << what;
    };
    same(results[0], c.running, "no tap");
    int touched = 0;
    for (std::size_t k = 0; k < moments.size(); ++k) {
      std::vector<float> starts = c.running;
      starts.push_back(moments[k]);
      same(results[k + 1], starts, "a tap at " + std::to_string(moments[k]));
      touched += results[k + 1].touched ? 1 : 0;
    }
    // This holds for the two cases that start at x 3.3. Without it the comparisons could all agree
    // on balls that no bat ever met.
    if (c.horizon > 1.0f && c.ball.position.x > 3.0f) {
      EXPECT_GT(touched, 0) << c.name << ": some taps meet the ball";
    }
  }
}

// The flight a player reads off a ball's drawn positions: under gravity, each frame's picture, a
// bounce starting a new flight. Before it has seen enough frames it does not judge.
TEST(FlightTrackTest, DrawnPositionsGiveTheFlightAfterEnoughFrames) {
  const glm::vec3 g(0.0f, -9.81f, 0.0f);
  struct Case {
    const char* name;
    glm::vec3 start;
    glm::vec3 velocity;
    double frame;
    // After this many frames the ball leaves with `bounced` from where it is; 0 for none.
    int bounceAt;
    glm::vec3 bounced;
  };
  const Case cases[] = {
      {"a shot across and down", {5.7f, 4.75f, 0.5f}, {-4.3f, 2.5f, -0.2f}, 1.0 / 60.0, 0, {}},
      {"thrown up slowly", {0.0f, 1.0f, 0.0f}, {0.3f, 6.0f, 0.0f}, 1.0 / 60.0, 0, {}},
      {"at half the frame rate", {2.0f, 3.0f, -1.0f}, {-3.0f, 0.0f, 1.0f}, 1.0 / 30.0, 0, {}},
      {"bounced off a bat", {5.7f, 4.75f, 0.5f}, {-4.3f, 2.5f, 0.0f}, 1.0 / 60.0, 20, {3.0f, 4.0f, 0.0f}},
  };
  constexpr std::size_t kNeeds = 6;
  for (const Case& c : cases) {
    forecast::Track track;
    glm::vec3 from = c.start, velocity = c.velocity;
    double leftAt = 0.0;
    const auto at = [&](double t) {
      const auto s = static_cast<float>(t - leftAt);
      return from + velocity * s + 0.5f * g * s * s;
    };
    for (int k = 0; k < 40; ++k) {
      const double t = 1.0 + c.frame * k;
      track.See(t, at(t), g);
      track.See(t, at(t), g);  // the same picture again
      const bool after = c.bounceAt > 0 && k > c.bounceAt;
      const std::size_t frames = static_cast<std::size_t>(after ? k - c.bounceAt : k + 1);
      ASSERT_EQ(track.Frames(), std::min(frames, forecast::Track::kKept)) << c.name << ", frame " << k;
      const std::optional<forecast::Ball> seen = track.Estimate(g, kNeeds, 0.15f);
      if (frames < kNeeds) {
        EXPECT_FALSE(seen.has_value()) << c.name << ": not judged after " << frames << " frames";
      } else {
        ASSERT_TRUE(seen.has_value()) << c.name << ", frame " << k;
        const auto s = static_cast<float>(t - leftAt);
        EXPECT_NEAR(glm::length(seen->position - at(t)), 0.0f, 1e-3f) << c.name << ", frame " << k;
        EXPECT_NEAR(glm::length(seen->velocity - (velocity + g * s)), 0.0f, 2e-2f) << c.name << ", frame " << k;
        EXPECT_EQ(seen->radius, 0.15f);
      }
      if (k == c.bounceAt) {
        // Off the bat from here: the next picture is off the flight seen so far.
        from = at(t);
        velocity = c.bounced;
        leftAt = t;
      }
    }
    if (c.bounceAt > 0) {
      EXPECT_NEAR(track.Since(), 1.0 + c.frame * (c.bounceAt + 1), 1e-9) << c.name << ": a new flight since the bounce";
    } else {
      EXPECT_NEAR(track.Since(), 1.0, 1e-9) << c.name;
    }
  }
}

class ObserveTest : public PhysicsFixture {
 protected:
  ObserveTest() { content = InstallPhysicalLevelContent(); }

  // A level of three shown cups (slots 0, 2, 4) with a red ball to look at, and its hands' rests.
  struct Observed {
    LevelBehaviour* level = nullptr;
    PhysicalLevelParts parts;
    BallBehaviour* ball = nullptr;
    std::vector<glm::vec3> rests;
  };
  Observed ThreeCupLevel() {
    Observed o;
    o.level = &SpawnLevel(MakePhysicalLevelTemplate());
    o.level->Initialize(MakeRecord(BallCountType::Triple, {BallColor::Red, BallColor::Blue, BallColor::Green},
                                   {true, false, true, false, true}));
    o.parts = PhysicalPartsOf(*o.level);
    o.ball = content.ballFactory->GetBall(BallColor::Red);
    o.rests = {o.parts.rightHandTarget->LocalPosition(), o.parts.leftHandTarget->LocalPosition()};
    Draw(o);
    return o;
  }

  // The fixture's level is made for physics; a player sees it as these shapes: bats a little
  // larger than their colliders, a chest, and cups drawn as cups over their triggers.
  static void Draw(const Observed& o) {
    for (const engine::Collider* bat : {o.parts.rightBat.Get(), o.parts.leftBat.Get()})
      bat->GetGameObject().AddComponent<engine::Renderer>()->SetMesh({engine::MeshKind::Box, kDrawnBat});
    engine::GameObject& torso = o.parts.torso->GetGameObject();
    torso.AddComponent<engine::Renderer>()->SetMesh({engine::MeshKind::Box, kDrawnChest});
    for (const auto& cup : o.level->Cups()->Cups())
      cup->GetGameObject().GetComponent<engine::Renderer>()->SetMesh(
          {engine::MeshKind::Cup, {0.7f, kDrawnCupHeight, 0.7f}, {0.0f, kDrawnCupHeight / 2.0f, 0.0f}, 1, 0.1f});
  }
  static constexpr glm::vec3 kDrawnBat{0.1f, 0.7f, 0.6f};
  static constexpr glm::vec3 kDrawnChest{0.8f, 1.2f, 0.5f};
  static constexpr float kDrawnCupHeight = 0.65f;

  forecast::Scene LookAt(const Observed& o) {
    forecast::Scene look;
    drawn::Scene seen;
    drawn::Look(*o.level, seen);
    EXPECT_TRUE(forecast::Observe(seen, o.rests, forecast::Learn(*o.level, *o.ball), look));
    return look;
  }

  LevelContent content;
};

TEST_F(ObserveTest, TheModelIsReadOffWhatIsDrawn) {
  const Observed o = ThreeCupLevel();
  ASSERT_NE(o.ball, nullptr);
  const PhysicalLevelParts& parts = o.parts;

  // Into a model left from another look, with more hands and cups than this level shows: the
  // look starts afresh.
  forecast::Scene look = SceneWithBody();
  for (int i = 0; i < 3; ++i) look.hands.push_back(RightHand());
  for (int i = 0; i < 6; ++i) look.cups.push_back(CupAt(i, glm::vec3(0.0f), 1.0f));
  drawn::Scene seen;
  drawn::Look(*o.level, seen);
  ASSERT_TRUE(forecast::Observe(seen, o.rests, forecast::Learn(*o.level, *o.ball), look));
  const forecast::Scene* scene = &look;
  ASSERT_EQ(scene->hands.size(), 2u);
  const glm::vec3 hand = parts.rightArm->Joints().back()->Position();
  EXPECT_NEAR(glm::length(scene->hands[0].PositionAt(-1.0f) - hand), 0.0f, 1e-3f) << "the right hand where it rests";
  ASSERT_EQ(scene->hands[0].bats.size(), 1u);
  EXPECT_NEAR(glm::length(scene->hands[0].bats[0].half - kDrawnBat / 2.0f), 0.0f, 1e-5f) << "the bat as drawn";

  // The body: an upright capsule around the drawn chest, whatever the trigger around it.
  ASSERT_TRUE(scene->body.has_value());
  const glm::vec3 chest = parts.torso->GetTransform().Position();
  EXPECT_NEAR(scene->body->radius, kDrawnChest.x / 2.0f, 1e-4f);
  EXPECT_NEAR(scene->body->a.y - scene->body->radius, chest.y - kDrawnChest.y / 2.0f, 1e-4f);
  EXPECT_NEAR(scene->body->b.y + scene->body->radius, chest.y + kDrawnChest.y / 2.0f, 1e-4f);

  ASSERT_EQ(scene->cups.size(), 3u) << "the shown cups only";
  EXPECT_EQ(scene->cups[0].slot, 0);
  EXPECT_EQ(scene->cups[1].slot, 2);
  EXPECT_EQ(scene->cups[2].slot, 4);
  const glm::vec3 cup = o.level->Cups()->Cups()[2]->GetTransform().Position();
  EXPECT_NEAR(scene->cups[1].centre.y, cup.y + kDrawnCupHeight, 1e-4f) << "the mouth at the drawn rim";
  EXPECT_TRUE(scene->cups[1].round);
  EXPECT_NEAR(scene->cups[1].half.x, 0.7f * (0.5f - 0.1f), 1e-4f) << "inside the drawn wall";
  EXPECT_NEAR(scene->bounce, 0.5f * physical_level::kBallBounce, 1e-5f) << "ball and bat averaged";
}

// The forecast swings the hands with the ease the swing's tween gets, whatever it is set to.
TEST_F(ObserveTest, TheSwingIsForecastWithTheTweensEase) {
  const Observed o = ThreeCupLevel();
  ASSERT_NE(o.ball, nullptr);
  const auto handAt = [&](engine::Ease ease, float phase) {
    engine::Tweens::SetDefaultEase(ease);
    const forecast::Scene look = LookAt(o);
    return look.hands.empty() ? glm::vec3(0.0f) : look.hands[0].PositionAt(phase);
  };
  // A tenth into its first leg, an out-quad swing has gone 0.19 of the way, a linear one 0.1.
  const glm::vec3 outQuad = handAt(engine::Ease::OutQuad, 0.05f);
  const glm::vec3 linear = handAt(engine::Ease::Linear, 0.05f);
  EXPECT_GT(glm::length(outQuad - linear), 0.05f);
}

}  // namespace
