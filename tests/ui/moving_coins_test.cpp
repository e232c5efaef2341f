/*
 * Checks the coin burst: coins spread out from the element's position for 0.6 s, then fly to the
 * target for 1.25 s. Play takes a first and a last callback, and the same arrivals also raise
 * static events for the first coin, those in between and the last one. The fixture writes
 * callbacks and events into one list of notes stamped with the frames since Play, so one
 * comparison covers both order and timing. Without delays everything lands on frame 111.
 */
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "ui/moving_coins_element.h"
#include "ui_test_support.h"

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

namespace {

// The depth of 50 is deliberate: it differs from the plane at z = 0 where the burst points are
// expected.
constexpr glm::vec3 kCentre{300.0f, 400.0f, 50.0f};
constexpr glm::vec3 kTarget{900.0f, 1800.0f, 0.0f};

class MovingCoinsTest : public UiFixture {
 protected:
  // A burst element at kCentre whose coins fly to kTarget; `wire` sets further fields.
  template <class Wire>
  MovingCoinsElement& MakeCoins(int count, Wire&& wire) {
    engine::GameObject& object = Make("Coins");
    object.GetTransform().SetPosition(kCentre);
    target = &Make("Target").GetTransform();
    target->SetPosition(kTarget);
    coinList.clear();
    for (int i = 0; i < count; ++i) coinList.push_back(&Make("Coin", &object.GetTransform()).GetTransform());
    // The element gets references while the fixture keeps plain pointers, so tests can still look
    // at the coins after replacing the element's list.
    std::vector<engine::Ref<engine::Transform>> refs(coinList.begin(), coinList.end());
    element = &AddAuthored<MovingCoinsElement>(object, [&](MovingCoinsElement& m) {
      engine::SetField(m, "_coinList", refs);
      engine::SetField(m, "Target", engine::Ref<engine::Transform>(target));
      wire(m);
    });
    MovingCoinsElement::FirstCoinReachedTarget.Subscribe([this] { Note("first event"); });
    MovingCoinsElement::CoinReachedTarget.Subscribe([this] { Note("coin event"); });
    MovingCoinsElement::LastCoinReachedTarget.Subscribe([this] { Note("last event"); });
    return *element;
  }
  MovingCoinsElement& MakeCoins(int count) {
    return MakeCoins(count, [](MovingCoinsElement&) {});
  }

  // Frames count from the latest Play, so a second run is stamped from 0 again.
  void Note(const std::string& what) { notes.push_back(what + " @" + std::to_string(Frame() - start)); }
  void Play() {
    // Set before the call because Play can run the callbacks immediately, as it does without a
    // target; they would otherwise be stamped against the previous start.
    start = Frame();
    element->Play([this] { Note("first callback"); }, [this] { Note("last callback"); });
  }
  // The frame (counted from the Play) on which each coin first stood at the target.
  std::vector<std::uint64_t> ArrivalFrames(int frames) {
    // Zero means not arrived yet. The results count from Play and not from this call, so frames
    // run in between are included.
    std::vector<std::uint64_t> arrival(coinList.size(), 0);
    for (int f = 0; f < frames; ++f) {
      Frames(1);
      for (std::size_t i = 0; i < coinList.size(); ++i)
        if (arrival[i] == 0 && glm::length(coinList[i]->Position() - kTarget) < 1e-3f) arrival[i] = Frame() - start;
    }
    return arrival;
  }

  MovingCoinsElement* element = nullptr;
  engine::Transform* target = nullptr;
  std::vector<engine::Transform*> coinList;
  std::vector<std::string> notes;
  std::uint64_t start = 0;
};

TEST_F(MovingCoinsTest, WithoutDelaysEveryCoinArrivesTogetherAtOnePointEightFiveSeconds) {
  MakeCoins(5);
  Play();
  EXPECT_TRUE(element->IsPlaying());
  const auto arrivals = ArrivalFrames(120);
  EXPECT_THAT(arrivals, ElementsAre(111, 111, 111, 111, 111));
  // For each arrival the callback comes before the event. Five coins give one first, three in
  // between and one last.
  EXPECT_THAT(notes, ElementsAre("first callback @111", "first event @111", "coin event @111", "coin event @111",
                                 "coin event @111", "last callback @111", "last event @111"));
  EXPECT_FALSE(element->IsPlaying());
}

TEST_F(MovingCoinsTest, WithDelaysTheBurstsAndFlightsStartOneAfterAnother) {
  // Four coins: each start is 0.05 s (3 frames) after the one before.
  MakeCoins(4, [](MovingCoinsElement& m) {
    engine::SetField(m, "_useExpandDelay", true);
    engine::SetField(m, "_useShrinkDelay", true);
  });
  Play();
  // Coin 3 starts its burst at 3 * 0.05 = 0.15 s, which is frame 9, so frame 8 is the last one on
  // which it still waits.
  Frames(8);
  EXPECT_EQ(coinList[3]->LocalPosition(), glm::vec3(0.0f)) << "waits at its reset place until its delay is over";
  EXPECT_NE(coinList[0]->LocalPosition(), glm::vec3(0.0f));
  // Flights start at 0.6 + 0.15 = 0.75 s; coin i lands at 0.75 + 0.05 i + 1.25 s.
  const auto arrivals = ArrivalFrames(140);
  // Coin 0 lands at 0.75 + 1.25 = 2.0 s, frame 120, and each further coin 3 frames later.
  EXPECT_THAT(arrivals, ElementsAre(120, 123, 126, 129));
  EXPECT_THAT(notes, ElementsAre("first callback @120", "first event @120", "coin event @123", "coin event @126",
                                 "last callback @129", "last event @129"));
}

TEST_F(MovingCoinsTest, BurstPointsLieInTheAnnulusOnTheScreenPlane) {
  world->SetScreenSize(2000.0f, 3000.0f);
  MakeCoins(12);
  Play();
  Frames(36);  // the bursts are over; the flights have not moved yet
  // The outer radius is 0.2 * 2000 = 400 and the inner one half of that, 200. The small tolerances
  // below allow for float rounding.
  const float outer = 0.2f * 2000.0f;
  std::vector<float> angles;
  for (engine::Transform* coin : coinList) {
    const glm::vec3 p = coin->Position();
    EXPECT_EQ(p.z, 0.0f) << "whatever the element's depth";
    const float distance = glm::length(glm::vec2(p.x - kCentre.x, p.y - kCentre.y));
    EXPECT_GE(distance, 0.5f * outer - 1e-2f);
    EXPECT_LE(distance, outer + 1e-2f);
    angles.push_back(std::atan2(p.y - kCentre.y, p.x - kCentre.x));
  }
  std::sort(angles.begin(), angles.end());
  EXPECT_NE(angles.front(), angles.back()) << "each coin draws its own point";
}

TEST_F(MovingCoinsTest, PlayDuringARunIsDroppedAndALaterPlayStartsFromTheResetPlaces) {
  MakeCoins(3);
  Play();
  Frames(50);
  int dropped = 0;
  // Both callbacks of the refused call are discarded: they run neither now nor when the current
  // run ends at frame 111.
  element->Play([&] { ++dropped; }, [&] { ++dropped; });
  Frames(100);
  EXPECT_EQ(dropped, 0);
  EXPECT_EQ(std::count(notes.begin(), notes.end(), "last callback @111"), 1);

  Play();
  // Checked before a frame has passed: Play itself puts the coins back, so the second run does not
  // start from the target.
  for (engine::Transform* coin : coinList) EXPECT_EQ(coin->LocalPosition(), glm::vec3(0.0f));
  Frames(111);
  EXPECT_EQ(notes.back(), "last event @111");
}

TEST_F(MovingCoinsTest, LastArrivalSubscriberCanStartTheNextRunAtOnce) {
  MakeCoins(2);
  int runs = 0;
  // The element must already count as finished when it raises this event, otherwise the Play
  // inside would be dropped as one made during a run. The third arrival starts nothing, which ends
  // the chain.
  MovingCoinsElement::LastCoinReachedTarget.Subscribe([&] {
    if (++runs < 3) Play();
  });
  Play();
  Frames(111 * 3);
  EXPECT_EQ(runs, 3);
  EXPECT_EQ(std::count(notes.begin(), notes.end(), "first callback @111"), 3);
  EXPECT_EQ(std::count(notes.begin(), notes.end(), "coin event @111"), 0) << "two coins: none in between";
}

TEST_F(MovingCoinsTest, DestinationIsWhereTheTargetStoodWhenTheFlightsBegan) {
  MakeCoins(3);
  Play();
  Frames(10);
  const glm::vec3 moved{100.0f, 200.0f, 0.0f};
  target->SetPosition(moved);  // during the burst: the flights head here
  // Frame 40 is past the start of the flights at frame 36, so the next move comes too late to
  // redirect the coins.
  Frames(30);
  target->SetPosition({-500.0f, -500.0f, 0.0f});  // during the flights: ignored
  Frames(80);
  for (engine::Transform* coin : coinList) EXPECT_LT(glm::length(coin->Position() - moved), 1e-3f);
}

TEST_F(MovingCoinsTest, EmptyCoinEntriesAreSkippedAndAGoneCoinStillEndsTheRun) {
  MakeCoins(4);
  // Entry 1 is empty, so coins 0, 2 and 3 take part: one first, one in between, one last.
  std::vector<engine::Ref<engine::Transform>> refs{coinList[0], nullptr, coinList[2], coinList[3]};
  engine::SetField(*element, "_coinList", refs);
  Play();
  Frames(50);
  engine::Destroy(coinList[3]->GetGameObject());  // the last coin goes mid-flight
  // Completes the 111 frames. The destroyed coin's arrival is still counted; if it were not, the
  // last callback would never come and the element would stay busy.
  Frames(61);
  EXPECT_THAT(notes, ElementsAre("first callback @111", "first event @111", "coin event @111", "last callback @111",
                                 "last event @111"));
  EXPECT_FALSE(element->IsPlaying());
  EXPECT_THAT(Errors(),
              ElementsAre("MovingCoinsElement: the authored field _coinList[1] is not set; that widget is skipped."));
}

TEST_F(MovingCoinsTest, LoneCoinIsBothTheFirstAndTheLast) {
  MakeCoins(1);
  Play();
  Frames(111);
  // A single arrival fills both roles, first before last, and raises no event for a coin in
  // between.
  EXPECT_THAT(notes, ElementsAre("first callback @111", "first event @111", "last callback @111", "last event @111"));
  EXPECT_FALSE(element->IsPlaying());
}

TEST_F(MovingCoinsTest, MissingTargetIsReportedAndTheCallbacksStillRun) {
  MakeCoins(3);
  element->Target.Reset();
  Play();
  // Both callbacks run inside Play, so whoever waits for them can go on. The arrival events are
  // not raised, since no coin arrived.
  EXPECT_THAT(notes, ElementsAre("first callback @0", "last callback @0"));
  EXPECT_FALSE(element->IsPlaying());
  EXPECT_THAT(Errors(), ElementsAre("MovingCoinsElement: the authored field Target is not set; that widget is skipped."));
}

TEST_F(MovingCoinsTest, InitializeSetsTheTarget) {
  MakeCoins(2);
  engine::Transform& other = Make("Other").GetTransform();
  other.SetPosition({10.0f, 20.0f, 0.0f});
  // Replaces the target that was wired when the element was made; the coins have to land at the
  // new place, not at kTarget.
  element->Initialize(&other);
  Play();
  Frames(111);
  EXPECT_LT(glm::length(coinList[1]->Position() - glm::vec3(10.0f, 20.0f, 0.0f)), 1e-3f);
}

}  // namespace
