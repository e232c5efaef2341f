#include "flow/autoplay_bot.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "flow/drawn_scene.h"
#include "flow/shot_forecast.h"
#include "level/ball_behaviour.h"
#include "level/ball_board_behaviour.h"
#include "level/click_object.h"
#include "level/cup_controller.h"
#include "level/hand_movement_behaviour.h"
#include "level/level_behaviour.h"
#include "level/player_behaviour.h"
#include "platform/engine/engine.h"
#include "platform/physics/physics.h"
#include "platform/render/rendering.h"
#include "platform/ui/ui_layout.h"
#include "platform/ui/ui_widgets.h"
#include "ui/base_content.h"
#include "ui/ui.h"
#include "ui/ui_controller.h"

namespace {

// A tap swings the hands out and back; one during a swing does nothing.
constexpr double kSwingTime = 2.0 * HandMovementBehaviour::kLegDuration;
// How far ahead the bot weighs tap moments.
constexpr double kLookAhead = 1.6;
// The hands start to move a frame after the frame in which the tap counts.
constexpr int kHandsLagFrames = 1;
// Even a steady player aims at the middle of what works, never at its edge.
constexpr double kAimSpreadMs = 25.0;
// The bot's draws come from a stream of their own, derived from the engine's seed.
constexpr std::uint64_t kStream = 0x6A09E667F3BCC909ull;

// What a ball ending there is worth to a player who wants the goal.
double Worth(const forecast::Result& result, BallColor ball, const std::vector<BallColor>& goal,
             const std::vector<BallColor>& shown) {
  switch (result.outcome) {
    case forecast::Outcome::Hit:
      // A hit loses the level: far worse than a cup to fill again.
      return -20.0;
    case forecast::Outcome::Away:
      return 2.0;
    case forecast::Outcome::Cup: {
      const auto slot = static_cast<std::size_t>(result.cup);
      const BallColor wanted = slot < goal.size() ? goal[slot] : BallColor::None;
      const BallColor now = slot < shown.size() ? shown[slot] : BallColor::None;
      if (ball == wanted) return now == wanted ? 2.0 : 3.0;
      // A wrong ball in a cup that is wrong already costs nothing yet, but leads nowhere.
      return now == wanted ? 1.0 : 1.9;
    }
  }
  return 0.0;
}

}  // namespace

void TapScreen(engine::Engine& engine) {
  TapScreenAt(engine, {engine.Settings().screenWidth / 2.0f, engine.Settings().screenHeight / 2.0f});
}

void TapScreenAt(engine::Engine& engine, const glm::vec2& point) {
  engine.Input().QueuePress(point);
  engine.Input().QueueRelease();
}

void AutoplayBot::OnCreate() {
  _random.Seed(engine::Random::CurrentSeed() ^ kStream);
  // Room for a busy level's balls and a full board, so that the lists do not grow in play.
  _seen.reserve(16);
  _drawn.balls.reserve(16);
  _drawn.board.reserve(8);
}

void AutoplayBot::OnUpdate() {
  const double now = engine::Time::Now();
  const ContentTypes panel = UI::Panel().CurrentPanel();
  if (panel != ContentTypes::InGamePanel && panel != ContentTypes::None) {
    if (_panelShownAt < 0.0) _panelShownAt = now;
    if (PressShownButton(now, engine::Time::DeltaTime())) _panelShownAt = -1.0;
    _playSeenAt = -1.0;
    _clickPressed = false;
    return;
  }
  _panelShownAt = -1.0;
  if (_playSeenAt < 0.0) _playSeenAt = now;
  // A scene with click targets is played by pressing one, once, after the same moment's look.
  if (!_clickPressed && now - _playSeenAt >= ButtonDelay && PressClickTarget()) _clickPressed = true;

  if (!Tapping) return;
  // The level played last while it is shown, as a search would find it first: levels are made
  // one after another and each goes before the next is played.
  LevelBehaviour* level = _level.Get();
  if (level == nullptr || !level->GetGameObject().ActiveInHierarchy() || level->GetGameObject().IsTornDown())
    level = GetGameObject().Scene().FindObjectOfType<LevelBehaviour>();
  if (level == nullptr || level->CurrentLevelData() == nullptr) return;
  PlayLevel(*level, now, engine::Time::DeltaTime());
}

void AutoplayBot::PlayLevel(LevelBehaviour& level, double now, float frame) {
  const PlayerBehaviour* player = level.Player();
  const HandMovementBehaviour* hands = player != nullptr ? player->Hands() : nullptr;
  if (hands == nullptr || !hands->CanMoveHands() || frame <= 0.0f) return;
  if (_level.Get() != &level) {
    // A new level: its hands stand at rest now.
    _level = &level;
    _seen.clear();
    // A ball is followed while it exists, in play or pooled: the level made all it will use.
    _seen.reserve(BallBehaviour::All().size());
    _tapAt.reset();
    _swingStartedAt = -10.0;
    _gravity = engine::Engine::Current().Physics().Gravity();
    _targetRests.clear();
    for (const engine::Transform* target : {hands->RightHandTarget(), hands->LeftHandTarget()})
      _targetRests.push_back(target != nullptr ? target->LocalPosition() : glm::vec3(0.0f));
  }

  if (_tapAt && *_tapAt <= now + frame * 1.5) {
    Tap(now + frame);
    _tapAt.reset();
  }
  // The balls in view, in the scene's order, each followed by where it is drawn.
  for (Seen& seen : _seen) seen.drawnNow = false;
  drawn::LookAtBalls(GetGameObject().Scene(), _drawn.balls);
  for (const drawn::Ball& ball : _drawn.balls) {
    auto known = std::find_if(_seen.begin(), _seen.end(), [&](const Seen& s) { return s.ball.Get() == ball.id; });
    if (known == _seen.end()) {
      _seen.push_back({engine::Ref<BallBehaviour>(ball.id), {}, ball.radius, -1.0, false, false});
      known = _seen.end() - 1;
    }
    known->track.See(now, ball.position, _gravity);
    known->radius = ball.radius;
    known->drawnNow = true;
    // It appears once it is seen to move: a ball held still on the board is not in play.
    if (known->at < 0.0 && known->track.Frames() >= 2) known->at = known->track.Since();
  }
  for (Seen& seen : _seen)
    if (!seen.drawnNow) seen.track.Clear();
  std::erase_if(_seen, [](const Seen& s) { return !s.ball; });
  // One ball at a time, the first that came, once the planned tap is made.
  if (_tapAt) return;
  for (Seen& seen : _seen) {
    if (seen.decided || seen.at < 0.0 || now - seen.at < ReactionDelay - 1e-9) continue;
    // Seen for too few frames of its flight (it has just bounced, say): not judged yet.
    if (seen.track.Frames() < FramesToJudge) continue;
    seen.decided = true;
    if (seen.ball) {
      _tapAt = Decide(level, seen, now, frame);
      if (_tapAt && *_tapAt <= now + frame * 1.5) {
        Tap(now + frame);
        _tapAt.reset();
      }
    }
    if (_tapAt) return;
  }
}

std::optional<double> AutoplayBot::Decide(LevelBehaviour& level, const Seen& seen, double now, float frame) {
  const BallBehaviour& ball = *seen.ball.Get();
  drawn::Look(level, _drawn);
  if (!forecast::Observe(_drawn, _targetRests, forecast::Learn(level, ball), _look)) return std::nullopt;
  std::optional<forecast::Ball> fitted = seen.track.Estimate(_look.gravity, FramesToJudge, seen.radius);
  if (!fitted) return std::nullopt;
  // From the last picture the ball moved in to now.
  forecast::Ball state = *fitted;
  const float since = static_cast<float>(now - seen.track.Last());
  state.position += state.velocity * since + 0.5f * _look.gravity * since * since;
  state.velocity += _look.gravity * since;

  // The goal as the board and the cups show it: the k-th shown cup wants the k-th board ball.
  _goal.assign(kCupSlots, BallColor::None);
  _shown.assign(kCupSlots, BallColor::None);
  std::size_t shownCups = 0;
  for (const drawn::Cup& cup : _drawn.cups) {
    const auto slot = static_cast<std::size_t>(cup.slot);
    if (slot >= _goal.size()) continue;
    _goal[slot] = shownCups < _drawn.board.size() ? _drawn.board[shownCups] : BallColor::None;
    _shown[slot] = cup.shown;
    ++shownCups;
  }

  // A swing under way, and the first moment a new tap would start another.
  _running.clear();
  const double swingEnds = _swingStartedAt + kSwingTime + frame;
  if (now < swingEnds) _running.push_back(static_cast<float>(_swingStartedAt - now) + kHandsLagFrames * frame);
  const int first = std::max(1, static_cast<int>(std::ceil((swingEnds - now) / frame - 1e-6)));
  const int last = static_cast<int>(kLookAhead / frame);
  _starts.clear();
  for (int k = first; k <= last; ++k) _starts.push_back(static_cast<float>(k + kHandsLagFrames) * frame);
  // The first result lets the ball be; the others tap at each coming frame.
  _forecaster.FollowEach(_look, state, _running, _starts, _results);
  const double idle = Worth(_results.front(), ball.BallColor, _goal, _shown);
  if (first > last) return std::nullopt;
  _worth.clear();
  for (std::size_t k = 1; k < _results.size(); ++k) _worth.push_back(Worth(_results[k], ball.BallColor, _goal, _shown));
  const std::vector<double>& worth = _worth;

  // The moment with the most worth to expect, given how far the tap may stray from it.
  const double spread = std::max<double>(TapJitterMs, kAimSpreadMs) / 1000.0 / frame;
  const int reach = static_cast<int>(std::ceil(3.0 * spread));
  std::size_t best = 0;
  double bestWorth = -std::numeric_limits<double>::infinity();
  for (std::size_t aim = 0; aim < worth.size(); ++aim) {
    double sum = 0.0, weights = 0.0;
    for (int d = -reach; d <= reach; ++d) {
      const double w = std::exp(-0.5 * (d / spread) * (d / spread));
      const auto j = static_cast<std::size_t>(std::clamp<long>(static_cast<long>(aim) + d, 0, static_cast<long>(worth.size()) - 1));
      sum += w * worth[j];
      weights += w;
    }
    if (sum / weights > bestWorth + 1e-9) {
      bestWorth = sum / weights;
      best = aim;
    }
  }
  if (bestWorth <= idle) return std::nullopt;
  const double aimAt = now + static_cast<double>(first + static_cast<int>(best)) * frame;
  // The finger is early or late; it cannot go back in time.
  const double jitterFrames = std::round(Jitter() / frame);
  return std::max(now + frame, aimAt + jitterFrames * frame);
}

double AutoplayBot::Jitter() {
  if (TapJitterMs <= 0.0f) return 0.0;
  // Box-Muller on the bot's own stream: the same on every platform, unlike std's distributions.
  const double u1 = 1.0 - static_cast<double>(_random.UnitFloat());
  const double u2 = static_cast<double>(_random.UnitFloat());
  return std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * 3.14159265358979323846 * u2) * TapJitterMs / 1000.0;
}

void AutoplayBot::Tap(double countsAt) {
  TapScreen(engine::Engine::Current());
  // A tap during a swing does nothing; one after starts the next swing.
  if (countsAt >= _swingStartedAt + kSwingTime + 1e-6) _swingStartedAt = countsAt;
  ++_taps;
}

bool AutoplayBot::PressClickTarget() {
  // A player presses the target that looks like the way on: the greenest one shown.
  ClickObject* chosen = nullptr;
  float greenest = -2.0f;
  const engine::Scene& scene = GetGameObject().Scene();
  for (ClickObject* target : ClickObject::All()) {
    const engine::GameObject& object = target->GetGameObject();
    if (&object.Scene() != &scene || object.IsTornDown()) continue;
    const auto* collider = object.GetComponent<engine::Collider>();
    if (!object.ActiveInHierarchy() || collider == nullptr || !collider->Enabled()) continue;
    const auto* renderer = object.GetComponent<engine::Renderer>();
    const engine::MaterialPtr material = renderer != nullptr ? renderer->GetMaterial() : nullptr;
    const float green = material != nullptr ? material->color.g - material->color.r : -1.0f;
    if (green > greenest) {
      greenest = green;
      chosen = target;
    }
  }
  if (chosen == nullptr) return false;
  return PressTarget(*chosen);
}

bool AutoplayBot::PressTarget(ClickObject& target) {
  // As a player's tap on it: on the screen where the camera shows it.
  const engine::Camera* camera = engine::Camera::Main();
  if (camera == nullptr) return false;
  const std::optional<glm::vec3> point = camera->WorldToScreenPoint(target.GetTransform().Position());
  if (!point) return false;
  TapScreenAt(engine::Engine::Current(), glm::vec2(*point));
  ++_clicks;
  return true;
}

bool AutoplayBot::PressShownButton(double now, float frame) {
  const ContentTypes panel = UI::Panel().CurrentPanel();
  const auto* content = UIController::Instance().PanelLists.TryGet(panel);
  if (content == nullptr || content->Get() == nullptr) return false;
  // The first button a player can press: shown and interactable.
  for (engine::Button* button : (*content)->GetGameObject().GetComponentsInChildren<engine::Button>()) {
    if (!button->GetGameObject().ActiveInHierarchy() || !button->Interactable()) continue;
    engine::GameObject& object = button->GetGameObject();
    if (const std::optional<glm::vec2> at = engine::UiLayout::ScreenCenter(object)) {
      // As a finger does: a tap where the button is drawn, which counts on the next frame, so it
      // is made a frame before the moment the bot has chosen. Nothing is pressed while something
      // (the crossfade) covers the button.
      if (now + frame - _panelShownAt < ButtonDelay) return false;
      engine::GameObject* top = engine::UiLayout::HitTest(object.Scene(), *at);
      if (top == nullptr || engine::UiLayout::ButtonOf(*top) != button) return false;
      TapScreenAt(engine::Engine::Current(), *at);
      ++_presses;
      return true;
    }
    if (now - _panelShownAt < ButtonDelay) return false;
    // A button laid out nowhere has no point on the screen to tap.
    if (button->Click()) {
      ++_presses;
      return true;
    }
  }
  return false;
}
