// Content the parser refuses for more than its syntax is one line, never an abort; and one bad
// entry reports its own problem only, not the problems of entries it would shift.
#include <filesystem>
#include <fstream>

#include <gmock/gmock.h>

#include "content/content_loader.h"
#include "content/content_test_support.h"
#include "support/shipped_game.h"

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace {

namespace fs = std::filesystem;
using Pointer = ContentJson::json_pointer;

// Writes `file` with the literal text `number` at `pointer`, and returns the line it is on.
std::size_t WriteNumber(const ContentFolder& folder, const std::string& file, const std::string& pointer,
                        const std::string& number) {
  // A number such as 1e400 does not fit in a JSON value's double, so a marker string holds its
  // place and is swapped for the literal in the text.
  ContentJson document = folder.Read(file);
  document[Pointer(pointer)] = "@number@";
  // Indented output spreads the values over lines, which gives the reported line number something
  // to tell apart.
  std::string text = document.dump(2);
  const std::size_t at = text.find("\"@number@\"");
  // Ten characters are the eight of the marker and its two quotes, so the literal ends up
  // unquoted, as a number.
  text.replace(at, 10, number);
  folder.WriteText(file, text);
  return 1 + static_cast<std::size_t>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
}

// Covers each listed file with both signs and with 1e309, just past the largest double of about
// 1.8e308. Some places normally hold a list or a name, but parsing fails before the type of the
// field matters.
TEST(ContentNumbersTest, TooLargeForADoubleIsOneLineInAnyFile) {
  const std::pair<const char*, const char*> places[] = {
      {"game.json", "/_winReward"},
      {"materials.json", "/materials/0/color/0"},
      {"balls.json", "/balls/0/radius"},
      {"boards.json", "/boards/Single/slots/0/1"},
      {"levels.json", "/LevelDatas/0/BallColors/0"},
      {"ui.json", "/objects/0/position"},
      {"scene.json", "/objects/0/position"},
      {"templates/tutorial.json", "/children/0/position/0"},
  };
  for (const char* number : {"1e400", "1e309", "-1e309"})
    for (const auto& [file, pointer] : places) {
      // A fresh copy for each pair keeps an earlier broken number out of the next result.
      ContentFolder folder;
      const std::size_t line = WriteNumber(folder, file, pointer, number);
      EXPECT_THAT(content::LoadContent(folder.Path()).problems,
                  ElementsAre(std::string(file) + ": / (line " + std::to_string(line) + "): invalid JSON: " + number +
                              " is too large for a number"))
          << file << " " << number;
    }
}

// 1e308 still fits a double, so parsing succeeds and the field's own check refuses it. That is why
// the message has a pointer and no line number.
TEST(ContentNumbersTest, LargeButFiniteNumbersAreReadAsValues) {
  ContentFolder folder;
  WriteNumber(folder, "balls.json", "/balls/0/radius", "1e308");
  EXPECT_THAT(content::LoadContent(folder.Path()).problems, ElementsAre("balls.json: /balls/0/radius: 1e+308 is too large"));
}

TEST(ContentNestingTest, ValuesNestedTooDeepAreOneLine) {
  // Deep enough to exhaust the stack of whatever walks it recursively.
  ContentFolder folder;
  // Far past the limit of 512 named in the message, so the parser has to stop early and not walk
  // to the bottom.
  const std::size_t depth = 200000;
  std::string text = folder.Read("templates/tutorial.json").dump();
  // Inserted as text before the root's closing brace, so the test never has to build or dump such
  // a value. The brackets balance, so depth is the one fault.
  text.insert(text.rfind('}'), ", \"deep\": " + std::string(depth, '[') + std::string(depth, ']'));
  folder.WriteText("templates/tutorial.json", text);
  EXPECT_THAT(content::LoadContent(folder.Path()).problems,
              ElementsAre("templates/tutorial.json: / (line 1): invalid JSON: lists and objects are nested more than "
                          "512 deep"));
}

// ---- one bad entry of levels.json, in the shipped content ----

struct BadEntry {
  // The edit receives the folder and not a document, since some cases replace files or make links.
  std::string name;
  std::function<void(const ContentFolder&)> edit;
  std::vector<std::string> expected;
};

std::vector<BadEntry> BadEntries() {
  // Copies its arguments into the returned function, which runs long after this call has ended.
  auto set = [](std::string file, std::string pointer, ContentJson value) {
    return [=](const ContentFolder& f) { f.Edit(file, [&](ContentJson& d) { d[Pointer(pointer)] = value; }); };
  };
  // The last case breaks two records at once. Record 1 has a bad type; record 0 marks two cups for
  // a level with one cup and has one colour, which breaks two rules. If the unreadable record were
  // dropped from the list, later records would move up and meet the wrong levels.
  return {
      {"BallCountType", set("levels.json", "/LevelDatas/0/BallCountType", "Double"),
       {"levels.json: /LevelDatas/0/BallCountType: \"Double\" is not a BallCountType; expected one of Single, Triple, "
        "Quadruple, Quintuple"}},
      {"MissingTemplateName", set("levels.json", "/Levels/3", "Level99"),
       {"levels.json: /Levels/3: no template named \"Level99\""}},
      {"DuplicateTemplateName", set("templates/level_02.json", "/name", "Level01"),
       {"templates/level_02.json: /name: template name \"Level01\" is already used in templates/level_01.json"}},
      {"TemplateIsAFolder",
       [](const ContentFolder& f) {
         // The name still exists afterwards but is a folder, so the message differs from that for
         // a missing file.
         fs::remove(f.Path() / "templates" / "level_03.json");
         fs::create_directory(f.Path() / "templates" / "level_03.json");
       },
       {"game.json: /templates/3: \"templates/level_03.json\" is a folder, not a file"}},
      {"TemplateLinksOutOfTheFolder",
       [](const ContentFolder& f) {
         const fs::path inside = f.Path() / "templates" / "level_03.json";
         // Placed beside the content folder and named after it, so that copies used by other tests
         // do not collide.
         const fs::path outside = f.Path().parent_path() / (f.Path().filename().string() + "-level_03.json");
         // The file is moved before it is linked, so the link has a real target and the complaint
         // is about where it leads.
         fs::rename(inside, outside);
         fs::create_symlink(outside, inside);
       },
       {"game.json: /templates/3: \"templates/level_03.json\" leads outside the content folder"}},
      {"PartThatCannotBeRead", [](const ContentFolder& f) { f.WriteText("templates/parts/character.json", "{\"name\": 1e400}"); },
       {"templates/parts/character.json: / (line 1): invalid JSON: 1e400 is too large for a number"}},
      {"RecordThatBreaksARuleOfItsLevel",
       // Level01 has one cup; a record beside the broken one is still paired with its own level.
       [](const ContentFolder& f) {
         f.Edit("levels.json", [](ContentJson& l) {
           l["LevelDatas"][0]["CupIndices"] = {true, true};
           l["LevelDatas"][1]["BallCountType"] = "Double";
         });
       },
       {"levels.json: /LevelDatas/1/BallCountType: \"Double\" is not a BallCountType; expected one of Single, Triple, "
        "Quadruple, Quintuple",
        "levels.json: /LevelDatas/0/CupIndices/1: CupIndices[1] is true but the level has 1 cups (played with "
        "\"Level01\")",
        "levels.json: /LevelDatas/0/CupIndices: 2 cups are marked but BallColors has only 1 colours (played with "
        "\"Level01\")"}},
  };
}

class ShippedLevelsEntryTest : public ::testing::TestWithParam<BadEntry> {};

// Runs on a copy of the shipped game, where many entries refer to each other and a shifted one
// would show up as extra problems.
TEST_P(ShippedLevelsEntryTest, ReportsOnlyItsOwnProblem) {
  ContentFolder folder(ShippedContent());
  GetParam().edit(folder);
  const content::ContentLoadResult result = content::LoadContent(folder.Path());
  std::error_code ignored;
  // One case leaves a file outside the folder, so it is removed here by hand, after loading has
  // finished with it. The error is ignored because in the other cases there is nothing to remove.
  fs::remove(folder.Path().parent_path() / (folder.Path().filename().string() + "-level_03.json"), ignored);
  // Compares the whole list in order, so both an extra problem and a changed order fail.
  EXPECT_THAT(result.problems, ElementsAreArray(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(OneBadEntry, ShippedLevelsEntryTest, ::testing::ValuesIn(BadEntries()),
                         [](const ::testing::TestParamInfo<BadEntry>& paramInfo) { return paramInfo.param.name; });

// A record whose colour has no ball is reported for that alone; checking it against its levels
// would add problems that depend on the same broken entry.
TEST(ContentProblemsTest, ARecordWithAColourWithoutABallIsNotAlsoPairedWithItsLevels) {
  ContentFolder folder;
  folder.Edit("balls.json", [](ContentJson& b) { b["balls"].erase(4); });  // Red
  // The pools are in the same order as the balls, so this removes Red's pool. Left in place, it
  // would name a template that no longer exists and add a problem.
  folder.Edit("game.json", [](ContentJson& g) { g["pools"].erase(4); });
  // Record 0 also marks a cup its colours cannot fill; that waits until its colour is there.
  folder.Edit("levels.json", [](ContentJson& l) { l["LevelDatas"][0]["CupIndices"] = {true, true, false}; });
  EXPECT_THAT(content::LoadContent(folder.Path()).problems,
              ElementsAre("levels.json: /LevelDatas/0/BallColors/0: Red has no ball template in balls.json",
                          "levels.json: /TutorialLevelDatas/0: the tutorial launches Red balls, and Red has no ball "
                          "template in balls.json"));
}

}  // namespace
