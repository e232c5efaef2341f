// What the shipped content shows at each event of play, read on a phone's portrait screen: a
// ball into a cup bursts big enough to see, a hit character crumples to the stage, and a win
// celebrates at once instead of waiting for the panel.
#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "content/content_loader.h"
#include "level/ball_behaviour.h"
#include "level/cup_behaviour.h"
#include "level/cup_controller.h"
#include "level/level_behaviour.h"
#include "level/level_data.h"
#include "level/player_behaviour.h"
#include "platform/core/game_object.h"
#include "platform/physics/bullet/bullet_physics.h"
#include "platform/render/draw_list.h"
#include "platform/render/rendering.h"
#include "platform/rig/rig.h"
#include "platform/ui/ui_widgets.h"
#include "support/shipped_game.h"

namespace {

constexpr float kPhoneWidth = 390.0f;
constexpr float kPhoneHeight = 844.0f;
constexpr float kFrame = 1.0f / 60.0f;

const content::ContentLoadResult& Shipped() {
  static const content::ContentLoadResult loaded = content::LoadContent(ShippedContent());
  return loaded;
}

// A shipped game at a regular level on the Bullet backend, on a phone's screen.
class ShippedFeedbackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Shipped().Ok()) << Shipped().problems.front();
    engine::EngineSettings settings;
    settings.randomSeed = 1;
    settings.logToStderr = false;
    game = std::make_unique<engine::Engine>(settings);
    game->Physics().SetBackend(std::make_unique<engine::BulletPhysicsBackend>());
    game->SetPreferences(StoreAtRegularLevel(4));
    ASSERT_TRUE(content::InstallContent(Shipped(), game->Scene(), {}));
    game->SetScreenSize(kPhoneWidth, kPhoneHeight);
    Frames(5);
    level = game->Scene().FindObjectOfType<LevelBehaviour>();
    ASSERT_NE(level, nullptr);
    ASSERT_NE(level->CurrentLevelData(), nullptr);
  }

  void Frames(int n) {
    for (int i = 0; i < n; ++i) game->RunFrame(kFrame);
  }

  // Where a world point is drawn now, in pixels from the screen's bottom left.
  glm::vec2 OnScreen(const glm::vec3& world) const {
    engine::DrawList list;
    engine::CollectDrawList(game->Scene(), content::Settings(*Shipped().content).scene, engine::Time::Now(), list);
    const glm::vec4 clip = list.projection * list.view * glm::vec4(world, 1.0f);
    return {(clip.x / clip.w * 0.5f + 0.5f) * kPhoneWidth, (clip.y / clip.w * 0.5f + 0.5f) * kPhoneHeight};
  }

  // The screen pixels the playing particles cover now.
  int CoveredPixels() const {
    engine::DrawList list;
    engine::CollectDrawList(game->Scene(), content::Settings(*Shipped().content).scene, engine::Time::Now(), list);
    const auto width = static_cast<int>(kPhoneWidth);
    const auto height = static_cast<int>(kPhoneHeight);
    std::vector<char> covered(static_cast<std::size_t>(width * height), 0);
    const glm::mat4 toClip = list.projection * list.view;
    for (const engine::Billboard& b : list.billboards) {
      const glm::vec4 clip = toClip * glm::vec4(b.position, 1.0f);
      if (clip.w <= 0.0f) continue;
      const float x = (clip.x / clip.w * 0.5f + 0.5f) * kPhoneWidth;
      const float y = (clip.y / clip.w * 0.5f + 0.5f) * kPhoneHeight;
      const float radius = 0.5f * b.size * list.projection[1][1] / clip.w * 0.5f * kPhoneHeight;
      for (int py = std::max(0, static_cast<int>(y - radius)); py <= std::min(height - 1, static_cast<int>(y + radius)); ++py)
        for (int px = std::max(0, static_cast<int>(x - radius)); px <= std::min(width - 1, static_cast<int>(x + radius)); ++px)
          if (std::hypot(static_cast<float>(px) + 0.5f - x, static_cast<float>(py) + 0.5f - y) <= radius) covered[static_cast<std::size_t>(py * width + px)] = 1;
    }
    return static_cast<int>(std::count(covered.begin(), covered.end(), 1));
  }

  std::unique_ptr<engine::Engine> game;
  LevelBehaviour* level = nullptr;
};

// The burst a ball sets off in its cup, at its largest over its life: a few specks of glow that
// covered some 110 pixels of a phone's screen were lost beside the cup; five times that reads.
TEST_F(ShippedFeedbackTest, AScoreBurstCoversAPatchAPlayerSees) {
  engine::ParticleSystem* burst = ShownCupsBurst(*level);
  ASSERT_NE(burst, nullptr);
  const int before = CoveredPixels();
  burst->Play();
  int largest = 0;
  for (int i = 0; i < 60 && burst->IsPlaying(); ++i) {
    Frames(1);
    largest = std::max(largest, CoveredPixels() - before);
  }
  EXPECT_GE(largest, 5 * 110) << "at its largest the burst covers " << largest << " pixels";
}

// Nobody taps: the first ball knocks the character off its ropes, it falls on the stage and
// crumples: its head ends below half the height it hung at, measured from the stage, and the
// body lies across the screen rather than away from the raised camera, where it would shrink
// to a blob.
TEST_F(ShippedFeedbackTest, AHitCharacterCrumplesOnTheStage) {
  PlayerBehaviour* player = level->Player();
  ASSERT_NE(player, nullptr);
  const engine::Transform* head = player->GetTransform().FindChild("Head");
  ASSERT_NE(head, nullptr);
  const auto* ragdoll = player->GetComponent<engine::RagdollSwitcher>();
  ASSERT_NE(ragdoll, nullptr);
  const engine::Transform* stage = nullptr;
  for (engine::GameObject* root : game->Scene().RootObjects())
    if (root->Name() == "Stage") stage = &root->GetTransform();
  ASSERT_NE(stage, nullptr);
  const auto& floor = std::get<engine::BoxShape>(stage->GetComponent<engine::Collider>()->Shape());
  const float top = stage->Position().y + floor.center.y + floor.halfExtents.y;

  float hanging = 0.0f;
  float hangingLength = 0.0f;
  for (int i = 0; i < 60 * 10 && !ragdoll->IsRagdoll(); ++i) {
    hanging = head->Position().y - top;
    hangingLength = glm::distance(OnScreen(head->Position()), OnScreen(player->GetTransform().Position()));
    Frames(1);
  }
  ASSERT_TRUE(ragdoll->IsRagdoll()) << "the character was never hit";
  ASSERT_GT(hanging, 1.0f);
  // The hit shakes the camera and flashes the screen.
  const engine::VirtualCamera* camera = nullptr;
  const engine::Image* flash = nullptr;
  for (engine::GameObject* root : game->Scene().RootObjects()) {
    if (root->Name() == "Level Camera") camera = root->GetComponent<engine::VirtualCamera>();
    if (const engine::Transform* found = root->GetTransform().FindChild("HitFlash"))
      flash = found->GetGameObject().GetComponent<engine::Image>();
  }
  ASSERT_NE(camera, nullptr);
  ASSERT_NE(flash, nullptr);
  Frames(1);
  ASSERT_NE(camera->GetNoise(), nullptr);
  EXPECT_GT(camera->GetNoise()->AmplitudeGain(), 1.0f) << "the camera does not shake";
  EXPECT_TRUE(flash->GetGameObject().ActiveInHierarchy() && flash->Alpha() > 0.2f) << "the screen does not flash";
  Frames(89);
  EXPECT_FALSE(flash->GetGameObject().ActiveSelf()) << "the flash is over by then";
  const float fallen = head->Position().y - top;
  EXPECT_LT(fallen, 0.5f * hanging) << "the head hung " << hanging << " above the stage and is " << fallen
                                    << " above it 1.5 s after the hit";
  const float lyingLength = glm::distance(OnScreen(head->Position()), OnScreen(player->GetTransform().Position()));
  EXPECT_GE(lyingLength, 0.8f * hangingLength) << "from head to body the fallen character spans " << lyingLength
                                               << " px on the screen; hanging it spanned " << hangingLength;
}

// The winning change of the cups' colours sets off a celebration at once, long before the
// result panel opens.
TEST_F(ShippedFeedbackTest, AWinCelebratesWithinAFifthOfASecond) {
  std::vector<engine::ParticleSystem*> systems;
  for (engine::ParticleSystem* system : game->Scene().FindObjectsOfType<engine::ParticleSystem>()) systems.push_back(system);
  std::vector<int> counts;
  for (const engine::ParticleSystem* system : systems) counts.push_back(system->PlayCount());

  std::vector<BallColor> target(kCupSlots, BallColor::None);
  for (std::size_t i = 0; i < target.size(); ++i) target[i] = TargetAt(*level->CurrentLevelData(), i);
  CupController::CupColorsChanged.Raise(target);
  const double wonAt = engine::Time::Now();

  double startedAt = std::numeric_limits<double>::infinity();
  for (int i = 0; i < 30 && std::isinf(startedAt); ++i) {
    Frames(1);
    for (std::size_t s = 0; s < systems.size(); ++s)
      if (systems[s]->PlayCount() > counts[s] && systems[s]->GetGameObject().ActiveInHierarchy() && systems[s]->IsPlaying())
        startedAt = systems[s]->StartedAt();
  }
  EXPECT_LE(startedAt - wonAt, 0.2) << "no celebration within 0.2 s of the win";
}

// What a player sees of a ball besides the ball: a spark where a bat meets it, a puff where it
// was last seen when it leaves play, a trail while it flies. Each, at its largest over half a
// second, covers at least so many pixels of a phone's screen more than before it.
TEST_F(ShippedFeedbackTest, ABallsHitsExitsAndFlightsShowOnAPhone) {
  struct Case {
    const char* what;
    int pixels;
    std::function<void(BallBehaviour&)> event;
  };
  engine::Collider* bat = nullptr;
  engine::Renderer* look = nullptr;
  const engine::Transform* found = level->Player()->GetTransform().FindChild("RightArm");
  for (const char* below : {"Hand", "Bat"}) found = found != nullptr ? found->FindChild(below) : nullptr;
  if (found != nullptr) {
    bat = found->GetGameObject().GetComponent<engine::Collider>();
    look = found->GetGameObject().GetComponent<engine::Renderer>();
  }
  ASSERT_NE(bat, nullptr);
  ASSERT_NE(look, nullptr);
  const Case cases[] = {
      {"a bat contact sparks", 250,
       [&](BallBehaviour& ball) {
         engine::Contact contact;
         contact.a = engine::Ref<engine::Collider>(bat);
         contact.b = engine::Ref<engine::Collider>(const_cast<engine::Collider*>(ball.GetCollider()));
         contact.point = bat->GetTransform().Position();
         contact.normal = {0.0f, 0.0f, 1.0f};
         contact.impulse = 2.0f;
         game->Physics().QueueContact(contact);
         Frames(2);
         EXPECT_LT(look->Mesh().size.x, 0.85f * 2.0f * std::get<engine::BoxShape>(bat->Shape()).halfExtents.x)
             << "the bat is not squashed by the hit";
       }},
      {"a ball out of play puffs where it was last seen", 400,
       [&](BallBehaviour& ball) { ball.GetTransform().SetPosition({0.0f, -60.0f, 0.0f}); }},
      {"a flying ball trails", 150, [&](BallBehaviour&) {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BallBehaviour* flying = nullptr;
    for (int i = 0; i < 60 * 6 && flying == nullptr; ++i) {
      Frames(1);
      for (BallBehaviour* ball : BallBehaviour::All())
        if (ball->GetGameObject().ActiveInHierarchy() && ball->GetRigidBody() != nullptr && !ball->GetRigidBody()->IsKinematic() &&
            glm::length(ball->GetRigidBody()->Velocity()) > 2.0f)
          flying = ball;
    }
    ASSERT_NE(flying, nullptr) << "no ball flew";
    Frames(6);
    if (auto* trail = flying->GetGameObject().GetComponent<engine::TrailRenderer>()) trail->Clear();
    const int before = CoveredPixels();
    c.event(*flying);
    int largest = 0;
    for (int i = 0; i < 30; ++i) {
      Frames(1);
      largest = std::max(largest, CoveredPixels() - before);
    }
    EXPECT_GE(largest, c.pixels) << "at its largest it covers " << largest << " pixels more";
  }
}

}  // namespace
