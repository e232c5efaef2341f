#pragma once
// A player's sense of where a ball goes: what a tap at a given moment does to a ball in flight,
// judged from what is on screen (flow/drawn_scene.h): the ball's flight as its drawn positions
// trace it, the hands and how a tap swings them, the character's drawn body and the cups' drawn
// openings. A rough model on purpose, as a person's is: one ball under gravity, the bats as boxes
// that push it off their faces, nothing else in the way.
#include <array>
#include <cstddef>
#include <optional>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "platform/core/tween.h"
#include "platform/physics/physics.h"

class LevelBehaviour;
class BallBehaviour;

namespace drawn {
struct Scene;
}

namespace forecast {

// A box in the hand's frame.
struct Box {
  glm::vec3 centre{0.0f};
  glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
  glm::vec3 half{0.0f};
};

// One hand: its target moves along its parent's local x from `targetRest` to `endX` and back
// during a swing; the hand follows the target as far as the arm reaches.
class Hand {
 public:
  glm::mat4 targetParent{1.0f};
  glm::vec3 targetRest{0.0f};
  float endX = 0.0f;
  glm::vec3 shoulder{0.0f};
  float reach = 0.0f;
  glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
  std::vector<Box> bats;
  // The swing's ease: its tween's, the tween manager's default.
  engine::Ease ease = engine::kDefaultEase;
  // Seconds `phase` into a swing; at rest outside [0, 1].
  glm::vec3 PositionAt(float phase) const;
  // Lays out the swing at the forecast's time step, so that following a ball looks it up.
  void Prepare();
  glm::vec3 PathAt(float phase) const;
  // A bat as Prepare placed it in the world's axes, around the hand's position.
  struct PlacedBat {
    glm::vec3 offset{0.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 half{0.0f};
    float reach = 0.0f;  // from its centre to its farthest corner
  };
  // Whether a bat may meet a ball of radius `r` at `p` at any moment of a swing or at rest;
  // true when unsure, for a hand not prepared since its fields were set.
  bool MayReach(const glm::vec3& p, float r) const;
  // The k-th bat placed: laid out by Prepare, or worked out now for a hand not prepared since.
  PlacedBat Placed(std::size_t k) const {
    if (k < _placed.size()) return _placed[k];
    const Box& bat = bats[k];
    return {rotation * bat.centre, rotation * bat.rotation, bat.half, glm::length(bat.half)};
  }

 private:
  std::vector<glm::vec3> _path;
  glm::vec3 _rest{0.0f};
  std::vector<PlacedBat> _placed;
  // A sphere holding every bat at every moment, from Prepare.
  glm::vec3 _reachCentre{0.0f};
  float _reachRadius = -1.0f;
};

struct Capsule {
  glm::vec3 a{0.0f};
  glm::vec3 b{0.0f};
  float radius = 0.0f;
};

// A cup's mouth: the horizontal footprint that a falling ball must pass at the rim's height.
struct Cup {
  int slot = 0;
  glm::vec3 centre{0.0f};  // at rim height
  glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
  glm::vec2 half{0.0f};  // along the cup's local x and z; a round mouth's radius, twice
  bool round = false;
};

struct Scene {
  glm::vec3 gravity{0.0f, -9.81f, 0.0f};
  std::vector<Hand> hands;
  std::optional<Capsule> body;
  std::vector<Cup> cups;
  float bounce = 0.0f;    // ball on bat, combined
  float friction = engine::RigidBody::kDefaultFriction;  // likewise
  float lowest = -5.0f;   // a ball below this is out of play
};

struct Ball {
  glm::vec3 position{0.0f};
  glm::vec3 velocity{0.0f};
  float radius = 0.1f;
};

enum class Outcome { Hit, Cup, Away };

struct Result {
  Outcome outcome = Outcome::Away;
  int cup = -1;  // the slot, for Outcome::Cup
  bool touched = false;
};

// The ball's fate when the hands swing at each of `swingStarts` (seconds from now; a negative
// start is a swing already under way), followed for at most `horizon` seconds.
Result Follow(const Scene& scene, const Ball& ball, const std::vector<float>& swingStarts, float horizon = 2.5f);

// A ball's place and motion at one step of a forecast, and whether a bat has met it yet.
struct Flight {
  glm::vec3 position{0.0f};
  glm::vec3 velocity{0.0f};
  bool touched = false;
};

// Weighs many tap moments for one ball at the cost of little more than one flight.
class Forecaster {
 public:
  // Into `out`: first Follow with the `running` swings, then, for each of `extraStarts`, Follow
  // with that swing added; the same results, sharing the flight before each extra swing begins.
  void FollowEach(const Scene& scene, const Ball& ball, const std::vector<float>& running,
                  const std::vector<float>& extraStarts, std::vector<Result>& out, float horizon = 2.5f);

 private:
  std::vector<Flight> _path;
  // By step: whether the path's ball came near enough to a hand that a swing might meet it.
  std::vector<char> _near;
  std::vector<float> _starts;
};

// What a player learns of how things move from watching many balls, not from this one: how fast
// they fall and how they leave a bat.
struct Learned {
  glm::vec3 gravity{0.0f, -9.81f, 0.0f};
  float bounce = 0.0f;
  float friction = engine::RigidBody::kDefaultFriction;
};
// The world's fall and the materials of the level's balls and bats, as a player comes to know them.
Learned Learn(const LevelBehaviour& level, const BallBehaviour& ball);

// The scene model from what is drawn; `targetRests` are the hand targets' local positions at rest
// (right, left), since a running swing has moved them. Written into `scene`, reusing its room;
// false when no hands are drawn to model.
bool Observe(const drawn::Scene& seen, const std::vector<glm::vec3>& targetRests, const Learned& learned, Scene& scene);

// A ball's drawn positions, frame by frame, as one free flight: each new position that the
// flight so far does not explain (a bounce, a ball put somewhere else) starts a new one. A
// position that has not changed is the same picture again and adds nothing.
class Track {
 public:
  struct Sample {
    double time = 0.0;
    glm::vec3 position{0.0f};
  };
  // How far off the flight a drawn position may be and still lie on it.
  static constexpr float kTolerance = 0.03f;
  // The latest positions that a fit weighs.
  static constexpr std::size_t kKept = 48;

  void See(double time, const glm::vec3& position, const glm::vec3& gravity);
  void Clear() { _count = 0; }
  // Positions in the flight seen now (the latest kKept of them), and when it began.
  std::size_t Frames() const { return _count; }
  double Since() const { return _began; }
  double Last() const { return _count == 0 ? 0.0 : _samples[_count - 1].time; }
  // The least-squares fit of the flight under `gravity`: place and velocity at the last drawn
  // position; none before `frames` positions are seen (not yet judged).
  std::optional<Ball> Estimate(const glm::vec3& gravity, std::size_t frames, float radius) const;

 private:
  // Room for every position a fit weighs, so that following a ball allocates nothing.
  std::array<Sample, kKept> _samples{};
  std::size_t _count = 0;
  double _began = 0.0;
};

}  // namespace forecast
