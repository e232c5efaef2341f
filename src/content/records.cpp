/*
 * Turns one JSON object into a level record, carrying on after a bad field so that a single pass
 * can report several mistakes. Each failed read clears one shared flag, and the half-filled record
 * is dropped at the end if that flag is down.
 */
#include "content/records.h"

#include "content/json_values.h"

namespace content {

std::shared_ptr<LevelData> ReadRecord(const Json& value, const Reporter& reporter, const std::string& at,
                                      bool tutorial) {
  if (!value.is_object()) {
    reporter.TypeError(at, value, "a level record (an object)");
    return nullptr;
  }
  std::shared_ptr<LevelData> record;
  if (tutorial)
    record = std::make_shared<TutorialLevelData>();
  else
    record = std::make_shared<LevelData>();
  bool ok = ReadRequired(value, "BallCountType", reporter, at, record->BallCountType);
  // Both lists share one loop body; the key decides how entries are read and which vector they
  // join.
  for (const std::string_view key : {"BallColors", "CupIndices"}) {
    const bool colors = key == "BallColors";
    const std::string path = Child(at, key);
    const Json* list = RequiredList(value, key, reporter, at, colors ? "a list of ball colours" : "a list of true and false");
    if (list == nullptr) {
      ok = false;
      continue;
    }
    for (std::size_t i = 0; i < list->size(); ++i) {
      if (colors) {
        BallColor color = BallColor::None;
        // The read stands left of && so that it still runs, and reports, after an earlier failure.
        ok = ReadValue((*list)[i], reporter, Child(path, i), color) && ok;
        record->BallColors.push_back(color);
      } else {
        bool marked = false;
        ok = ReadValue((*list)[i], reporter, Child(path, i), marked) && ok;
        record->CupIndices.push_back(marked);
      }
    }
  }
  if (tutorial) {
    // The cast holds because the same flag chose the type constructed above.
    auto& tutorialRecord = static_cast<TutorialLevelData&>(*record);
    ok = ReadOptional(value, "IsTutorial", reporter, at, tutorialRecord.IsTutorial) && ok;
    ReportUnknownKeys(value, at, {"BallCountType", "BallColors", "CupIndices", "IsTutorial"}, reporter, "a tutorial record");
  } else {
    if (value.contains("step")) {
      int step = 0;
      if (!ReadValue(value.at("step"), reporter, Child(at, "step"), step)) {
        ok = false;
      } else if (step < 1) {
        // A step of 0 fails here, while 1 is stored.
        reporter.Error(Child(at, "step"), std::to_string(step) + " is below 1; steps count from 1");
        ok = false;
      } else {
        record->Step = step;
      }
    }
    ok = ReadOptional(value, "hard", reporter, at, record->Hard) && ok;
    ReportUnknownKeys(value, at, {"BallCountType", "BallColors", "CupIndices", "step", "hard"}, reporter, "a level record");
  }
  // Unknown keys leave the flag alone, so they don't by themselves reject a record.
  return ok ? record : nullptr;
}

}  // namespace content
