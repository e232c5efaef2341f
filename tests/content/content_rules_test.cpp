// Each rule of the content format, broken once in a copy of the sample content, is reported with
// its own message at the place of the fault; several faults are all reported in one run.
#include <algorithm>
#include <fstream>

#include <gmock/gmock.h>

#include "content/content_loader.h"
#include "content/content_test_support.h"
#include "level/level_data.h"

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using ::testing::StartsWith;

namespace {

using Pointer = ContentJson::json_pointer;

// A change to one file, kept as a function so that setting and erasing can stand in the same list.
struct Edit {
  std::string file;
  std::function<void(ContentJson&)> change;
};

// The pointer and value are copied into the function, because it runs only when the test applies
// its edits. An existing value is replaced as a whole; a missing key is created.
Edit Set(std::string file, const std::string& pointer, ContentJson value) {
  return {std::move(file), [pointer, value](ContentJson& doc) { doc[Pointer(pointer)] = value; }};
}

// JSON can only remove an element through its parent, so the pointer is split: "/balls/3" becomes
// the parent "/balls" and the last part "3".
Edit Erase(std::string file, const std::string& pointer) {
  return {std::move(file), [pointer](ContentJson& doc) {
            const Pointer at(pointer);
            ContentJson& parent = doc[at.parent_pointer()];
            // Arrays erase by index and objects by key. Erasing from an array moves later elements
            // down, so a second edit to the same array must count from the new positions.
            if (parent.is_array())
              parent.erase(static_cast<std::size_t>(std::stoul(at.back())));
            else
              parent.erase(at.back());
          }};
}

// One broken rule with its complete report. Several edits are listed where a single one would also
// break another rule.
struct BrokenRule {
  std::string name;
  std::vector<Edit> edits;
  // In the order the loader reports them, which need not follow the order of the edits.
  std::vector<std::string> expected;
};

// Paths into the sample: the tutorial's root LevelBehaviour is /components/0, its cup row
// /children/0, cup 0 /children/0/children/0, the character /children/2, the left rope
// /children/3, the board parent /children/5. In ui.json the canvas is /objects/0, its
// game-over panel /objects/0/children/2, with the coin burst at /children/3 of it.
const std::string kCup = "/children/0/children/0/components/0";
// The ui.json paths below are built on this one, so moving the panel in the sample means changing
// one constant.
const std::string kGameOver = "/objects/0/children/2";
// Names the burst component itself, so a field is added directly, as in kCoins + "/_coinList".
const std::string kCoins = kGameOver + "/children/3/components/0";
// Names the coin object and not a component: "/components/0" has to be added to reach its picture.
const std::string kCoin0 = kGameOver + "/children/3/children/0";
// The first click entry of a button in the panel. Its handler, target and argument are broken
// separately, since each has its own rule.
const std::string kSuccessClick = kGameOver + "/children/0/children/0/components/0/onClick/0";

// Some rules need help to be broken alone. Dropping a ball also means dropping its pool, or the
// pool would name a missing template. TemplateNameUsedTwice points levels.json at the remaining
// name, or Level02 would be reported as missing too. IntegerTooLarge uses 4294967296, which is 2
// to the 32nd, one more than even an unsigned 32-bit number holds.
std::vector<BrokenRule> Rules() {
  // Most of the object tree rules are broken in this template, so its name is kept once for both
  // the edits and the messages.
  const std::string tutorial = "templates/tutorial.json";
  // Some single faults have several true reports. Renaming the second material to "Cup Blue"
  // repeats a name, leaves "Cup Green" without a material, and so leaves the Green ball without
  // one. Renaming Coin1 to Coin0 makes one path ambiguous and the other empty. In the wrap-around
  // case, step 2 of play pairs template 2 with record 0 (2 mod 2) and step 5 pairs it with record
  // 1 (5 mod 3 is 2, 5 mod 2 is 1), so both records meet the one-cup Tutorial.
  return {
      {"TypeError", {Set("game.json", "/_winReward", "ten")},
       {"game.json: /_winReward: expected a whole number, got the string \"ten\""}},
      {"LevelNamesNoTemplate", {Set("levels.json", "/Levels/1", "Level99")},
       {"levels.json: /Levels/1: no template named \"Level99\""}},
      {"LevelNamesTemplateWithoutLevel", {Set("levels.json", "/Levels/1", "Ball Red")},
       {"levels.json: /Levels/1: template \"Ball Red\" (balls.json) has no LevelBehaviour on its root"}},
      {"ColourWithoutBall",
       {Erase("balls.json", "/balls/3"), Erase("game.json", "/pools/3"),
        Set("levels.json", "/LevelDatas/0/BallColors", {"Purple"})},
       {"levels.json: /LevelDatas/0/BallColors/0: Purple has no ball template in balls.json"}},
      {"ColourWithoutMaterial", {Erase("materials.json", "/colorMaterials/Purple")},
       {"balls.json: /balls/3/color: Purple has no material in materials.json \"colorMaterials\": a cup that catches "
        "this ball could not show it"}},
      {"TutorialColourWithoutBall", {Erase("balls.json", "/balls/2"), Erase("game.json", "/pools/2")},
       {"levels.json: /TutorialLevelDatas/0: the tutorial launches Orange balls, and Orange has no ball template in "
        "balls.json"}},
      {"BoardWithFewerSlotsThanItsBalls", {Erase("boards.json", "/boards/Triple/slots/2")},
       {"boards.json: /boards/Triple/slots: has 2 slots, fewer than the 3 balls of a Triple board"}},
      {"MissingBoard", {Erase("boards.json", "/boards/Quadruple")},
       {"boards.json: /boards: has no Quadruple board: every BallCountType needs one"}},
      {"RecordWithMoreColoursThanItsBoardHasSlots", {Set("levels.json", "/LevelDatas/0/BallColors", {"Red", "Blue"})},
       {"levels.json: /LevelDatas/0/BallColors: BallColors has 2 entries but the board has 1 slots (played with \"Level01\")"}},
      {"MoreThanFiveCups",
       {Set("templates/level_01.json", "/children/0/components/0/_cups", ContentJson(6, "Cups/Cup0:CupBehaviour"))},
       {"templates/level_01.json: /children/0/components/0/_cups: has 6 cups; a level has at most 5"}},
      {"FewerCupIndicesThanCups", {Set("levels.json", "/LevelDatas/0/CupIndices", {false, true})},
       {"levels.json: /LevelDatas/0/CupIndices: CupIndices has 2 entries for 3 cups (played with \"Level01\")"}},
      {"MarkedCupPastTheCupCount", {Set("levels.json", "/LevelDatas/0/CupIndices", {false, false, false, true})},
       {"levels.json: /LevelDatas/0/CupIndices/3: CupIndices[3] is true but the level has 3 cups (played with \"Level01\")"}},
      {"MoreMarkedCupsThanColours", {Set("levels.json", "/LevelDatas/0/CupIndices", {true, true, false})},
       {"levels.json: /LevelDatas/0/CupIndices: 2 cups are marked but BallColors has only 1 colours (played with \"Level01\")"}},
      {"NoneAmongTheColours", {Set("levels.json", "/LevelDatas/0/BallColors", {"None"})},
       {"levels.json: /LevelDatas/0/BallColors/0: BallColors[0] is None, which is never a ball (played with \"Level01\")"}},
      {"RecordChecksFollowTheWrapAround",
       // Three templates and two records: every template meets every record.
       {Set("levels.json", "/Levels", {"Level01", "Level02", "Tutorial"}),
        Set("templates/tutorial.json", "/children/0/components/0/_cups", {"Cups/Cup0:CupBehaviour"})},
       {"levels.json: /LevelDatas/0/CupIndices/1: CupIndices[1] is true but the level has 1 cups (played with \"Tutorial\")",
        "levels.json: /LevelDatas/1/CupIndices/2: CupIndices[2] is true but the level has 1 cups (played with \"Tutorial\")"}},
      {"EmptyLevels", {Set("levels.json", "/Levels", ContentJson::array())},
       {"levels.json: /Levels: is empty: the standalone mode needs at least one template there"}},
      {"CoinListUnderTwo", {Set("ui.json", kCoins + "/_coinList", {"Canvas/GameOverPanel/Coins/Coin0"})},
       {"ui.json: " + kCoins + "/_coinList: has 1 coin; a coin burst needs at least 2 (the first and the last report "
        "the arrivals)"}},
      {"PathToNoObject", {Set(tutorial, kCup + "/_glowParticle", "Cups/Cup0/Sparkle:ParticleSystem")},
       {tutorial + ": " + kCup + "/_glowParticle: no object at \"Cups/Cup0/Sparkle\""}},
      {"ObjectWithoutTheComponent", {Set(tutorial, kCup + "/_glowParticle", "Cups/Cup0:ParticleSystem")},
       {tutorial + ": " + kCup + "/_glowParticle: \"Cups/Cup0\" has no ParticleSystem"}},
      {"ComponentOfTheWrongType", {Set(tutorial, kCup + "/_renderer", "Cups/Cup0/Glow:ParticleSystem")},
       {tutorial + ": " + kCup +
        "/_renderer: \"Cups/Cup0/Glow:ParticleSystem\" names a ParticleSystem, but this field takes a Renderer"}},
      {"AmbiguousComponent", {Set(tutorial, kCup + "/_trigger", "Cups/Cup0:Collider")},
       {tutorial + ": " + kCup +
        "/_trigger: \"Cups/Cup0:Collider\" is ambiguous: \"Cups/Cup0\" has 2 Collider components; name one as "
        "\"Collider#k\""}},
      {"AmbiguousPath", {Set("ui.json", kGameOver + "/children/3/children/1/name", "Coin0")},
       {"ui.json: " + kCoins + "/_coinList/0: path \"Canvas/GameOverPanel/Coins/Coin0\" is ambiguous: 2 objects are "
        "named \"Coin0\" there",
        "ui.json: " + kCoins + "/_coinList/1: no scene object at \"Canvas/GameOverPanel/Coins/Coin1\""}},
      {"CupTriggerOffTheCupsObject", {Set(tutorial, kCup + "/_trigger", "Cups/Cup1:Collider#1")},
       {tutorial + ": " + kCup +
        "/_trigger: the trigger is on \"Cup1\", not on the cup's own object \"Cup0\": trigger entries reach only the "
        "components of the collider's own object"}},
      {"CupTriggerThatIsNoTrigger", {Set(tutorial, kCup + "/_trigger", "Cups/Cup0:Collider#0")},
       {tutorial + ": " + kCup + "/_trigger: the collider is not a trigger (\"trigger\": true)"}},
      {"CharacterWithoutTrigger", {Set(tutorial, "/children/2/components/1/trigger", false)},
       {tutorial + ": /children/2/components/0: \"Character\" has no trigger Collider: the character notices a ball "
        "through one on its own object"}},
      {"ScenePathToNoObject", {Set("ui.json", kGameOver + "/components/0/_rewardAmountText", "/Canvas/GameOverPanel/Score:Text")},
       {"ui.json: " + kGameOver + "/components/0/_rewardAmountText: no scene object at \"Canvas/GameOverPanel/Score\""}},
      {"RootPathOutsideATemplate", {Set("ui.json", kCoins + "/Target", ".")},
       {"ui.json: " + kCoins + "/Target: \".\" names a template's root, and this is not a template"}},
      {"PictureNotInTheFolder", {Set("ui.json", kCoin0 + "/components/0/texture", "images/none.png")},
       {"ui.json: " + kCoin0 + "/components/0/texture: no file \"images/none.png\" in the content folder"}},
      {"PictureOutsideTheFolder", {Set("ui.json", kCoin0 + "/components/0/texture", "../coin.png")},
       {"ui.json: " + kCoin0 +
        "/components/0/texture: \"../coin.png\" is not a picture file inside the content folder, such as "
        "\"images/hand.png\""}},
      {"NegativeCornerRadius", {Set("ui.json", kCoin0 + "/components/0/cornerRadius", -4)},
       {"ui.json: " + kCoin0 + "/components/0/cornerRadius: -4 is out of range: must be at least 0"}},
      {"AnchorsCrossed",
       {Set("ui.json", kCoin0 + "/components/1",
            ContentJson{{"type", "RectTransform"}, {"anchorMin", {0.8, 0.5}}, {"anchorMax", {0.2, 0.5}}})},
       {"ui.json: " + kCoin0 +
        "/components/1/anchorMax: is below anchorMin on an axis: the upper anchor must not be under the lower"}},
      {"AnchorOutsideTheParent",
       {Set("ui.json", kCoin0 + "/components/1", ContentJson{{"type", "RectTransform"}, {"anchorMin", {1.5, 0}}})},
       {"ui.json: " + kCoin0 + "/components/1/anchorMin/0: 1.5 is out of range: must be from 0 to 1"}},
      {"RectTransformUnknownField",
       {Set("ui.json", kCoin0 + "/components/1", ContentJson{{"type", "RectTransform"}, {"anchor", {0, 0}}})},
       {"ui.json: " + kCoin0 + "/components/1/anchor: RectTransform has no field \"anchor\""}},
      {"TextAlignmentUnknown", {Set("ui.json", kGameOver + "/children/2/components/0/alignment", {"middle", "top"})},
       {"ui.json: " + kGameOver + "/children/2/components/0/alignment: expected [\"left\"|\"center\"|\"right\", "
        "\"top\"|\"center\"|\"bottom\"], got an array"}},
      {"CanvasMatchUnknown", {Set("ui.json", "/objects/0/components/0/match", "diagonal")},
       {"ui.json: /objects/0/components/0/match: expected \"width\" or \"height\" (the side of the screen the "
        "reference resolution spans) or \"expand\" (whichever keeps it all on the screen), got the string \"diagonal\""}},
      {"PoolOfNoTemplate", {Set("game.json", "/pools/0/template", "Ball Pink")},
       {"game.json: /pools/0/template: no template named \"Ball Pink\""}},
      {"NoSuchMaterial", {Set("balls.json", "/balls/0/material", "Glitter")},
       {"balls.json: /balls/0/material: no material named \"Glitter\""}},
      {"NoSuchHandler", {Set("ui.json", kSuccessClick + "/handler", "GameOverPanel.OnWin")},
       {"ui.json: " + kSuccessClick + "/handler: no handler named \"GameOverPanel.OnWin\""}},
      {"HandlerOnTheWrongComponent", {Set("ui.json", kSuccessClick + "/target", "Canvas/InGamePanel")},
       {"ui.json: " + kSuccessClick + "/target: \"Canvas/InGamePanel\" has no GameOverPanel"}},
      {"HandlerArgumentMissing", {Set("ui.json", kSuccessClick + "/handler", "SettingsPopup.OnSfxToggleChanged")},
       {"ui.json: " + kSuccessClick + "/target: \"Canvas/GameOverPanel\" has no SettingsPopup",
        "ui.json: " + kSuccessClick +
            "/argument: is missing: SettingsPopup.OnSfxToggleChanged takes true or false, and this event gives none"}},
      {"UnknownComponentType", {Set(tutorial, "/children/5/components", {{{"type", "Spinner"}}})},
       {tutorial + ": /children/5/components/0/type: unknown component type \"Spinner\""}},
      {"ComponentTheLoaderMakes", {Set(tutorial, "/children/5/components", {{{"type", "GameController"}}})},
       {tutorial + ": /children/5/components/0/type: GameController cannot be placed in an object tree: the game "
        "controller is made from game.json"}},
      {"UnknownGameField", {Set(tutorial, kCup + "/_trig", "Cups/Cup0:Collider#1")},
       {tutorial + ": " + kCup + "/_trig: CupBehaviour has no field \"_trig\""}},
      {"UnknownPlatformField", {Set(tutorial, "/children/3/components/0/length", 3)},
       {tutorial + ": /children/3/components/0/length: Rope has no field \"length\""}},
      {"UnknownNodeKey", {Set(tutorial, "/children/5/colour", "red")},
       {tutorial + ": /children/5/colour: an object has no key \"colour\""}},
      {"RequiredFieldMissing", {Erase(tutorial, "/components/0/_player")},
       {tutorial + ": /components/0/_player: is missing: LevelBehaviour needs it"}},
      {"RequiredListEmpty", {Set(tutorial, "/components/0/_ballLaunchers", ContentJson::array())},
       {tutorial + ": /components/0/_ballLaunchers: is empty: LevelBehaviour needs at least one entry"}},
      {"RopeWithoutCursor", {Erase(tutorial, "/children/3/components/1")},
       {tutorial + ": /children/2/components/0/_leftrope: the rope's object \"LeftRope\" has no RopeCursor: the level "
        "shortens the rope through it"}},
      {"RadiusOutOfRange", {Set("balls.json", "/balls/0/radius", 0)},
       {"balls.json: /balls/0/radius: 0 is out of range: must be greater than 0"}},
      {"BounceOutOfRange", {Set("balls.json", "/balls/1/bounce", 1.5)},
       {"balls.json: /balls/1/bounce: 1.5 is out of range: must be from 0 to 1"}},
      {"CoinBurstDurationOutOfRange", {Set("game.json", "/coinBurst/_shrinkDuration", -1)},
       {"game.json: /coinBurst/_shrinkDuration: -1 is out of range: must be at least 0"}},
      {"ColourChannelOutOfRange", {Set("materials.json", "/materials/0/color", {0.1, 2, 0.3})},
       {"materials.json: /materials/0/color/1: 2 is out of range: must be from 0 to 1"}},
      {"IntegerTooLarge", {Set("game.json", "/_winReward", 4294967296LL)},
       {"game.json: /_winReward: 4294967296 does not fit a 32-bit whole number"}},
      {"ZeroScale", {Set(tutorial, "/children/5/scale", 0)}, {tutorial + ": /children/5/scale: must not be zero on any axis"}},
      {"UnknownEase", {Set("game.json", "/crossfade/CrossfadeEaseType", "Wobbly")},
       {"game.json: /crossfade/CrossfadeEaseType: \"Wobbly\" is not an easing name (Linear, InQuad, OutQuad, "
        "InOutQuad, InBack, ...)"}},
      {"UnknownCountType", {Set("levels.json", "/LevelDatas/0/BallCountType", "Double")},
       {"levels.json: /LevelDatas/0/BallCountType: \"Double\" is not a BallCountType; expected one of Single, Triple, "
        "Quadruple, Quintuple"}},
      {"RecordKeyMissing", {Erase("levels.json", "/LevelDatas/0/CupIndices")},
       {"levels.json: /LevelDatas/0/CupIndices: is missing"}},
      {"UnknownSceneController", {Set("game.json", "/sceneController", "arcade")},
       {"game.json: /sceneController: \"arcade\" is not a scene controller; expected \"standalone\" or \"minigame\""}},
      {"PanelOfTheWrongKind", {Set("ui.json", "/uiController/PanelLists/GameOverPanel", "Canvas/InGamePanel:InGamePanel")},
       {"ui.json: /uiController/PanelLists/GameOverPanel: needs a component of type GameOverPanel; it points at one of "
        "type InGamePanel"}},
      {"PanelActiveAtStart", {Set("ui.json", kGameOver + "/active", true)},
       {"ui.json: /uiController/PanelLists/GameOverPanel: \"GameOverPanel\" is active at start: its switcher shows it, "
        "so author it inactive"}},
      {"PanelTheGameOpensMissing", {Erase("ui.json", "/uiController/PanelLists/GameOverPanel")},
       {"ui.json: /uiController/PanelLists: has no GameOverPanel entry: the game opens it"}},
      {"PopupAmongThePanels", {Set("ui.json", "/uiController/PanelLists/SettingsPopup", "Canvas/SettingsPopup:SettingsPopup")},
       {"ui.json: /uiController/PanelLists/SettingsPopup: SettingsPopup is a popup; popups go in PopupLists"}},
      {"CoinBurstSettingOutsideGameJson", {Set("ui.json", kCoins + "/_expandDuration", 1)},
       {"ui.json: " + kCoins + "/_expandDuration: the coin burst's settings are set in game.json \"coinBurst\""}},
      {"CrossfadeSettingOutsideGameJson", {Set("ui.json", "/uiController/CrossfadeImageFadeTime", 1)},
       {"ui.json: /uiController/CrossfadeImageFadeTime: is set in game.json \"crossfade\""}},
      {"TemplateNameUsedTwice",
       {Set("templates/level_02.json", "/name", "Level01"), Set("levels.json", "/Levels/1", "Level01")},
       {"templates/level_02.json: /name: template name \"Level01\" is already used in templates/level_01.json"}},
      {"MaterialNameUsedTwice", {Set("materials.json", "/materials/1/name", "Cup Blue")},
       {"materials.json: /materials/1/name: material name \"Cup Blue\" is used twice",
        "materials.json: /colorMaterials/Green: no material named \"Cup Green\"",
        "balls.json: /balls/1/color: Green has no material in materials.json \"colorMaterials\": a cup that catches "
        "this ball could not show it"}},
  };
}

// Needs no engine fixture, because content is loaded but never installed.
class ContentRulesTest : public ::testing::TestWithParam<BrokenRule> {};

// Applies a rule's edits to a fresh copy and loads it once, so each case starts from content
// without problems.
TEST_P(ContentRulesTest, IsReportedWithItsMessage) {
  ContentFolder folder;
  // Edits run in the listed order, each on what the earlier ones left in the file.
  for (const Edit& edit : GetParam().edits) folder.Edit(edit.file, edit.change);
  const content::ContentLoadResult result = content::LoadContent(folder.Path());
  // The full list must match in order, so the message, its place and the absence of follow-on
  // problems are checked together.
  EXPECT_THAT(result.problems, ElementsAreArray(GetParam().expected));
  // A single problem is enough to withhold the content, so callers must look at the problems
  // before they dereference it.
  EXPECT_EQ(result.content, nullptr);
}

// The case's name becomes the end of the test's name, which lets one rule be run alone with a
// filter.
INSTANTIATE_TEST_SUITE_P(EachRule, ContentRulesTest, ::testing::ValuesIn(Rules()),
                         [](const ::testing::TestParamInfo<BrokenRule>& paramInfo) { return paramInfo.param.name; });

// Breaks four files that do not depend on each other's faults, to show that the first problem does
// not end the check.
TEST(ContentProblemsTest, AllProblemsOfOneRunAreReported) {
  ContentFolder folder;
  folder.Edit("game.json", [](ContentJson& g) { g["_winReward"] = "ten"; });
  // Index 1 is the second level, and the pointer in the expected message counts the same way.
  folder.Edit("levels.json", [](ContentJson& l) { l["Levels"][1] = "Level99"; });
  folder.Edit("templates/tutorial.json", [](ContentJson& t) { t["components"][0].erase("_player"); });
  folder.Edit("ui.json", [](ContentJson& u) { u[Pointer(kSuccessClick + "/handler")] = "GameOverPanel.OnWin"; });
  const content::ContentLoadResult result = content::LoadContent(folder.Path());
  // The order is the loader's: templates and interface come before game.json and levels.json,
  // although game.json was edited first.
  EXPECT_THAT(result.problems,
              ElementsAre("templates/tutorial.json: /components/0/_player: is missing: LevelBehaviour needs it",
                          "ui.json: " + kSuccessClick + "/handler: no handler named \"GameOverPanel.OnWin\"",
                          "game.json: /_winReward: expected a whole number, got the string \"ten\"",
                          "levels.json: /Levels/1: no template named \"Level99\""));
}

// Takes the colours from the game's own tutorial data, so a colour added there is covered without
// changing this test.
TEST(ContentProblemsTest, EveryColourTheTutorialLaunchesNeedsABall) {
  for (BallColor color : TutorialBallColors()) {
    // The same text is used for the ball's colour in balls.json, for the end of its pool's
    // template name and for the message.
    const std::string name = ToString(color);
    // A new copy in each pass, so that exactly one colour is missing at a time.
    ContentFolder folder;
    folder.Edit("balls.json", [&](ContentJson& b) {
      auto& balls = b["balls"];
      // Searches by colour and not by position, since a colour's place in the enumeration says
      // nothing about its place in the file.
      balls.erase(std::remove_if(balls.begin(), balls.end(), [&](const ContentJson& ball) { return ball["color"] == name; }),
                  balls.end());
    });
    folder.Edit("game.json", [&](ContentJson& g) {
      // The pool has to go with its ball; for Red it is the one whose template is "Ball Red".
      auto& pools = g["pools"];
      pools.erase(std::remove_if(pools.begin(), pools.end(),
                                 [&](const ContentJson& pool) { return pool["template"] == "Ball " + name; }),
                  pools.end());
    });
    // Looks for one line among possibly more, because a level record may use the same colour and
    // then gets its own report.
    EXPECT_THAT(content::LoadContent(folder.Path()).problems,
                Contains("levels.json: /TutorialLevelDatas/0: the tutorial launches " + name + " balls, and " + name +
                         " has no ball template in balls.json"));
  }
}

// The line is the one where the parser meets the unexpected token, which can be later than the
// line with the actual mistake.
TEST(ContentProblemsTest, SyntaxErrorsGiveTheirLine) {
  // Text that is not valid JSON cannot be made by editing a document, so the whole file is given
  // as a string.
  struct Case {
    std::string text;
    std::string expected;
  };
  const std::vector<Case> cases{
      {"{\n  \"Levels\": [\"Level01\"]\n  \"LevelDatas\": []\n}\n",
       "levels.json: / (line 3): invalid JSON: syntax error while parsing object - unexpected string literal; "
       "expected '}'"},
      {"{\"Levels\": [\"Level01\",\n\n]}", "levels.json: / (line 3): invalid JSON: syntax error while parsing value - "
                                            "unexpected ']'; expected '[', '{', or a literal"},
      {"{\"Levels\": [\"Level01\"", "levels.json: / (line 1): invalid JSON: syntax error while parsing array - "
                                    "unexpected end of input; expected ']'"},
  };
  for (const auto& c : cases) {
    ContentFolder folder;
    // Replaces levels.json completely; the other files stay as in the sample and must add no
    // problems of their own.
    folder.WriteText("levels.json", c.text);
    EXPECT_THAT(content::LoadContent(folder.Path()).problems, ElementsAre(c.expected)) << c.text;
  }
}

// A parsed object holds each key once, so a repeated key has to be written into the text and must
// be caught during parsing.
TEST(ContentProblemsTest, DuplicateKeysAreNamed) {
  ContentFolder folder;
  std::string text = folder.Read("levels.json").dump(2);
  // Position 1 is just behind the root's opening brace, so the added "Levels" comes first and the
  // file's own one is the repeat.
  text.insert(1, "\n  \"Levels\": [\"Level01\"],");
  folder.WriteText("levels.json", text);
  std::string materials = folder.Read("materials.json").dump();
  // Steps past the brace of the first object that starts with "name", which is material 0. This
  // needs "name" to be the first key written; with no match, npos + 1 wraps to 0 and the text
  // would land in front of the whole document.
  materials.insert(materials.find("{\"name\"") + 1, "\"color\": [0, 0, 0], ");
  folder.WriteText("materials.json", materials);
  // Both files are reported in one run, materials.json first, although levels.json was written
  // first.
  EXPECT_THAT(content::LoadContent(folder.Path()).problems,
              ElementsAre("materials.json: /materials/0/color: the key appears more than once in its object",
                          "levels.json: /Levels: the key appears more than once in its object"));
}

// Tries the ways a name can lead out of the folder, along with a missing file, a backslash and a
// repeated name.
TEST(ContentProblemsTest, FileReferencesStayInsideTheContentFolder) {
  ContentFolder folder;
  // A real template outside the folder, named after the folder so that tests running side by side
  // do not share it. Being valid, it can be refused for its location alone.
  const auto outside = folder.Path().parent_path() / (folder.Path().filename().string() + "-outside.json");
  { std::ofstream(outside) << folder.Read("templates/tutorial.json").dump(); }
  // The link's own name is an ordinary one inside the folder, so it is caught only by following it
  // to its target.
  std::filesystem::create_symlink(outside, folder.Path() / "templates" / "link.json");
  // The sample lists three templates, so the seven names added here get the indices 3 to 9 in the
  // messages.
  folder.Edit("game.json", [](ContentJson& g) {
    for (const char* file : {"/etc/passwd", "../outside.json", "templates/../../outside.json", "templates/link.json",
                             "templates/absent.json", "templates\\level_01.json", "templates/tutorial.json"})
      g["templates"].push_back(file);
  });
  // Loading comes before the outside file is removed; otherwise the link would lead nowhere and
  // test something else.
  const content::ContentLoadResult result = content::LoadContent(folder.Path());
  // Removed here because it lies beside the content folder and not in it.
  std::filesystem::remove(outside);
  // Each refused name has its own line in list order, so one bad name does not hide the ones after
  // it.
  EXPECT_THAT(result.problems,
              ElementsAre("game.json: /templates/3: \"/etc/passwd\" is not a relative path: files are named from the "
                          "content folder, with '/'",
                          "game.json: /templates/4: \"../outside.json\" leaves the content folder: \"..\" is not allowed "
                          "in file names",
                          "game.json: /templates/5: \"templates/../../outside.json\" leaves the content folder: \"..\" is "
                          "not allowed in file names",
                          "game.json: /templates/6: \"templates/link.json\" leads outside the content folder",
                          "game.json: /templates/7: no file \"templates/absent.json\" in the content folder",
                          "game.json: /templates/8: \"templates\\level_01.json\" is not a relative path: files are named "
                          "from the content folder, with '/'",
                          "game.json: /templates/9: \"templates/tutorial.json\" is listed twice"));
}

// A missing file must not stop the others from being checked, nor cause complaints about the
// objects it would have held.
TEST(ContentProblemsTest, MissingFilesAreReportedAndTheRestIsStillChecked) {
  ContentFolder folder;
  std::filesystem::remove(folder.Path() / "ui.json");
  // A fault of another kind in another file, to show that checking went on after ui.json was not
  // found.
  folder.Edit("game.json", [](ContentJson& g) { g["_winReward"] = -5; });
  const content::ContentLoadResult result = content::LoadContent(folder.Path());
  // The message contains the path of this run's folder, so the expected line is put together here.
  EXPECT_THAT(result.problems, ElementsAre("ui.json: /: cannot be read: there is no such file in " + folder.Path().string(),
                                           "game.json: /_winReward: -5 is out of range: must be at least 0"));
  // The folder itself does not exist, so each required file gives one problem and nothing further
  // is derived from their absence.
  EXPECT_EQ(content::LoadContent(folder.Path() / "nowhere").problems.size(), 6u) << "every required file";
}

// The ground the other cases stand on: they compare complete lists, so a problem in the sample
// itself would show up in them as well.
TEST(ContentProblemsTest, TheSampleHasNoProblems) {
  // Loads the sample where it lies, without a copy or any edits.
  EXPECT_THAT(content::LoadContent(SampleContent()).problems, IsEmpty());
}

}  // namespace
