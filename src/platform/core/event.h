#pragma once
// Multicast events.
//
// - Subscribers run in subscription order; the same subscriber may be added twice and then runs
//   twice; Unsubscribe removes one matching subscription (the latest) and does nothing when there
//   is none; a raise with no subscriber does nothing.
// - A raise calls exactly the subscribers present when it began: a handler may add or remove
//   subscriptions, itself included, without disturbing the raise in progress.
// - A subscriber is identified by (object, member function), or by a free function, or by the
//   token returned for a callable. A subscriber whose object has been destroyed is skipped and
//   dropped.
//
//   LevelCompleted.Subscribe<&Launcher::OnLevelCompleted>(this);
//   LevelCompleted.Unsubscribe<&Launcher::OnLevelCompleted>(this);
//
// A handler that captures locals subscribes scoped, so that it cannot outlive them even when an
// exception leaves the frame early:
//
//   const auto sub = LevelPrepared.SubscribeScoped([&] { ++count; });
#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/core/object.h"
#include "platform/core/pool_remap.h"

namespace engine {

namespace detail {
template <auto Fn>
struct SubscriberKey {
  static constexpr char tag = 0;
};
}  // namespace detail

using SubscriptionToken = std::uint64_t;

// Every live event that keeps subscriber or target ids, so that a pooled tree handed out again
// under new ids keeps the subscriptions its own objects made. Linked in place: events are made
// and dropped with their components, and no lookup is ever needed.
class OwnerIdHolder {
 public:
  // Rewrites the ids of every live event through `remap`.
  static void RemapAll(const PoolRemap& remap);

 protected:
  OwnerIdHolder() { Link(); }
  OwnerIdHolder(const OwnerIdHolder&) { Link(); }
  OwnerIdHolder& operator=(const OwnerIdHolder&) { return *this; }
  virtual ~OwnerIdHolder() { Unlink(); }
  virtual void RemapOwners(const PoolRemap& remap) = 0;

 private:
  void Link();
  void Unlink();
  OwnerIdHolder* _prev = nullptr;
  OwnerIdHolder* _next = nullptr;
};

// Owns one callable subscription and ends it when destroyed. Safe to outlive its event: the
// event's lifeline tells whether there is still something to unsubscribe from.
class [[nodiscard]] ScopedSubscription {
 public:
  ScopedSubscription() = default;
  ScopedSubscription(std::weak_ptr<void> lifeline, void* event, void (*unsubscribe)(void*, SubscriptionToken),
                     SubscriptionToken token)
      : _lifeline(std::move(lifeline)), _event(event), _unsubscribe(unsubscribe), _token(token) {}
  ~ScopedSubscription() { Reset(); }
  ScopedSubscription(const ScopedSubscription&) = delete;
  ScopedSubscription& operator=(const ScopedSubscription&) = delete;
  ScopedSubscription(ScopedSubscription&& other) noexcept { *this = std::move(other); }
  ScopedSubscription& operator=(ScopedSubscription&& other) noexcept {
    if (this != &other) {
      Reset();
      _lifeline = std::move(other._lifeline);
      _event = std::exchange(other._event, nullptr);
      _unsubscribe = std::exchange(other._unsubscribe, nullptr);
      _token = std::exchange(other._token, 0);
    }
    return *this;
  }

  // Ends the subscription now; does nothing when it has ended or its event is gone.
  void Reset() {
    if (_unsubscribe != nullptr && !_lifeline.expired()) _unsubscribe(_event, _token);
    _lifeline.reset();
    _event = nullptr;
    _unsubscribe = nullptr;
    _token = 0;
  }
  bool Active() const { return _unsubscribe != nullptr && !_lifeline.expired(); }

 private:
  std::weak_ptr<void> _lifeline;
  void* _event = nullptr;
  void (*_unsubscribe)(void*, SubscriptionToken) = nullptr;
  SubscriptionToken _token = 0;
};

template <class... Args>
class Event : private OwnerIdHolder {
 public:
  Event() = default;
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;
  ~Event() override = default;

  template <auto Method, class C>
  void Subscribe(C* instance) {
    Entry e = MakeMethodEntry<Method>(instance);
    Mutable().push_back(std::move(e));
  }
  template <auto Method, class C>
  void Unsubscribe(C* instance) {
    RemoveLast([&](const Entry& e) { return e.instance == instance && e.key == &detail::SubscriberKey<Method>::tag; });
  }

  template <auto Fn>
  void Subscribe() {
    Entry e;
    e.key = &detail::SubscriberKey<Fn>::tag;
    e.invoke = [](void*, void*, Args... args) { std::invoke(Fn, std::forward<Args>(args)...); };
    Mutable().push_back(std::move(e));
  }
  template <auto Fn>
  void Unsubscribe() {
    RemoveLast([&](const Entry& e) { return e.instance == nullptr && e.key == &detail::SubscriberKey<Fn>::tag; });
  }

  // A callable, dropped once `owner` (when given) is destroyed. Remove it with the token.
  SubscriptionToken Subscribe(std::function<void(Args...)> callback, const Object* owner = nullptr) {
    Entry e;
    e.token = ++_lastToken;
    if (owner != nullptr) {
      e.owner = owner->Id();
      e.hasOwner = true;
    }
    auto stored = std::make_shared<std::function<void(Args...)>>(std::move(callback));
    e.callable = stored;
    e.invoke = [](void*, void* fn, Args... args) {
      (*static_cast<std::function<void(Args...)>*>(fn))(std::forward<Args>(args)...);
    };
    const SubscriptionToken token = e.token;
    Mutable().push_back(std::move(e));
    return token;
  }
  void Unsubscribe(SubscriptionToken token) {
    RemoveLast([&](const Entry& e) { return e.token != 0 && e.token == token; });
  }
  // A callable subscription that ends with the returned object.
  ScopedSubscription SubscribeScoped(std::function<void(Args...)> callback, const Object* owner = nullptr) {
    const SubscriptionToken token = Subscribe(std::move(callback), owner);
    return ScopedSubscription(
        _lifeline, this, [](void* self, SubscriptionToken t) { static_cast<Event*>(self)->Unsubscribe(t); }, token);
  }

  // Everything `owner` subscribed, by member function or by callable.
  void UnsubscribeAll(const Object& owner) {
    if (!_entries) return;
    auto& entries = Mutable();
    std::erase_if(entries, [&](const Entry& e) { return e.hasOwner && e.owner == owner.Id(); });
  }

  void Raise(Args... args) {
    // Holding the list keeps it whole even if a handler changes the subscriptions.
    std::shared_ptr<std::vector<Entry>> snapshot = _entries;
    if (!snapshot) return;
    bool sawDead = false;
    for (const Entry& e : *snapshot) {
      if (e.hasOwner && ObjectRegistry::Resolve(e.owner) == nullptr) {
        sawDead = true;
        continue;
      }
      e.invoke(e.instance, e.callable.get(), args...);
    }
    if (sawDead) DropDead();
  }

  // Subscriptions whose owner still exists.
  int SubscriberCount() const {
    if (!_entries) return 0;
    return static_cast<int>(std::count_if(_entries->begin(), _entries->end(), [](const Entry& e) {
      return !e.hasOwner || ObjectRegistry::Resolve(e.owner) != nullptr;
    }));
  }
  bool HasSubscribers() const { return SubscriberCount() > 0; }
  void Clear() { _entries.reset(); }

 private:
  void RemapOwners(const PoolRemap& remap) override {
    if (!_entries) return;
    const bool touched = std::any_of(_entries->begin(), _entries->end(),
                                     [&](const Entry& e) { return e.hasOwner && remap.Map(e.owner) != e.owner; });
    if (!touched) return;
    for (Entry& e : Mutable())
      if (e.hasOwner) e.owner = remap.Map(e.owner);
  }

  struct Entry {
    ObjectId owner;
    bool hasOwner = false;
    void* instance = nullptr;
    const void* key = nullptr;
    SubscriptionToken token = 0;
    void (*invoke)(void* instance, void* callable, Args... args) = nullptr;
    std::shared_ptr<void> callable;
  };

  template <auto Method, class C>
  static Entry MakeMethodEntry(C* instance) {
    Entry e;
    e.instance = instance;
    e.key = &detail::SubscriberKey<Method>::tag;
    if constexpr (std::is_base_of_v<Object, C>) {
      e.owner = static_cast<const Object*>(instance)->Id();
      e.hasOwner = true;
    }
    e.invoke = [](void* self, void*, Args... args) {
      std::invoke(Method, static_cast<C*>(self), std::forward<Args>(args)...);
    };
    return e;
  }

  // Copy on write: a raise in progress keeps its own copy of the list.
  std::vector<Entry>& Mutable() {
    if (!_entries)
      _entries = std::make_shared<std::vector<Entry>>();
    else if (_entries.use_count() > 1)
      _entries = std::make_shared<std::vector<Entry>>(*_entries);
    return *_entries;
  }

  template <class Pred>
  void RemoveLast(Pred pred) {
    if (!_entries) return;
    auto it = std::find_if(_entries->rbegin(), _entries->rend(), pred);
    if (it == _entries->rend()) return;
    const auto index = static_cast<std::size_t>(std::distance(_entries->begin(), it.base()) - 1);
    auto& entries = Mutable();
    entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(index));
  }

  void DropDead() {
    if (!_entries) return;
    auto& entries = Mutable();
    std::erase_if(entries, [](const Entry& e) { return e.hasOwner && ObjectRegistry::Resolve(e.owner) == nullptr; });
  }

  std::shared_ptr<std::vector<Entry>> _entries;
  SubscriptionToken _lastToken = 0;
  // Expires with the event, for the scoped subscriptions that may outlive it.
  std::shared_ptr<void> _lifeline = std::make_shared<char>(0);
};

// A class-wide event. Every static event is cleared when the engine shuts down, so that one
// run (or one test) never leaks subscribers into the next.
template <class... Args>
class StaticEvent final : public Event<Args...> {
 public:
  StaticEvent();
  ~StaticEvent() override;
};

class StaticEventRegistry {
 public:
  static void Add(void* event, void (*clear)(void*));
  static void Remove(void* event);
  static void ClearAll();
};

template <class... Args>
StaticEvent<Args...>::StaticEvent() {
  StaticEventRegistry::Add(this, [](void* self) { static_cast<StaticEvent*>(self)->Clear(); });
}

template <class... Args>
StaticEvent<Args...>::~StaticEvent() {
  StaticEventRegistry::Remove(this);
}

// An event whose listeners are bound by the authored UI (a switch's value change, a button's
// click): each listener is a callable with an optional target that must still exist to be called.
template <class... Args>
class BoundEvent : private OwnerIdHolder {
 public:
  void AddListener(std::function<void(Args...)> listener, const Object* target = nullptr) {
    Listener l{std::move(listener), {}, false};
    if (target != nullptr) {
      l.target = target->Id();
      l.hasTarget = true;
    }
    Own().push_back(std::move(l));
  }
  void RemoveAllListeners() { _listeners.reset(); }
  std::size_t ListenerCount() const { return _listeners ? _listeners->size() : 0; }

  void Invoke(Args... args) {
    // A listener may rebind while we call: the list called is the one held now, which a change
    // replaces instead of altering, so a call allocates nothing.
    const std::shared_ptr<List> listeners = _listeners;
    if (!listeners) return;
    for (const Listener& l : *listeners) {
      if (l.hasTarget && ObjectRegistry::Resolve(l.target) == nullptr) continue;
      if (l.fn) l.fn(args...);
    }
  }

 private:
  void RemapOwners(const PoolRemap& remap) override {
    if (!_listeners) return;
    for (Listener& l : Own())
      if (l.hasTarget) l.target = remap.Map(l.target);
  }

  struct Listener;
  using List = std::vector<Listener>;
  // The list to change: this event's alone, copied first if a call or a copy of the event holds it.
  List& Own() {
    if (!_listeners)
      _listeners = std::make_shared<List>();
    else if (_listeners.use_count() > 1)
      _listeners = std::make_shared<List>(*_listeners);
    return *_listeners;
  }

  struct Listener {
    std::function<void(Args...)> fn;
    ObjectId target;
    bool hasTarget;
  };
  std::shared_ptr<List> _listeners;
};

}  // namespace engine
