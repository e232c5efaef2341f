/*
 * Checks the character's reaction to being hit and the hand movement that a press starts, using
 * the parts of a spawned level without initializing the level itself. A ball reaching the
 * character turns it into a ragdoll, lets go of the rope handles and raises PlayerDied, once for
 * each hit. The hands answer presses between StartMovement and the level result, and the right and
 * left targets move independently. Time is counted in frames of 1/60 s, with one extra frame in
 * which a queued press is noticed.
 */
#include <string>

#include "level_test.h"
#include "platform/core/tween.h"

using engine::GameObject;
using engine::LogLevel;

namespace {

constexpr int kLeg = 30;        // 0.5 s
constexpr int kMovement = 60;   // both legs

class CharacterTest : public LevelTest {
 protected:
  CharacterTest() : level(PartsOf(SpawnLevel(MakeLevelTemplate()))) {
    // The event belongs to the class, not to this one character, so the count covers a hit on any
    // character in the test.
    PlayerBehaviour::PlayerDied.Subscribe([this] { ++deaths; });
  }
  LevelParts level;
  int deaths = 0;
};

// The template's left rope starts at 12 and the right one at 9, so five off each gives 7 and 4.
TEST_F(CharacterTest, InitializeShortensBothRopesByFive) {
  level.player->Initialize();
  EXPECT_FLOAT_EQ(level.leftRope->RestLength(), 7.0f);
  EXPECT_FLOAT_EQ(level.rightRope->RestLength(), 4.0f);
}

TEST_F(CharacterTest, ARopeWithoutACursorIsReportedAndTheOtherIsStillShortened) {
  GameObject& bare = Make("bare rope");
  engine::Rope& rope = *bare.AddComponent<engine::Rope>();
  rope.SetRestLength(12.0f);
  // Replaces the left rope by one without a cursor. It must keep its length of 12, and the error
  // must not stop the right rope from being handled.
  engine::SetField(*level.player, "_leftrope", engine::Ref<engine::Rope>(rope));
  level.player->Initialize();
  EXPECT_TRUE(log->Contains(LogLevel::Error, "Character 'character' has no left rope with a rope cursor."));
  EXPECT_FLOAT_EQ(rope.RestLength(), 12.0f);
  EXPECT_FLOAT_EQ(level.rightRope->RestLength(), 4.0f);
}

TEST_F(CharacterTest, EveryBallThatReachesTheCharacterCollapsesItAgain) {
  level.player->Initialize();
  BallBehaviour& ball = *content.ballFactory->GetBall(BallColor::Red);
  const glm::vec3 velocity{0.0f, 0.0f, 5.0f};
  // A velocity other than zero makes any interference with the ball visible in the exact
  // comparison below.
  BodyOf(ball).SetVelocity(velocity);

  HitPlayer(*level.player, ball);
  EXPECT_EQ(log->Count(LogLevel::Info, "Player hit by ball"), 1);
  EXPECT_TRUE(level.ragdoll->IsRagdoll());
  EXPECT_EQ(level.ragdoll->SwitchCount(), 1);
  EXPECT_FALSE(level.rightRopeHandle->Enabled());
  EXPECT_FALSE(level.leftRopeHandle->Enabled());
  EXPECT_EQ(deaths, 1);
  EXPECT_EQ(BodyOf(ball).Velocity(), velocity) << "the ball is left alone";
  EXPECT_TRUE(ball.GetGameObject().ActiveSelf());

  HitPlayer(*level.player, *content.ballFactory->GetBall(BallColor::Blue));
  EXPECT_EQ(log->Count(LogLevel::Info, "Player hit by ball"), 2);
  // There is no guard for a character that has already collapsed: the second hit switches the
  // ragdoll again and raises the event again.
  EXPECT_EQ(level.ragdoll->SwitchCount(), 2);
  EXPECT_EQ(deaths, 2);
}

TEST_F(CharacterTest, AHitWithNobodyListeningStillCollapsesTheCharacter) {
  // Removes the fixture's own counter too, so the event is raised with no subscriber at all.
  PlayerBehaviour::PlayerDied.Clear();
  HitPlayer(*level.player, *content.ballFactory->GetBall(BallColor::Red));
  EXPECT_TRUE(level.ragdoll->IsRagdoll());
  EXPECT_FALSE(level.leftRopeHandle->Enabled());
}

TEST_F(CharacterTest, WhatIsNotABallIsIgnoredSilently) {
  // Opens the cups' triggers, so that the first collider below is one a playing level would really
  // have.
  level.cupController->Initialize(AllCups());
  GameObject& floor = Make("floor");
  engine::Collider& floorCollider = *floor.AddComponent<engine::Collider>();
  GameObject& body = Make("body", &level.player->GetTransform());
  engine::Collider& bodyCollider = *body.AddComponent<engine::Collider>();
  for (engine::Collider* other : {&TriggerOf(*level.cups[0]), &floorCollider, &bodyCollider}) {
    SCOPED_TRACE(other->GetGameObject().Name());
    HitPlayer(*level.player, *other);
  }
  EXPECT_TRUE(log->Messages().empty());
  EXPECT_FALSE(level.ragdoll->IsRagdoll());
  EXPECT_TRUE(level.leftRopeHandle->Enabled());
  EXPECT_EQ(deaths, 0);
}

// Dispose ends the subscription but resets nothing: the ragdoll stays on and the rope stays at 7.
TEST_F(CharacterTest, DisposeStopsTheHandsListeningAndLeavesTheRigAsItIs) {
  level.player->Initialize();
  level.player->StartLevel();
  HitPlayer(*level.player, *content.ballFactory->GetBall(BallColor::Red));
  level.player->Dispose();
  EXPECT_EQ(LevelBehaviour::LevelCompleted.SubscriberCount(), 0);
  EXPECT_TRUE(level.ragdoll->IsRagdoll());
  EXPECT_FLOAT_EQ(level.leftRope->RestLength(), 7.0f);
}

class HandsTest : public CharacterTest {
 protected:
  HandsTest() {
    hands().Initialize();
    rightStart = level.rightHandTarget->LocalPosition();
    leftStart = level.leftHandTarget->LocalPosition();
  }
  HandMovementBehaviour& hands() { return *level.hands; }
  void Tap() {
    world->Input().QueuePress({10.0f, 10.0f});
    world->Input().QueueRelease();
  }
  float RightX() const { return level.rightHandTarget->LocalPosition().x; }
  float LeftX() const { return level.leftHandTarget->LocalPosition().x; }
  // Exact equality is intended: a finished movement has to land on the start value itself, not
  // merely near it.
  bool AtRest() const { return RightX() == rightStart.x && LeftX() == leftStart.x; }

  glm::vec3 rightStart;
  glm::vec3 leftStart;
};

TEST_F(HandsTest, ATapSwingsBothTargetsOutInHalfASecondAndBackInOne) {
  hands().StartMovement();
  Tap();
  Frames(1);  // the press frame
  Frames(kLeg);
  EXPECT_NEAR(RightX(), 3.0f, 1e-4f);
  EXPECT_NEAR(LeftX(), -3.0f, 1e-4f);
  EXPECT_EQ(level.rightHandTarget->LocalPosition().y, rightStart.y) << "only x moves";
  EXPECT_EQ(level.leftHandTarget->LocalPosition().z, leftStart.z);
  Frames(kMovement - kLeg);
  EXPECT_TRUE(AtRest());
}

TEST_F(HandsTest, HoldingTheButtonIsOnePress) {
  hands().StartMovement();
  world->Input().QueuePress({10.0f, 10.0f});
  // The press frame, the 60 frames of the movement and half a second more, in which a held button
  // could wrongly start a second one.
  Frames(1 + kMovement + 30);
  EXPECT_TRUE(AtRest()) << "still held: no second movement";
  world->Input().QueueRelease();
  Frames(1);
  Tap();
  Frames(1 + 10);
  EXPECT_GT(RightX(), rightStart.x);
}

TEST_F(HandsTest, APressDuringAMovementIsIgnoredAndOneAfterItStartsAnother) {
  hands().StartMovement();
  Tap();
  Frames(1 + 18);  // 0.3 s in
  Tap();
  Frames(1);
  // 18 frames, then the one with the second press, then these 41 make 60, the end of the first
  // movement.
  Frames(kMovement - 19);
  EXPECT_TRUE(AtRest()) << "back at the start a second after the first press";
  Frames(10);
  EXPECT_TRUE(AtRest()) << "the second press started nothing";
  Tap();
  Frames(1 + 10);
  EXPECT_GT(RightX(), rightStart.x);
  EXPECT_LT(LeftX(), leftStart.x);
}

TEST_F(HandsTest, APressStartsWhicheverSideIsIdle) {
  hands().StartMovement();
  Tap();
  Frames(1);
  // The left movement is stopped without completing; the right one runs on.
  world->Tweens().KillAllOf(level.leftHandTarget->Id());
  // The right movement stands at frame 17 here. The next press frame takes it to 18 and starts the
  // left one from zero, so from then on the left side runs 18 frames behind.
  Frames(17);
  const float rightBefore = RightX();
  Tap();
  Frames(1);
  EXPECT_GT(RightX(), rightBefore) << "the right movement goes on undisturbed";
  Frames(kLeg);
  EXPECT_NEAR(LeftX(), -3.0f, 1e-4f);
  // 12 frames: the right side reaches 60 and ends while the left is at 42, with the 18 frames
  // below still to go.
  Frames(kMovement - 18 - kLeg);
  EXPECT_EQ(RightX(), rightStart.x) << "the right side ends on its own schedule";
  EXPECT_NE(LeftX(), leftStart.x);
  Frames(18);
  EXPECT_EQ(LeftX(), leftStart.x);
}

TEST_F(HandsTest, NothingMovesBeforeStartMovementOrAfterTheResult) {
  Tap();
  Frames(20);
  EXPECT_TRUE(AtRest());

  hands().StartMovement();
  Tap();
  Frames(1 + 10);
  LevelBehaviour::LevelCompleted.Raise(false);
  // The result came 10 frames in, so these 50 let the movement finish; only new presses are
  // refused.
  Frames(kMovement - 10);
  EXPECT_TRUE(AtRest()) << "the running movement plays out";
  Tap();
  Frames(20);
  EXPECT_TRUE(AtRest());
}

TEST_F(HandsTest, AfterDisposeTheResultNoLongerStopsTheHands) {
  hands().StartMovement();
  hands().Dispose();
  LevelBehaviour::LevelCompleted.Raise(true);
  Tap();
  Frames(1 + 10);
  EXPECT_GT(RightX(), rightStart.x);
}

TEST_F(HandsTest, HandsDestroyedDuringAMovementLeaveItToFinishAlone) {
  hands().StartMovement();
  Tap();
  Frames(1 + 10);
  // Targets that outlive the hands.
  level.rightHandTarget->SetParent(nullptr);
  // As children, the targets would be destroyed together with the hands.
  level.leftHandTarget->SetParent(nullptr);
  engine::Destroy(hands().GetGameObject());
  Frames(kMovement);
  EXPECT_FALSE(level.hands.IsAlive());
  EXPECT_EQ(RightX(), rightStart.x);
}

}  // namespace
