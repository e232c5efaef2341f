#pragma once
// The base of the level tests: the catalogues installed in a fresh engine, and a recorder of
// the level results.
#include <functional>
#include <memory>
#include <vector>

#include <gmock/gmock.h>

#include "platform/core/authoring.h"
#include "platform/core/object_pool.h"
#include "support/engine_fixture.h"
#include "support/level_fixture.h"

class LevelTest : public EngineFixture {
 protected:
  explicit LevelTest(bool registerBalls = false) { content = InstallLevelContent(registerBalls); }

  // Spawns a level of `shape` and initialises it with `record`.
  LevelParts Play(LevelDataPtr record, LevelShape shape = {}) {
    LevelBehaviour& level = SpawnLevel(MakeLevelTemplate(std::move(shape)));
    level.Initialize(std::move(record));
    return PartsOf(level);
  }

  // Records every LevelCompleted from now on, with the game time it came at.
  struct Report {
    bool isSuccess;
    double at;
  };
  void RecordResults() {
    LevelBehaviour::LevelCompleted.Subscribe([this](bool isSuccess) { results.push_back({isSuccess, Now()}); });
  }

  static std::vector<BallBehaviour*> Balls(const std::vector<engine::Ref<BallBehaviour>>& refs) {
    std::vector<BallBehaviour*> out;
    for (const auto& ref : refs) out.push_back(ref.Get());
    return out;
  }

  engine::ObjectPool& pool() { return engine::ObjectPool::Instance(); }

  LevelContent content;
  std::vector<Report> results;
};

// Five true cup indices and a five-ball board: the most common test record.
inline std::vector<bool> AllCups() { return {true, true, true, true, true}; }
