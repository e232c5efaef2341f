#pragma once
// A player for the headless game, who plays as a person does. It looks only at what is on screen
// (flow/drawn_scene.h): the goal board, the cups and their colours, each ball's colour and drawn
// positions, the character and its hands, the panel that is shown. It follows each ball's flight
// by the positions it is drawn at, frame by frame, and a reaction time after the ball appears
// decides whether to send it into a cup that wants its colour or away from every cup, judging
// where a tap at each moment would send it (flow/shot_forecast.h). It then taps with a
// person's timing error, drawn from a stream of the engine's seed, so one seed plays one game.
// It acts only as a player can: by tapping the screen, where it shows the panel's button too.
#include <cstdint>
#include <optional>
#include <vector>

#include <glm/glm.hpp>

#include "flow/drawn_scene.h"
#include "flow/shot_forecast.h"
#include "level/level_data.h"
#include "platform/core/component.h"
#include "platform/core/random.h"
#include "platform/core/transform.h"

namespace engine {
class Engine;
}
class BallBehaviour;
class ClickObject;
class LevelBehaviour;

// A tap on the screen, as a player's finger makes it: pressed and let go, counted next frame.
void TapScreen(engine::Engine& engine);
void TapScreenAt(engine::Engine& engine, const glm::vec2& point);

class AutoplayBot final : public engine::Component {
 public:
  // How long after a ball appears the bot can act on it.
  float ReactionDelay = 0.2f;
  // The drawn positions of one flight it needs before it judges a ball, as a person needs a moment.
  std::size_t FramesToJudge = 6;
  // One standard deviation of a person's error on the tap moment, in milliseconds; 0 for a
  // perfect player.
  static constexpr float kDefaultTapJitterMs = 40.0f;
  float TapJitterMs = kDefaultTapJitterMs;
  // Off, the bot lets every ball through and only presses buttons and click targets.
  bool Tapping = true;
  // A player takes a moment before pressing a button.
  float ButtonDelay = 0.5f;

  int Taps() const { return _taps; }
  int ButtonPresses() const { return _presses; }
  int ClickPresses() const { return _clicks; }

 protected:
  void OnCreate() override;
  void OnUpdate() override;

 private:
  struct Seen {
    engine::Ref<BallBehaviour> ball;
    forecast::Track track;
    float radius = 0.0f;
    double at = -1.0;  // when it was first seen in flight; below zero while it has not been
    bool decided = false;
    bool drawnNow = false;
  };

  // Where the UI is laid out, by a tap on the screen where the button is drawn.
  bool PressShownButton(double now, float frame);
  bool PressClickTarget();
  // The one place a click target is pressed: a tap where the screen shows it.
  bool PressTarget(ClickObject& target);
  void PlayLevel(LevelBehaviour& level, double now, float frame);
  // The frame time at which to tap for this ball, or none when not tapping serves best.
  std::optional<double> Decide(LevelBehaviour& level, const Seen& seen, double now, float frame);
  double Jitter();
  void Tap(double countsAt);

  double _panelShownAt = -1.0;
  // When the game was first seen in play since the last panel, and whether a click target has
  // been pressed since.
  double _playSeenAt = -1.0;
  bool _clickPressed = false;

  engine::Ref<LevelBehaviour> _level;
  std::vector<glm::vec3> _targetRests;
  std::vector<Seen> _seen;
  std::optional<double> _tapAt;   // the frame time the planned tap counts at
  double _swingStartedAt = -10.0;  // the frame time the last swing began
  engine::RandomGenerator _random;
  // What a decision works with, kept so that deciding allocates nothing once warm.
  drawn::Scene _drawn;
  glm::vec3 _gravity{0.0f, -9.81f, 0.0f};
  forecast::Scene _look;
  forecast::Forecaster _forecaster;
  std::vector<forecast::Result> _results;
  std::vector<float> _running, _starts;
  std::vector<double> _worth;
  std::vector<BallColor> _goal, _shown;

  int _taps = 0;
  int _presses = 0;
  int _clicks = 0;
};
