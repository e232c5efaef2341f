/*
 * Checks who gets called when an event is raised, in what order, and when a subscription ends: by
 * explicit removal, by the death of its owner, by leaving a scope or by engine shutdown. Handlers
 * append a name and the raised value to one shared list, so a single comparison shows both the
 * order and any missing or extra call. Changes made from inside a handler are covered too, since
 * they affect the next raise and not the current one.
 */
#include <stdexcept>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "platform/core/event.h"
#include "support/engine_fixture.h"

using ::testing::ElementsAre;

namespace {

// A component, so that destroying its game object also ends its life as a subscriber. The pointers
// must be set before the first call; MakeListener does so.
class Listener final : public engine::Component {
 public:
  std::vector<std::string>* calls = nullptr;
  std::string name;
  engine::Event<int>* event = nullptr;
  bool removeSelf = false;
  Listener* removeOther = nullptr;

  void OnValue(int v) {
    calls->push_back(name + std::to_string(v));
    // Runs while the event is still going through its subscribers, which is the case the raise has
    // to withstand.
    if (removeSelf) event->Unsubscribe<&Listener::OnValue>(this);
    if (removeOther) event->Unsubscribe<&Listener::OnValue>(removeOther);
  }
  void OnOther(int v) { calls->push_back(name + "other" + std::to_string(v)); }
};

// A free function has no object to carry the list, so the test points this at its own list before
// raising.
std::vector<std::string>* g_free = nullptr;
void FreeHandler(int v) { g_free->push_back("free" + std::to_string(v)); }

// Lives as long as the program, and so outlasts any one engine.
engine::StaticEvent<int> g_staticEvent;

class EventTest : public EngineFixture {
 protected:
  Listener& MakeListener(const char* name) {
    auto* l = Make(name).AddComponent<Listener>();
    l->calls = &calls;
    l->name = name;
    l->event = &event;
    return *l;
  }
  engine::Event<int> event;
  std::vector<std::string> calls;
};

TEST_F(EventTest, SubscribersRunInOrderAndDuplicatesRunTwice) {
  Listener& a = MakeListener("a");
  Listener& b = MakeListener("b");
  event.Subscribe<&Listener::OnValue>(&a);
  event.Subscribe<&Listener::OnValue>(&b);
  event.Subscribe<&Listener::OnValue>(&a);
  event.Raise(1);
  EXPECT_THAT(calls, ElementsAre("a1", "b1", "a1"));
}

TEST_F(EventTest, UnsubscribeRemovesOneMatchingSubscriptionOnly) {
  Listener& a = MakeListener("a");
  Listener& b = MakeListener("b");
  event.Subscribe<&Listener::OnValue>(&a);
  event.Subscribe<&Listener::OnOther>(&a);
  event.Subscribe<&Listener::OnValue>(&b);
  // A duplicate of the first subscription. Both are removed before the raise, so the test does not
  // settle which of them goes first.
  event.Subscribe<&Listener::OnValue>(&a);

  event.Unsubscribe<&Listener::OnValue>(&a);  // one of the two
  event.Unsubscribe<&Listener::OnValue>(&a);  // the other
  event.Unsubscribe<&Listener::OnValue>(&a);  // none left: nothing happens
  event.Raise(2);
  EXPECT_THAT(calls, ElementsAre("aother2", "b2")) << "a different member of the same object stays";
}

TEST_F(EventTest, RaiseWithoutSubscribersDoesNothing) {
  event.Raise(3);
  EXPECT_FALSE(event.HasSubscribers());
  event.Unsubscribe<&Listener::OnValue>(static_cast<Listener*>(nullptr));
}

TEST_F(EventTest, RaiseCallsExactlyTheSubscribersPresentWhenItBegan) {
  Listener& a = MakeListener("a");
  Listener& b = MakeListener("b");
  Listener& c = MakeListener("c");
  a.removeSelf = true;
  a.removeOther = &c;  // removed during the raise, still called by it
  event.Subscribe<&Listener::OnValue>(&a);
  event.Subscribe<&Listener::OnValue>(&b);
  event.Subscribe<&Listener::OnValue>(&c);
  // A subscription added during the raise waits for the next raise.
  event.Subscribe([&](int v) {
    calls.push_back("adder" + std::to_string(v));
    event.Subscribe<&Listener::OnOther>(&b);
  });

  // The first handler removes itself and c, yet c1 still appears, while the OnOther added during
  // this raise does not.
  event.Raise(1);
  EXPECT_THAT(calls, ElementsAre("a1", "b1", "c1", "adder1"));
  calls.clear();
  event.Raise(2);
  // The adder subscribes OnOther once more during this raise, and that second copy waits in turn,
  // so bother2 appears once.
  EXPECT_THAT(calls, ElementsAre("b2", "adder2", "bother2"));
}

TEST_F(EventTest, DestroyedSubscribersAreSkippedAndDropped) {
  Listener& a = MakeListener("a");
  Listener& b = MakeListener("b");
  event.Subscribe<&Listener::OnValue>(&a);
  event.Subscribe<&Listener::OnValue>(&b);
  // The lambda has no object of its own; naming a as owner ties its life to a.
  event.Subscribe([&](int v) { calls.push_back("owned" + std::to_string(v)); }, &a);
  engine::Destroy(a.GetGameObject());
  Frames(1);

  // Both of a's subscriptions are gone from the count before any further raise.
  EXPECT_EQ(event.SubscriberCount(), 1);
  event.Raise(5);
  EXPECT_THAT(calls, ElementsAre("b5"));
}

TEST_F(EventTest, FreeFunctionsTokensAndUnsubscribeAll) {
  g_free = &calls;
  Listener& a = MakeListener("a");
  event.Subscribe<&FreeHandler>();
  const auto token = event.Subscribe([&](int v) { calls.push_back("token" + std::to_string(v)); });
  event.Subscribe<&Listener::OnValue>(&a);
  event.Subscribe([&](int v) { calls.push_back("a-owned" + std::to_string(v)); }, &a);

  event.Raise(1);
  event.Unsubscribe(token);
  // Removes the member handler and the owned lambda together. With the token already gone, the
  // free function is all that the second raise reaches.
  event.UnsubscribeAll(a);
  event.Raise(2);
  event.Unsubscribe<&FreeHandler>();
  event.Raise(3);
  EXPECT_THAT(calls, ElementsAre("free1", "token1", "a1", "a-owned1", "free2"));
  // The list belongs to the fixture and dies with this test, so the global must not keep pointing
  // at it.
  g_free = nullptr;
}

TEST_F(EventTest, ScopedSubscriptionsEndWithTheirScopeEvenOnAnException) {
  {
    // The result has to be held in a variable: a discarded one would end the subscription at once.
    const auto sub = event.SubscribeScoped([&](int v) { calls.push_back("scoped" + std::to_string(v)); });
    event.Raise(1);
  }
  try {
    const auto sub = event.SubscribeScoped([&](int v) { calls.push_back("thrown" + std::to_string(v)); });
    event.Raise(2);
    // Unwinding destroys the subscription before the catch block is entered, so the third raise
    // finds nobody.
    throw std::runtime_error("leave early");
  } catch (const std::runtime_error&) {
  }
  event.Raise(3);
  EXPECT_THAT(calls, ElementsAre("scoped1", "thrown2"));
  EXPECT_EQ(event.SubscriberCount(), 0);
}

TEST_F(EventTest, ScopedSubscriptionMovesResetsAndMayOutliveItsEvent) {
  engine::ScopedSubscription kept;
  {
    auto sub = event.SubscribeScoped([&](int v) { calls.push_back("moved" + std::to_string(v)); });
    kept = std::move(sub);
  }  // the moved-from one ends nothing
  event.Raise(1);
  EXPECT_TRUE(kept.Active());
  kept.Reset();
  EXPECT_FALSE(kept.Active());
  event.Raise(2);

  engine::ScopedSubscription outliving;
  {
    engine::Event<int> shortLived;
    // The event is destroyed first here, so the subscription has to notice that and turn inactive
    // by itself.
    outliving = shortLived.SubscribeScoped([](int) {});
    EXPECT_TRUE(outliving.Active());
  }
  EXPECT_FALSE(outliving.Active());
  outliving.Reset();  // the event is gone: nothing to do, nothing touched
  EXPECT_THAT(calls, ElementsAre("moved1"));
}

// Uses no fixture, because the test needs to end one engine and start another itself.
TEST(StaticEventTest, EngineShutdownClearsStaticEvents) {
  engine::EngineSettings settings;
  settings.logToStderr = false;
  int calls = 0;
  {
    engine::Engine first(settings);
    g_staticEvent.Subscribe([&](int) { ++calls; });
    g_staticEvent.Raise(1);
  }
  engine::Engine second(settings);
  // Had the first engine's shutdown left the subscriber in place, this would bring the count to 2.
  g_staticEvent.Raise(1);
  EXPECT_EQ(calls, 1) << "a subscriber of one run must not leak into the next";
}

TEST_F(EventTest, BoundEventSkipsListenersWhoseTargetIsGone) {
  engine::BoundEvent<bool> changed;
  Listener& a = MakeListener("a");
  std::vector<bool> seen;
  changed.AddListener([&](bool v) { seen.push_back(v); });
  changed.AddListener([&](bool v) { seen.push_back(!v); }, &a);
  changed.Invoke(true);
  engine::Destroy(a.GetGameObject());
  Frames(1);
  changed.Invoke(false);
  // The first call adds true and, from the inverting listener, false. The second adds just false;
  // a fourth entry would mean that the listener bound to the destroyed object had still run.
  EXPECT_THAT(seen, ElementsAre(true, false, false));
}

}  // namespace
