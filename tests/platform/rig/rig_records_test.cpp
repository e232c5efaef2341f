// Per-component records kept between steps: made once, found again, dropped when a pass no
// longer touches them, and never matched by a component that took a destroyed one's place.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/core/game_object.h"
#include "platform/rig/rig_records.h"
#include "support/engine_fixture.h"

namespace {

class Marker final : public engine::Component {};

using Records = engine::RigRecords<Marker, std::string>;

class RigRecordsTest : public EngineFixture {
 protected:
  Marker& NewMarker() { return *Make("marked").AddComponent<Marker>(); }

  static std::vector<std::string> Contents(const Records& records) {
    std::vector<std::string> out;
    for (const auto& record : records) out.push_back(record.data);
    return out;
  }
};

TEST_F(RigRecordsTest, TouchMakesARecordOnceAndKeepsFirstSeenOrder) {
  Records records;
  Marker& a = NewMarker();
  Marker& b = NewMarker();
  records.BeginPass();
  records.Touch(b).data = "b";
  records.Touch(a).data = "a";
  records.Sweep();
  records.BeginPass();
  // Seen in the other order now, kept where they were first seen.
  EXPECT_EQ(records.Touch(a).data, "a");
  EXPECT_EQ(records.Touch(b).data, "b");
  records.Sweep();
  EXPECT_EQ(Contents(records), (std::vector<std::string>{"b", "a"}));
  ASSERT_NE(records.Find(a), nullptr);
  EXPECT_EQ(records.Find(a)->component.Get(), &a);
}

TEST_F(RigRecordsTest, SweepDropsWhatThePassDidNotTouchReleasingItFirst) {
  Records records;
  Marker& a = NewMarker();
  Marker& b = NewMarker();
  Marker& c = NewMarker();
  records.BeginPass();
  records.Touch(a).data = "a";
  records.Touch(b).data = "b";
  records.Touch(c).data = "c";
  records.Sweep();
  records.BeginPass();
  records.Touch(c);
  records.Touch(a);
  std::vector<std::string> released;
  records.Sweep([&](Records::Record& gone) { released.push_back(gone.data); });
  EXPECT_EQ(released, (std::vector<std::string>{"b"}));
  EXPECT_EQ(Contents(records), (std::vector<std::string>{"a", "c"}));
  EXPECT_EQ(records.Find(b), nullptr);
}

TEST_F(RigRecordsTest, ADestroyedComponentsRecordReadsAsAbsentAndIsNotTakenOver) {
  Records records;
  engine::GameObject& object = Make("marked");
  Marker& old = *object.AddComponent<Marker>();
  records.BeginPass();
  records.Touch(old).data = "old";
  engine::Destroy(object);
  Frames(1);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records.begin()->component.Get(), nullptr);

  // A new component, wherever it lives in memory, starts a record of its own.
  Marker& fresh = NewMarker();
  records.BeginPass();
  EXPECT_EQ(records.Touch(fresh).data, "");
  records.Sweep();
  EXPECT_EQ(Contents(records), (std::vector<std::string>{""}));
}

}  // namespace
