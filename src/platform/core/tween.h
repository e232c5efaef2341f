#pragma once
// Tweens: a value moved from where it is to an end value over a duration in game time.
//
//   Tweens::LocalMoveX(hand, 3.0f, 0.5f).SetLoops(2, LoopType::Yoyo).OnComplete([] { ... });
//
// - The start value is read when the tween starts playing (after its delay), so it starts "from
//   its present value".
// - A tween made during a frame first moves on the next frame; its time counts from the frame it
//   was made on.
// - Loops: a count (-1 for endless); Restart jumps back to the start, Yoyo plays the leg back
//   along the same curve. Completion (after the last loop) sets the exact end of the last leg.
// - A tween whose target object is destroyed stops silently: no update, no completion.
// - Kill() stops without completing unless asked to complete.
// - Updates run in creation order, so tweens completing on one frame complete in that order.
// - A tween set unscaled runs on real time: slow motion and the pause leave it alone (the UI's
//   own animations, which must go on while the game stands).
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <glm/glm.hpp>

#include "platform/core/easing.h"
#include "platform/core/object.h"

namespace engine {

class Transform;

enum class LoopType { Restart, Yoyo };

// What a tween eases with unless it is told otherwise, until SetDefaultEase changes it.
inline constexpr Ease kDefaultEase = Ease::OutQuad;

class TweenHandle {
 public:
  TweenHandle() = default;

  TweenHandle& SetEase(Ease ease, float overshoot = kDefaultBackOvershoot);
  TweenHandle& SetDelay(float seconds);
  TweenHandle& SetLoops(int loops, LoopType type = LoopType::Restart);
  TweenHandle& OnUpdate(std::function<void()> callback);
  TweenHandle& OnComplete(std::function<void()> callback);
  TweenHandle& SetUnscaled(bool unscaled = true);

  bool IsActive() const;
  void Kill(bool complete = false) const;
  explicit operator bool() const { return _id != 0; }
  std::uint64_t Id() const { return _id; }

 private:
  friend class TweenManager;
  explicit TweenHandle(std::uint64_t id) : _id(id) {}
  std::uint64_t _id = 0;
};

class TweenManager {
 public:
  struct Track {
    ObjectId target;       // null: the tween lives until it completes or is killed
    float duration = 0.0f;
    std::function<void()> captureStart;            // reads the present value at start
    std::function<void(float eased)> apply;        // writes lerp(start, end, eased)
  };

  TweenManager();
  TweenManager(const TweenManager&) = delete;
  TweenManager& operator=(const TweenManager&) = delete;

  TweenHandle Add(Track track);
  void Kill(std::uint64_t id, bool complete);
  bool IsActive(std::uint64_t id) const;
  std::size_t ActiveCount() const;
  void KillAllOf(ObjectId target);

  Ease DefaultEase() const { return _defaultEase; }
  void SetDefaultEase(Ease ease) { _defaultEase = ease; }

  void SetFrame(std::uint64_t frame) { _frame = frame; }
  // The tweens phase: advances every tween by `deltaTime` of game time, the unscaled ones by
  // `unscaledDeltaTime`.
  void Step(float deltaTime, float unscaledDeltaTime, std::uint64_t frame);

 private:
  friend class TweenHandle;
  friend class Tweens;
  // What a transform tween moves; these need no callbacks, so making one allocates nothing once
  // the manager has spare tweens.
  enum class Channel { Callbacks, Position, LocalX, LocalScale };
  struct Tween {
    std::uint64_t id;
    Track track;
    bool hasTarget;
    Ease ease;
    float overshoot = kDefaultBackOvershoot;
    float delay = 0.0f;
    int loops = 1;
    LoopType loopType = LoopType::Restart;
    std::function<void()> onUpdate;
    std::function<void()> onComplete;
    Channel channel = Channel::Callbacks;
    Transform* transform = nullptr;  // valid while the tween lives: it is tied to the transform
    glm::vec3 start{0.0f}, end{0.0f};
    std::uint64_t createdFrame;
    double elapsed = 0.0;
    bool started = false;
    bool dead = false;
    bool unscaled = false;
  };
  Tween& Make();
  TweenHandle AddTransform(Transform& transform, Channel channel, const glm::vec3& end, float duration);
  void CaptureStart(Tween& tween);
  void Apply(Tween& tween, float eased);
  Tween* Find(std::uint64_t id);
  const Tween* Find(std::uint64_t id) const;
  // Applies the value at the tween's time; returns true once it has completed.
  bool Advance(Tween& tween, double deltaTime);
  void Finish(Tween& tween);

  std::vector<std::unique_ptr<Tween>> _tweens;
  std::vector<std::unique_ptr<Tween>> _spare;  // finished tweens, made again by Make
  std::uint64_t _nextId = 1;
  std::uint64_t _frame = 0;
  Ease _defaultEase = kDefaultEase;
  int _stepDepth = 0;
};

// The tweens the game uses, on the current engine. `target` ties a tween to an object's life.
class Tweens {
 public:
  static TweenHandle To(std::function<float()> get, std::function<void(float)> set, float end, float duration,
                        const Object* target = nullptr);
  static TweenHandle To(std::function<glm::vec3()> get, std::function<void(const glm::vec3&)> set,
                        const glm::vec3& end, float duration, const Object* target = nullptr);
  static TweenHandle To(std::function<glm::vec4()> get, std::function<void(const glm::vec4&)> set,
                        const glm::vec4& end, float duration, const Object* target = nullptr);
  // Integers round to the nearest whole number at every step.
  static TweenHandle To(std::function<int()> get, std::function<void(int)> set, int end, float duration,
                        const Object* target = nullptr);

  static TweenHandle Move(Transform& transform, const glm::vec3& worldEnd, float duration);
  static TweenHandle LocalMoveX(Transform& transform, float x, float duration);
  static TweenHandle Scale(Transform& transform, const glm::vec3& end, float duration);
  static TweenHandle Scale(Transform& transform, float end, float duration);

  static Ease DefaultEase();
  static void SetDefaultEase(Ease ease);
};

}  // namespace engine
