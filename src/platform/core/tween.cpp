#include "platform/core/tween.h"

#include <algorithm>
#include <cmath>

#include "platform/core/current_engine.h"
#include "platform/core/transform.h"

namespace engine {
namespace {

// Slack in seconds for summed frame times: 0.1 added ten times in double gives slightly less than
// 1, which should still count as 1.
constexpr double kTimeEpsilon = 1e-9;

TweenManager& Manager() { return CurrentTweens(); }

// Exact at both ends: a + (b - a) * 1 can miss b by a rounding step, and a finished tween must
// leave its end value.
template <class T>
T Lerp(const T& a, const T& b, float t) {
  if (t == 1.0f) return b;
  // t may leave the range 0 to 1 when an ease overshoots: from 0 to 10, a t of 1.1 gives 11.
  return a + (b - a) * t;
}

}  // namespace

TweenHandle& TweenHandle::SetEase(Ease ease, float overshoot) {
  if (auto* t = Manager().Find(_id)) {
    t->ease = ease;
    t->overshoot = overshoot;
  }
  return *this;
}

TweenHandle& TweenHandle::SetDelay(float seconds) {
  if (auto* t = Manager().Find(_id)) t->delay = std::max(0.0f, seconds);
  return *this;
}

TweenHandle& TweenHandle::SetLoops(int loops, LoopType type) {
  if (auto* t = Manager().Find(_id)) {
    // Any negative count becomes -1, which repeats until killed, and 0 becomes 1: -3 gives -1, 0
    // gives 1, 4 stays 4.
    t->loops = loops < 0 ? -1 : std::max(1, loops);
    t->loopType = type;
  }
  return *this;
}

TweenHandle& TweenHandle::OnUpdate(std::function<void()> callback) {
  if (auto* t = Manager().Find(_id)) t->onUpdate = std::move(callback);
  return *this;
}

TweenHandle& TweenHandle::OnComplete(std::function<void()> callback) {
  if (auto* t = Manager().Find(_id)) t->onComplete = std::move(callback);
  return *this;
}

TweenHandle& TweenHandle::SetUnscaled(bool unscaled) {
  if (auto* t = Manager().Find(_id)) t->unscaled = unscaled;
  return *this;
}

bool TweenHandle::IsActive() const { return _id != 0 && HasCurrentEngine() && Manager().IsActive(_id); }

void TweenHandle::Kill(bool complete) const {
  if (_id != 0 && HasCurrentEngine()) Manager().Kill(_id, complete);
}

TweenManager::TweenManager() {
  // A level under way runs some tens of tweens at once (swings, marks, panels): made up front,
  // starting one in play takes nothing from the heap.
  constexpr std::size_t kRoom = 64;
  _tweens.reserve(kRoom);
  _spare.reserve(kRoom);
  for (std::size_t i = 0; i < kRoom; ++i) _spare.push_back(std::make_unique<Tween>());
}

// Takes a finished tween from the spare list when there is one, reset to defaults, which saves an
// allocation. The returned reference stays good while the list grows, since the list holds
// pointers.
TweenManager::Tween& TweenManager::Make() {
  std::unique_ptr<Tween> tween;
  if (_spare.empty()) {
    tween = std::make_unique<Tween>();
  } else {
    tween = std::move(_spare.back());
    _spare.pop_back();
    *tween = Tween{};
  }
  tween->id = _nextId++;
  tween->ease = _defaultEase;
  // Step skips tweens whose frame is not below its own: one made during or after step 7 first
  // advances in step 8.
  tween->createdFrame = _frame;
  // Ids rise and new tweens go to the end, which keeps the list sorted for the binary search in
  // Find.
  _tweens.push_back(std::move(tween));
  return *_tweens.back();
}

TweenHandle TweenManager::Add(Track track) {
  Tween& tween = Make();
  tween.hasTarget = !track.target.IsNull();
  tween.track = std::move(track);
  return TweenHandle(tween.id);
}

TweenHandle TweenManager::AddTransform(Transform& transform, Channel channel, const glm::vec3& end, float duration) {
  Tween& tween = Make();
  tween.hasTarget = true;
  tween.track.target = transform.Id();
  tween.track.duration = duration;
  tween.channel = channel;
  // A raw pointer, followed only after the target id has been resolved in Step or Kill. Any new
  // path to CaptureStart or Apply needs the same check.
  tween.transform = &transform;
  tween.end = end;
  return TweenHandle(tween.id);
}

// Runs when playing begins, not when the tween is made, so a delayed tween starts from wherever
// the value is by then.
void TweenManager::CaptureStart(Tween& t) {
  switch (t.channel) {
    case Channel::Callbacks:
      if (t.track.captureStart) t.track.captureStart();
      break;
    case Channel::Position: t.start = t.transform->Position(); break;
    case Channel::LocalX: t.start.x = t.transform->LocalPosition().x; break;
    case Channel::LocalScale: t.start = t.transform->LocalScale(); break;
  }
}

void TweenManager::Apply(Tween& t, float eased) {
  switch (t.channel) {
    case Channel::Callbacks:
      if (t.track.apply) t.track.apply(eased);
      break;
    case Channel::Position: t.transform->SetPosition(Lerp(t.start, t.end, eased)); break;
    case Channel::LocalX: {
      // Read anew each time so that only x is written, and changes others make to y and z during
      // the tween survive.
      glm::vec3 p = t.transform->LocalPosition();
      p.x = Lerp(t.start.x, t.end.x, eased);
      t.transform->SetLocalPosition(p);
      break;
    }
    case Channel::LocalScale: t.transform->SetLocalScale(Lerp(t.start, t.end, eased)); break;
  }
}

TweenManager::Tween* TweenManager::Find(std::uint64_t id) {
  // Ids grow with the vector's order: binary search.
  auto it = std::lower_bound(_tweens.begin(), _tweens.end(), id,
                             [](const std::unique_ptr<Tween>& t, std::uint64_t v) { return t->id < v; });
  // Dead tweens stay in the list until Step clears them out, so they must be treated as absent
  // here.
  return it != _tweens.end() && (*it)->id == id && !(*it)->dead ? it->get() : nullptr;
}

const TweenManager::Tween* TweenManager::Find(std::uint64_t id) const {
  return const_cast<TweenManager*>(this)->Find(id);
}

bool TweenManager::IsActive(std::uint64_t id) const {
  const Tween* t = Find(id);
  // A tween whose target is gone counts as inactive even before Step has marked it dead.
  return t != nullptr && (!t->hasTarget || ObjectRegistry::Resolve(t->track.target) != nullptr);
}

std::size_t TweenManager::ActiveCount() const {
  return static_cast<std::size_t>(std::count_if(_tweens.begin(), _tweens.end(), [](const std::unique_ptr<Tween>& t) {
    return !t->dead && (!t->hasTarget || ObjectRegistry::Resolve(t->track.target) != nullptr);
  }));
}

void TweenManager::Kill(std::uint64_t id, bool complete) {
  Tween* t = Find(id);
  if (t == nullptr) return;
  // Completing writes the end value, so it needs a target that still exists; otherwise the tween
  // is dropped without callbacks.
  if (complete && (!t->hasTarget || ObjectRegistry::Resolve(t->track.target) != nullptr)) {
    if (!t->started) {
      t->started = true;
      // A yoyo with an even count ends on its start value, so the start must be read even if the
      // tween never played.
      CaptureStart(*t);
    }
    Finish(*t);
    return;
  }
  // Only marked, not erased: a callback may call this while Step is walking the list by index.
  t->dead = true;
}

void TweenManager::KillAllOf(ObjectId target) {
  for (auto& t : _tweens)
    if (t->hasTarget && t->track.target == target) t->dead = true;
}

void TweenManager::Finish(Tween& t) {
  // The end of the last leg: a yoyo with an even count ends where it started.
  const bool backAtStart = t.loopType == LoopType::Yoyo && t.loops > 0 && t.loops % 2 == 0;
  // The ease is left out here, so the final value is exact. A yoyo with 2 loops ends at 0, one
  // with 3 loops at 1.
  Apply(t, backAtStart ? 0.0f : 1.0f);
  // Marked before the callbacks, so a Kill on this tween from inside them finds nothing and cannot
  // finish it twice.
  t.dead = true;
  if (t.onUpdate) t.onUpdate();
  if (t.onComplete) t.onComplete();
}

bool TweenManager::Advance(Tween& t, double deltaTime) {
  t.elapsed += deltaTime;
  if (!t.started) {
    if (t.elapsed + kTimeEpsilon < t.delay) return false;
    t.started = true;
    CaptureStart(t);
  }
  // Time beyond the delay counts as played: with a delay of 0.5 and 0.75 elapsed, the tween is
  // 0.25 in.
  const double played = t.elapsed - t.delay;
  const double duration = t.track.duration;
  // A duration of zero finishes at once whatever the loop count, which also keeps the divisions
  // below from dividing by zero.
  if (duration <= 0.0 || (t.loops > 0 && played + kTimeEpsilon >= duration * t.loops)) {
    Finish(t);
    return true;
  }
  const double loopIndex = std::floor(played / duration);
  // Progress within the current loop: with a duration of 2 and 5 played, the loop index is 2 and u
  // is 0.5.
  float u = static_cast<float>((played - loopIndex * duration) / duration);
  // Odd loops run backwards: a u of 0.75 becomes 0.25. Mirroring before the ease makes the way
  // back retrace the same curve.
  if (t.loopType == LoopType::Yoyo && static_cast<std::int64_t>(loopIndex) % 2 == 1) u = 1.0f - u;
  Apply(t, EvaluateEase(t.ease, u, t.overshoot));
  if (t.onUpdate) t.onUpdate();
  return false;
}

void TweenManager::Step(float deltaTime, float unscaledDeltaTime, std::uint64_t frame) {
  _frame = frame;
  ++_stepDepth;
  // Tweens made during this step (by callbacks) wait for the next frame.
  const std::size_t count = _tweens.size();
  for (std::size_t i = 0; i < count; ++i) {
    Tween& t = *_tweens[i];
    if (t.dead || t.createdFrame >= frame) continue;
    if (t.hasTarget && ObjectRegistry::Resolve(t.track.target) == nullptr) {
      t.dead = true;
      continue;
    }
    Advance(t, t.unscaled ? unscaledDeltaTime : deltaTime);
  }
  --_stepDepth;
  // The finished ones are kept for Make, their callbacks let go now.
  std::size_t kept = 0;
  for (std::size_t i = 0; i < _tweens.size(); ++i) {
    if (_tweens[i]->dead) {
      _tweens[i]->track = {};
      _tweens[i]->onUpdate = nullptr;
      _tweens[i]->onComplete = nullptr;
      _spare.push_back(std::move(_tweens[i]));
    } else {
      if (kept != i) _tweens[kept] = std::move(_tweens[i]);
      ++kept;
    }
  }
  _tweens.resize(kept);
}

namespace {

// Tweens every value type the same way: read the start when playing begins, then lerp.
template <class T, class Get, class Set>
TweenHandle AddLerp(Get get, Set set, const T& end, float duration, const Object* target) {
  // Shared by both closures: captureStart writes the start value and apply reads it later.
  auto start = std::make_shared<T>();
  TweenManager::Track track;
  track.target = target ? target->Id() : ObjectId{};
  track.duration = duration;
  track.captureStart = [start, get = std::move(get)] { *start = get(); };
  track.apply = [start, set = std::move(set), end](float e) { set(Lerp(*start, end, e)); };
  return Manager().Add(std::move(track));
}

}  // namespace

TweenHandle Tweens::To(std::function<float()> get, std::function<void(float)> set, float end, float duration,
                       const Object* target) {
  return AddLerp<float>(std::move(get), std::move(set), end, duration, target);
}

TweenHandle Tweens::To(std::function<glm::vec3()> get, std::function<void(const glm::vec3&)> set,
                       const glm::vec3& end, float duration, const Object* target) {
  return AddLerp<glm::vec3>(std::move(get), std::move(set), end, duration, target);
}

TweenHandle Tweens::To(std::function<glm::vec4()> get, std::function<void(const glm::vec4&)> set,
                       const glm::vec4& end, float duration, const Object* target) {
  return AddLerp<glm::vec4>(std::move(get), std::move(set), end, duration, target);
}

TweenHandle Tweens::To(std::function<int()> get, std::function<void(int)> set, int end, float duration,
                       const Object* target) {
  auto start = std::make_shared<int>(0);
  TweenManager::Track track;
  track.target = target ? target->Id() : ObjectId{};
  track.duration = duration;
  track.captureStart = [start, get = std::move(get)] { *start = get(); };
  track.apply = [start, set = std::move(set), end](float e) {
    // Computed in double, which holds every 32-bit int exactly, then clamped because an
    // overshooting ease can leave the int range. Values are rounded to the nearest: from 0 to 5 at
    // 0.25 gives 1.25, so 1 is set.
    const double value = *start + (static_cast<double>(end) - *start) * e;
    set(static_cast<int>(std::lround(std::clamp(value, -2147483648.0, 2147483647.0))));
  };
  return Manager().Add(std::move(track));
}

TweenHandle Tweens::Move(Transform& transform, const glm::vec3& worldEnd, float duration) {
  // The end stays fixed in world space: each step converts it through the parent, wherever that
  // has moved.
  return Manager().AddTransform(transform, TweenManager::Channel::Position, worldEnd, duration);
}

TweenHandle Tweens::LocalMoveX(Transform& transform, float x, float duration) {
  // Only x of the end vector is used by this channel; the zeros are never applied.
  return Manager().AddTransform(transform, TweenManager::Channel::LocalX, glm::vec3(x, 0.0f, 0.0f), duration);
}

TweenHandle Tweens::Scale(Transform& transform, const glm::vec3& end, float duration) {
  return Manager().AddTransform(transform, TweenManager::Channel::LocalScale, end, duration);
}

TweenHandle Tweens::Scale(Transform& transform, float end, float duration) {
  return Scale(transform, glm::vec3(end), duration);
}

Ease Tweens::DefaultEase() { return Manager().DefaultEase(); }
void Tweens::SetDefaultEase(Ease ease) { Manager().SetDefaultEase(ease); }

}  // namespace engine
