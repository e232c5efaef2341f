// A trail behind a moving object: dots along where it passed, fading toward the tail and gone
// once it stands still; it starts afresh after a jump or a switch off and on.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "platform/core/game_object.h"
#include "platform/render/draw_list.h"
#include "platform/render/rendering.h"
#include "support/engine_fixture.h"

namespace {

class TrailRendererTest : public EngineFixture {
 protected:
  TrailRendererTest() {
    engine::GameObject& eye = Make("Main Camera");
    eye.GetTransform().SetPosition({0, 0, -10});
    eye.AddComponent<engine::Camera>();
    ball = &Make("ball");
    ball->AddComponent<engine::Renderer>()->SetMaterial(engine::MakeMaterial("Red", {1.0f, 0.0f, 0.0f, 1.0f}));
    trail = ball->AddComponent<engine::TrailRenderer>();
    trail->SetLifetime(0.25f);
    trail->SetWidth(0.2f);
  }

  // Moves the ball along +x at `speed` for `frames` frames.
  void Fly(float speed, int frames) {
    for (int i = 0; i < frames; ++i) {
      ball->GetTransform().SetPosition(ball->GetTransform().Position() + glm::vec3(speed / 60.0f, 0.0f, 0.0f));
      Frames(1);
    }
  }

  const std::vector<engine::Billboard>& Dots() {
    engine::CollectDrawList(scene(), {}, Now(), list);
    return list.billboards;
  }

  engine::GameObject* ball = nullptr;
  engine::TrailRenderer* trail = nullptr;
  engine::DrawList list;
};

TEST_F(TrailRendererTest, AFlightLeavesAFadingTrailBehindInTheBallsColour) {
  Fly(6.0f, 30);
  const float head = ball->GetTransform().Position().x;
  const std::vector<engine::Billboard> dots = Dots();
  ASSERT_GE(dots.size(), 5u);
  for (std::size_t i = 0; i < dots.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_LE(dots[i].position.x, head - 0.19f) << "a dot lies over the ball itself";
    EXPECT_GE(dots[i].position.x, head - 6.0f * 0.25f - 0.11f) << "a dot older than the trail's life";
    EXPECT_EQ(dots[i].color.r, 1.0f);
    EXPECT_EQ(dots[i].color.g, 0.0f);
    if (i > 0) {
      EXPECT_LT(dots[i].position.x, dots[i - 1].position.x);
      EXPECT_LE(dots[i].color.a, dots[i - 1].color.a);
      EXPECT_LE(dots[i].size, dots[i - 1].size);
    }
  }
  // Dots stand close enough along the path to read as one stroke.
  EXPECT_LE(dots.front().position.x - dots.back().position.x, 0.11f * static_cast<float>(dots.size()));
}

// However it stops or starts over, nothing is drawn from the old path.
TEST_F(TrailRendererTest, ATrailEndsWhenTheBallRestsJumpsOrIsSwitchedOffAndOn) {
  struct Case {
    const char* what;
    std::function<void()> interrupt;
  };
  const Case cases[] = {
      {"rests", [this] { Frames(20); }},
      {"jumps", [this] {
         ball->GetTransform().SetPosition({-20.0f, 3.0f, 0.0f});
         Frames(1);
       }},
      {"is switched off and on", [this] {
         ball->SetActive(false);
         Frames(1);
         ball->GetTransform().SetPosition({-20.0f, 3.0f, 0.0f});
         ball->SetActive(true);
         Frames(1);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ball->GetTransform().SetPosition({0.0f, 0.0f, 0.0f});
    Fly(6.0f, 30);
    ASSERT_FALSE(Dots().empty());
    c.interrupt();
    for (const engine::Billboard& dot : Dots()) EXPECT_LT(dot.position.x, -10.0f) << "a dot of the old path at " << dot.position.x;
  }
}

}  // namespace
