/*
 * Runs tweens on a fixture clock and checks the values, callbacks and handles they leave behind.
 * Each test starts one or more tweens, steps the clock with Frames or SampleX, and compares the
 * result with points worked out by hand from the easing curve. Callbacks capture locals of the
 * test by reference, so those locals must outlive the frames that are run. The cases cover easing,
 * loops, delays, rounding, destroyed targets, killing and the order of completions.
 */
#include <vector>

#include <gmock/gmock.h>

#include "platform/core/tween.h"
#include "support/engine_fixture.h"

using engine::Ease;
using engine::LoopType;
using engine::Tweens;
using ::testing::ElementsAre;
using ::testing::FloatNear;
using ::testing::Pointwise;

namespace {

// Frames of 1/8 s: every sample below lands on an exact point of the curve.
class TweenTest : public EngineFixture {
 protected:
  TweenTest() { clock->SetFrameDelta(0.125f); }

  // Steps one frame before each reading, so the first sample is the value after 1/8 s and not the
  // start value. A second call carries on from where the first one stopped.
  std::vector<float> SampleX(engine::Transform& t, int frames) {
    std::vector<float> xs;
    for (int i = 0; i < frames; ++i) {
      Frames(1);
      xs.push_back(t.LocalPosition().x);
    }
    return xs;
  }
};

TEST_F(TweenTest, DefaultEaseIsOutQuadAndValuesFollowTheCurve) {
  EXPECT_EQ(Tweens::DefaultEase(), Ease::OutQuad);
  auto& object = Make("o");
  // Half a second is four frames, so the fifth sample shows that a finished tween leaves its end
  // value alone.
  Tweens::LocalMoveX(object.GetTransform(), 4.0f, 0.5f);
  // OutQuad at 1/4, 1/2, 3/4, 1: 0.4375, 0.75, 0.9375, 1.
  EXPECT_THAT(SampleX(object.GetTransform(), 5), Pointwise(FloatNear(1e-5f), {1.75f, 3.0f, 3.75f, 4.0f, 4.0f}));
}

TEST_F(TweenTest, YoyoLoopPlaysBackAlongTheSameCurveAndEndsAtTheStart) {
  auto& hand = Make("hand");
  hand.GetTransform().SetLocalPosition({0.0f, 1.0f, 2.0f});
  bool completed = false;
  // Two legs of four frames fill the eight samples. The first is 3 * 0.4375 = 1.3125, and the
  // second leg reads the same values backwards.
  Tweens::LocalMoveX(hand.GetTransform(), 3.0f, 0.5f).SetLoops(2, LoopType::Yoyo).OnComplete([&] { completed = true; });
  const auto xs = SampleX(hand.GetTransform(), 8);
  EXPECT_THAT(xs, Pointwise(FloatNear(1e-5f), {1.3125f, 2.25f, 2.8125f, 3.0f, 2.8125f, 2.25f, 1.3125f, 0.0f}));
  EXPECT_TRUE(completed);
  EXPECT_EQ(hand.GetTransform().LocalPosition(), glm::vec3(0.0f, 1.0f, 2.0f)) << "only x moves";
}

TEST_F(TweenTest, RestartLoopJumpsBackToTheStart) {
  auto& o = Make("o");
  // A leg lasts two frames. The sample on the boundary between legs already belongs to the next
  // leg, so it reads 0 and not 4; only the last leg shows its end value.
  Tweens::LocalMoveX(o.GetTransform(), 4.0f, 0.25f).SetEase(Ease::Linear).SetLoops(2, LoopType::Restart);
  EXPECT_THAT(SampleX(o.GetTransform(), 4), Pointwise(FloatNear(1e-5f), {2.0f, 0.0f, 2.0f, 4.0f}));
}

TEST_F(TweenTest, InBackShrinkAfterADelayOvershootsFirst) {
  auto& ball = Make("ball");
  int completions = 0;
  // The delay takes 8 frames and the shrink 6, so completion is due on frame 14. Halfway, the
  // scale is 1 + (0 - 1) * -0.1875 = 1.1875.
  Tweens::Scale(ball.GetTransform(), 0.0f, 0.75f).SetEase(Ease::InBack, 2.5f).SetDelay(1.0f).OnComplete([&] {
    ++completions;
  });
  Frames(8);  // the delay: untouched
  EXPECT_EQ(ball.GetTransform().LocalScale(), glm::vec3(1.0f));
  Frames(3);  // halfway: InBack(0.5, 2.5) = -0.1875, so the ball first grows
  EXPECT_NEAR(ball.GetTransform().LocalScale().x, 1.1875f, 1e-5f);
  Frames(2);
  EXPECT_EQ(completions, 0);
  Frames(1);
  EXPECT_EQ(ball.GetTransform().LocalScale(), glm::vec3(0.0f));
  EXPECT_EQ(completions, 1);
}

TEST_F(TweenTest, StartValueIsReadWhenTheDelayEnds) {
  auto& o = Make("o");
  Tweens::LocalMoveX(o.GetTransform(), 10.0f, 0.25f).SetEase(Ease::Linear).SetDelay(0.25f);
  Frames(1);
  // Moved after one of the two delay frames. The tween must start from 6 and not from the 0 it had
  // when created: 6 + (10 - 6) * 0.5 = 8 at the middle.
  o.GetTransform().SetLocalPosition({6.0f, 0.0f, 0.0f});
  EXPECT_THAT(SampleX(o.GetTransform(), 3), Pointwise(FloatNear(1e-5f), {6.0f, 8.0f, 10.0f}));
}

TEST_F(TweenTest, IntegerTweenRoundsToTheNearestWholeNumber) {
  int value = 0;
  std::vector<int> seen;
  // The steps of 1.25 include two halves: 2.5 must give 3 and 7.5 must give 8, which rules out
  // both truncation and rounding halves to even.
  Tweens::To([&] { return value; }, [&](int v) { value = v; }, 10, 1.0f)
      .SetEase(Ease::Linear)
      .OnUpdate([&] { seen.push_back(value); });
  Frames(8);
  EXPECT_THAT(seen, ElementsAre(1, 3, 4, 5, 6, 8, 9, 10));  // 1.25, 2.5, 3.75, 5, 6.25, 7.5, 8.75, 10
}

TEST_F(TweenTest, DestroyedTargetStopsTheTweenSilently) {
  auto& o = Make("o");
  int updates = 0, completions = 0;
  auto handle = Tweens::LocalMoveX(o.GetTransform(), 1.0f, 1.0f)
                    .OnUpdate([&] { ++updates; })
                    .OnComplete([&] { ++completions; });
  Frames(2);
  // The object is only asked to go here, so the next frame still moves it: two updates before this
  // line and one after make three.
  engine::Destroy(o);
  Frames(20);
  EXPECT_EQ(updates, 3) << "it still moves on the frame its object is asked to go";
  EXPECT_EQ(completions, 0);
  EXPECT_FALSE(handle.IsActive());
}

TEST_F(TweenTest, KillStopsWithoutCompletingUnlessAsked) {
  auto& a = Make("a");
  auto& b = Make("b");
  int aDone = 0, bDone = 0;
  auto ha = Tweens::LocalMoveX(a.GetTransform(), 8.0f, 1.0f).OnComplete([&] { ++aDone; });
  auto hb = Tweens::LocalMoveX(b.GetTransform(), 8.0f, 1.0f).OnComplete([&] { ++bDone; });
  Frames(2);
  const float aAt = a.GetTransform().LocalPosition().x;
  ha.Kill();
  // Passing true moves the target to its end value and runs the callback once, while the plain
  // Kill above leaves its target where it stood.
  hb.Kill(true);
  Frames(4);
  EXPECT_EQ(aDone, 0);
  EXPECT_EQ(a.GetTransform().LocalPosition().x, aAt);
  EXPECT_EQ(bDone, 1);
  EXPECT_EQ(b.GetTransform().LocalPosition().x, 8.0f);
}

TEST_F(TweenTest, SameFrameCompletionsRunInCreationOrderAndNewTweensWaitAFrame) {
  std::vector<std::string> order;
  float x = 0.0f;
  for (const char* name : {"first", "second", "third"}) {
    // The name is captured by value because the loop variable is gone by the time the callback
    // runs.
    Tweens::To([&] { return x; }, [&](float v) { x = v; }, 1.0f, 0.25f).OnComplete([&order, name] {
      order.push_back(name);
    });
  }
  float late = 0.0f;
  int lateUpdates = 0;
  // Created last and ending on the same second frame. Its callback starts a one-frame tween, which
  // must wait for frame three to make its first and only update.
  Tweens::To([&] { return 0.0f; }, [](float) {}, 1.0f, 0.25f).OnComplete([&] {
    Tweens::To([&] { return late; }, [&](float v) { late = v; }, 1.0f, 0.125f).OnUpdate([&] { ++lateUpdates; });
  });
  Frames(2);
  EXPECT_THAT(order, ElementsAre("first", "second", "third"));
  EXPECT_EQ(lateUpdates, 0) << "made during the tweens phase: first moves next frame";
  Frames(1);
  EXPECT_EQ(lateUpdates, 1);
  EXPECT_EQ(late, 1.0f);
}

TEST_F(TweenTest, FinishedTweensOfEveryValueTypeLeaveExactlyTheirEndValue) {
  // Values whose difference does not scale back exactly: start + (end - start) * 1 != end.
  glm::vec4 colour(0.1f, 0.7f, 0.3f, 0.9f);
  const glm::vec4 colourEnd(0.3f, 0.2f, 0.9f, 0.35f);
  float value = 0.1f;
  glm::vec3 point(0.1f, 1e-3f, 7.3f);
  const glm::vec3 pointEnd(0.7f, 3.3f, -0.2f);
  Tweens::To([&] { return colour; }, [&](const glm::vec4& c) { colour = c; }, colourEnd, 0.3f);
  Tweens::To([&] { return value; }, [&](float v) { value = v; }, 0.7f, 0.3f).SetEase(Ease::OutBack);
  Tweens::To([&] { return point; }, [&](const glm::vec3& p) { point = p; }, pointEnd, 0.3f).SetEase(Ease::Linear);
  // The 0.3 s end between frames two and three, so four frames are enough. The comparisons below
  // are exact and hold only if the last step stores the end value itself.
  Frames(4);
  EXPECT_EQ(colour, colourEnd);
  EXPECT_EQ(value, 0.7f);
  EXPECT_EQ(point, pointEnd);
}

TEST_F(TweenTest, EndlessYoyoNeverCompletes) {
  auto& o = Make("o");
  bool completed = false;
  auto h = Tweens::Scale(o.GetTransform(), 0.9f, 0.5f).SetLoops(-1, LoopType::Yoyo).OnComplete([&] { completed = true; });
  // These 80 frames are 20 legs of half a second, so the last sample falls on the end of a
  // backward leg.
  Frames(80);  // ten seconds
  EXPECT_FALSE(completed);
  EXPECT_TRUE(h.IsActive());
  EXPECT_NEAR(o.GetTransform().LocalScale().x, 1.0f, 1e-5f) << "an even number of legs brings it back";
}

}  // namespace
