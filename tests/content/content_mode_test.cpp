// The check is made for the mode the content will be played in: content that passes it
// installs with the same options, and content the run would refuse does not pass it.
#include <stdio.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>

#include <gmock/gmock.h>

#include "content/content_loader.h"
#include "content/content_test_support.h"
#include "support/engine_fixture.h"

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace {

namespace fs = std::filesystem;

// Full text of the expected problem, shared by the loader cases and by the test that runs the
// program.
const std::string kNoMinigames = "levels.json: /Minigames: is empty: the minigame mode needs at least one template there";

// One combination of game.json's controller, the install option and the two level lists, with the
// outcome expected of it.
struct Mode {
  std::string name;
  const char* sceneController;  // game.json
  bool forced;                  // InstallOptions::minigame, as --minigame sets it
  ContentJson levels;           // levels.json "Levels"
  ContentJson minigames;        // levels.json "Minigames"
  std::string problem;          // none when it plays
};

// Each refused row empties the list its own mode needs and fills the other one, so a check that
// looked at the wrong list would pass it and fail the test. The two forced rows leave "standalone"
// in game.json, which shows that the option overrides the file.
std::vector<Mode> Modes() {
  const ContentJson levels = {"Level01", "Level02"};
  const ContentJson none = ContentJson::array();
  const std::string noLevels = "levels.json: /Levels: is empty: the standalone mode needs at least one template there";
  return {
      {"Standalone", "standalone", false, levels, none, ""},
      {"StandaloneWithoutLevels", "standalone", false, none, levels, noLevels},
      {"MinigameFromGameJson", "minigame", false, none, levels, ""},
      {"MinigameFromGameJsonWithoutMinigames", "minigame", false, levels, none, kNoMinigames},
      {"MinigameForced", "standalone", true, none, levels, ""},
      {"MinigameForcedWithoutMinigames", "standalone", true, levels, none, kNoMinigames},
  };
}

class ContentModeTest : public EngineFixture, public ::testing::WithParamInterface<Mode> {};

TEST_P(ContentModeTest, TheCheckPassesExactlyWhatInstalls) {
  const Mode& mode = GetParam();
  ContentFolder folder;
  folder.Edit("game.json", [&](ContentJson& g) { g["sceneController"] = mode.sceneController; });
  folder.Edit("levels.json", [&](ContentJson& l) {
    l["Levels"] = mode.levels;
    l["Minigames"] = mode.minigames;
  });
  // The same options go to the check and to the install; with different ones the two could
  // disagree about which list is needed.
  content::InstallOptions options;
  options.minigame = mode.forced;
  const content::ContentLoadResult loaded = content::LoadContent(folder.Path(), options);
  if (mode.problem.empty())
    EXPECT_THAT(loaded.problems, IsEmpty());
  else
    EXPECT_THAT(loaded.problems, ElementsAre(mode.problem));
  // Installing is tried even after a failed load, because a refused row must also yield a false
  // result here.
  EXPECT_EQ(static_cast<bool>(content::InstallContent(loaded, scene(), options)), mode.problem.empty());
}

INSTANTIATE_TEST_SUITE_P(EachMode, ContentModeTest, ::testing::ValuesIn(Modes()),
                         [](const ::testing::TestParamInfo<Mode>& paramInfo) { return paramInfo.param.name; });

// The program itself, beside this test program in the build tree.
fs::path Program() {
  // /proc/self/exe is Linux's link to the running binary. Two parent steps lead from
  // <build>/<dir>/<test> to <build>, then down to app/cupmatch. If the link can't be read the path
  // is empty, and the test below skips itself.
  std::error_code error;
  const fs::path self = fs::read_symlink("/proc/self/exe", error);
  return error ? fs::path() : self.parent_path().parent_path() / "app" / "cupmatch";
}

// A status of -1 stands for a pipe that did not open or a program that did not exit normally, for
// example one ended by a signal.
struct Ran {
  int status = -1;
  std::string output;
};

Ran RunProgram(const std::string& arguments) {
  Ran ran;
  // popen hands the line to a shell, so the path is quoted; 2>&1 puts error output into the same
  // text.
  FILE* pipe = popen(("'" + Program().string() + "' " + arguments + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return ran;
  char buffer[4096];
  // Reads until the pipe ends, before pclose waits for the program; a chunk may hold fewer than
  // 4096 bytes, so n sets the length appended.
  for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) ran.output.append(buffer, n);
  const int status = pclose(pipe);
  ran.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return ran;
}

TEST(ContentModeProgramTest, CheckingForTheMinigameModeFindsWhatItsRunRefuses) {
  if (!fs::exists(Program())) GTEST_SKIP() << "no program at " << Program();
  ContentFolder folder;  // the sample: standalone
  // The sample plays standalone, so an empty minigame list must not trouble the plain check, which
  // returns 0.
  folder.Edit("levels.json", [](ContentJson& l) { l["Minigames"] = ContentJson::array(); });
  const std::string content = "'" + folder.Path().string() + "'";
  EXPECT_EQ(RunProgram("--check-content " + content).status, 0);

  const Ran check = RunProgram("--check-content " + content + " --minigame");
  EXPECT_EQ(check.status, 2);
  // The newline in the expected text pins the end of the message: nothing may follow it on its
  // line.
  EXPECT_THAT(check.output, HasSubstr(kNoMinigames + "\n"));
  // The save and event paths lie inside the test's own folder.
  const Ran run = RunProgram("--headless --autoplay --minigame --levels 1 --content " + content + " --save-dir '" +
                      (folder.Path() / "save").string() + "' --analytics '" + (folder.Path() / "events.jsonl").string() + "'");
  EXPECT_EQ(run.status, 2);
  EXPECT_THAT(run.output, HasSubstr(kNoMinigames + "\n"));
}

}  // namespace
