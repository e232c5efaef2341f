// The quality that follows the device, on a clock the test moves: steps down while frames run
// late, up once they keep time, with room between the two so that it does not flicker.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/render/quality.h"

namespace {

using engine::QualityController;

class QualityFixture {
 public:
  QualityFixture() : controller([this] { return now; }, Options()) {}

  static QualityController::Options Options() {
    QualityController::Options o;
    o.budget = 0.016;
    o.window = 10;
    o.upAfter = 40;
    o.upAfterMost = 160;
    return o;
  }

  // `count` frames of `ms` milliseconds each.
  void Frames(int count, double ms) {
    for (int i = 0; i < count; ++i) {
      controller.FrameStarted();
      now += std::chrono::microseconds(static_cast<long long>(ms * 1000.0));
    }
    // The frame under way is counted when the next begins.
    controller.FrameStarted();
    now += std::chrono::microseconds(1);
  }

  QualityController::Clock::time_point now{};
  QualityController controller;
};

const int kFloor = static_cast<int>(QualityController::Levels().size()) - 1;

TEST(QualityControllerTest, TheLevelsGoDownInCostAndTheFloorStillHasShadows) {
  const auto& levels = QualityController::Levels();
  ASSERT_GE(levels.size(), 2u);
  EXPECT_EQ(levels.front(), (engine::QualityLevel{4, 1.0f}));
  for (std::size_t i = 1; i < levels.size(); ++i) {
    EXPECT_LE(levels[i].multisamples, levels[i - 1].multisamples) << i;
    EXPECT_LE(levels[i].shadowScale, levels[i - 1].shadowScale) << i;
    EXPECT_FALSE(levels[i] == levels[i - 1]) << i;
  }
  EXPECT_GE(levels.back().multisamples, 1);
  EXPECT_GE(levels.back().shadowScale, 0.5f);
}

// Where runs of frames leave the level, from the finest.
TEST(QualityControllerTest, RunsOfFramesMoveTheLevel) {
  struct Run {
    int frames;
    double ms;
  };
  struct Row {
    std::string what;
    std::vector<Run> runs;
    int level;
  };
  const std::vector<Row> rows = {
      {"frames on time keep the finest", {{500, 15.0}}, 0},
      {"frames a little over the budget are not late", {{500, 19.0}}, 0},
      {"half a window of late frames steps down once", {{5, 30.0}}, 1},
      {"late frames all along go down to the floor and stay there", {{400, 60.0}}, kFloor},
      {"a late frame now and then (under half a window) moves nothing", {{4, 40.0}, {6, 10.0}, {4, 40.0}, {6, 10.0}}, 0},
      {"a long stall is not a late frame", {{1, 2000.0}, {5, 15.0}, {1, 2000.0}, {5, 15.0}}, 0},
      {"after a step down, frames on time step up again", {{5, 30.0}, {41, 10.0}}, 0},
      {"but not before they have kept time for long", {{5, 30.0}, {30, 10.0}}, 1},
      {"from the floor back to the finest, one step at a time", {{400, 60.0}, {41 * kFloor, 10.0}}, 0},
  };
  for (const Row& row : rows) {
    QualityFixture f;
    for (const Run& run : row.runs) f.Frames(run.frames, run.ms);
    EXPECT_EQ(f.controller.Level(), row.level) << row.what;
  }
}

// A device just over the line: each step up that turns late at once is tried again only after
// twice as long, up to the longest wait.
TEST(QualityControllerTest, AStepUpThatDoesNotHoldIsTriedAgainOnlyAfterLonger) {
  QualityFixture f;
  f.Frames(5, 30.0);
  ASSERT_EQ(f.controller.Level(), 1);
  f.Frames(41, 10.0);
  ASSERT_EQ(f.controller.Level(), 0) << "the first try after 40 frames";
  f.Frames(5, 30.0);
  ASSERT_EQ(f.controller.Level(), 1) << "late again at once";
  f.Frames(41, 10.0);
  EXPECT_EQ(f.controller.Level(), 1) << "40 frames are no longer enough";
  f.Frames(40, 10.0);
  EXPECT_EQ(f.controller.Level(), 0) << "80 are";
  for (int i = 0; i < 4; ++i) {
    f.Frames(5, 30.0);
    f.Frames(161, 10.0);
  }
  f.Frames(5, 30.0);
  ASSERT_EQ(f.controller.Level(), 1);
  f.Frames(161, 10.0);
  EXPECT_EQ(f.controller.Level(), 0) << "the wait stops growing at its longest";
}

TEST(QualityControllerTest, LateFramesLongAfterAStepUpHeldDoNotLengthenTheNextWait) {
  QualityFixture f;
  f.Frames(5, 30.0);
  f.Frames(41, 10.0);
  ASSERT_EQ(f.controller.Level(), 0);
  f.Frames(100, 10.0);
  f.Frames(5, 30.0);
  ASSERT_EQ(f.controller.Level(), 1);
  f.Frames(41, 10.0);
  EXPECT_EQ(f.controller.Level(), 0);
}

}  // namespace
