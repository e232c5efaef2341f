// A level record's optional difficulty step and hard mark: read when they are sound, reported
// like every other field when they are not, and today's grouping when they are absent.
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "content/content_loader.h"
#include "content/content_test_support.h"
#include "content/loaded_content.h"

using ::testing::ElementsAreArray;

namespace {

// What is written into the first level record, and what the loader should report or read back from
// it.
struct StepCase {
  const char* name;
  ContentJson step;  // null: not written
  ContentJson hard;
  std::vector<std::string> problems;
  // Empty when no step is read, which keeps an absent step distinct from step 1.
  std::optional<int> readStep;
  bool readHard = false;
};

// StepOne and StepZero sit on either side of the lower limit: 1 is read, 0 is reported. Rows with
// problems keep the default read values, which the test does not reach.
std::vector<StepCase> StepCases() {
  return {
      {"Absent", nullptr, nullptr, {}, std::nullopt, false},
      {"Sound", 2, true, {}, 2, true},
      {"StepOne", 1, false, {}, 1, false},
      {"StepAsText", "2", nullptr, {"levels.json: /LevelDatas/0/step: expected a whole number, got the string \"2\""}, std::nullopt, false},
      {"StepAsFraction", 1.5, nullptr, {"levels.json: /LevelDatas/0/step: expected a whole number, got a number"}, std::nullopt, false},
      {"StepZero", 0, nullptr, {"levels.json: /LevelDatas/0/step: 0 is below 1; steps count from 1"}, std::nullopt, false},
      {"StepNegative", -3, nullptr, {"levels.json: /LevelDatas/0/step: -3 is below 1; steps count from 1"}, std::nullopt, false},
      {"HardAsNumber", nullptr, 1, {"levels.json: /LevelDatas/0/hard: expected true or false, got an integer"}, std::nullopt, false},
  };
}

class LevelStepTest : public ::testing::TestWithParam<StepCase> {};

TEST_P(LevelStepTest, IsReadOrReported) {
  const StepCase& c = GetParam();
  ContentFolder folder;
  folder.Edit("levels.json", [&](ContentJson& l) {
    // A null in the row leaves the key unwritten rather than writing a JSON null, which would be a
    // different input.
    if (!c.step.is_null()) l["LevelDatas"][0]["step"] = c.step;
    if (!c.hard.is_null()) l["LevelDatas"][0]["hard"] = c.hard;
  });
  const content::ContentLoadResult result = content::LoadContent(folder.Path());
  // Compares the whole list in order; for a row without problems it demands an empty list.
  EXPECT_THAT(result.problems, ElementsAreArray(c.problems));
  // The remaining checks need loaded content and apply to the sound rows only.
  if (!c.problems.empty()) return;
  // This and the next assertion end the test before front() is called on missing content or an
  // empty list.
  ASSERT_TRUE(result.Ok());
  ASSERT_FALSE(result.content->levelDatas.empty());
  const LevelData& record = *result.content->levelDatas.front();
  // Compares optionals, so an absent step must stay empty and not turn into a number.
  EXPECT_EQ(record.Step, c.readStep);
  EXPECT_EQ(record.Hard, c.readHard);
}

INSTANTIATE_TEST_SUITE_P(Records, LevelStepTest, ::testing::ValuesIn(StepCases()),
                         [](const ::testing::TestParamInfo<StepCase>& paramInfo) { return paramInfo.param.name; });

}  // namespace
