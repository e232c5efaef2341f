// Every shipped level builds into the scene recorded in tests/content/data/shipped_scenes, one
// dump per level made from the level files as they were written out in full, before templates
// placed templates. A change to what a level builds shows here as a changed line.
//
// After a deliberate change to the shipped levels, write the dumps anew with
//   CUPMATCH_WRITE_SCENE_DUMPS=1 build/dev/tests/cupmatch_tests --gtest_filter='ShippedScene*'
// and review the difference.
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "content/content_loader.h"
#include "content/scene_dump.h"
#include "support/shipped_game.h"
#include "support/engine_fixture.h"

namespace {

namespace fs = std::filesystem;

fs::path DumpFolder() { return fs::path(CUPMATCH_SOURCE_DIR) / "tests" / "content" / "data" / "shipped_scenes"; }

std::string FileName(std::string name) {
  for (char& c : name)
    if (c == ' ') c = '_';
  return name + ".txt";
}

class ShippedSceneTest : public EngineFixture, public ::testing::WithParamInterface<std::string> {};

TEST_P(ShippedSceneTest, BuildsTheRecordedTree) {
  static const content::ContentLoadResult loaded = content::LoadContent(ShippedContent());
  ASSERT_TRUE(loaded.Ok()) << (loaded.problems.empty() ? "" : loaded.problems.front());
  const engine::TemplatePtr level = content::FindTemplate(*loaded.content, GetParam());
  ASSERT_NE(level, nullptr);
  const std::string dump = DumpTree(scene().Instantiate(*level));
  EXPECT_EQ(dump.find("unknown "), std::string::npos) << "a component the dump cannot show:\n" << dump;

  const fs::path file = DumpFolder() / FileName(GetParam());
  if (std::getenv("CUPMATCH_WRITE_SCENE_DUMPS") != nullptr) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << dump;
    return;
  }
  std::ifstream in(file, std::ios::binary);
  ASSERT_TRUE(in) << "no recorded tree " << file;
  std::ostringstream recorded;
  recorded << in.rdbuf();
  EXPECT_EQ(dump, recorded.str());
}

INSTANTIATE_TEST_SUITE_P(EveryShippedLevel, ShippedSceneTest, ::testing::ValuesIn(ShippedPlayedLevels()),
                         [](const ::testing::TestParamInfo<std::string>& paramInfo) {
                           const std::string file = FileName(paramInfo.param);
                           return file.substr(0, file.size() - 4);
                         });

}  // namespace
