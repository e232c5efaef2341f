#pragma once
// Level records: { "BallCountType": "Triple", "BallColors": [...], "CupIndices": [...] }.
#include <memory>
#include <string>

#include "content/diagnostics.h"
#include "level/level_data.h"

namespace content {

// A LevelData, or a TutorialLevelData when `tutorial` is set; null after reporting.
std::shared_ptr<LevelData> ReadRecord(const Json& value, const Reporter& reporter, const std::string& at, bool tutorial);

}  // namespace content
