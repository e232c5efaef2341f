// How things look is authored like the rest: a renderer's mesh and whether it draws, a camera's
// clip planes, and the scene's light and background in scene.json. Each broken value is one line
// naming its file and field.
#include <gmock/gmock.h>

#include "content/content_loader.h"
#include "content/content_test_support.h"
#include "platform/render/rendering.h"
#include "support/engine_fixture.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

using Pointer = ContentJson::json_pointer;

// Serves both as the file to edit and as the start of each expected message for it, so the two
// cannot drift apart.
const std::string kTutorial = "templates/tutorial.json";
// The first cup's Renderer in the sample tutorial, and the main camera's Camera in scene.json.
const std::string kCupRenderer = "/children/0/children/0/components/1";
// Both pointers count positions in the sample's arrays, so adding an object or component before
// these moves the edits onto something else.
const std::string kCamera = "/objects/0/components/0";

// Gives the test a scene to install into; the refusals further down need no scene and use a plain
// fixture.
class ContentLookTest : public EngineFixture {};

// Follows authored values through three stages: the loaded settings, the camera after
// InstallContent, and the components of instantiated templates. The order matters, since each
// stage uses what the one before produced.
TEST_F(ContentLookTest, MeshesClipPlanesAndSceneSettingsReachWhatIsBuilt) {
  ContentFolder folder;
  folder.Edit(kTutorial, [](ContentJson& t) {
    // No axis is given here, so the later check of the cup's axis sees the default.
    t[Pointer(kCupRenderer + "/mesh")] = {{"kind", "cup"}, {"size", {0.9, 0.7, 0.9}}, {"center", {0, 0.35, 0}}, {"wall", 0.1}};
    t[Pointer(kCupRenderer + "/enabled")] = false;
    // A capsule's length includes its caps, so along x it must be at least as long as it is wide:
    // 2.0 against 0.5 passes.
    t[Pointer("/children/0/children/1/components/1/mesh")] = {{"kind", "capsule"}, {"size", {2.0, 0.5, 0.5}}, {"axis", "x"}};
  });
  folder.Edit("boards.json", [](ContentJson& b) {
    // The Single board is built as the template "Board x1", which is where this mesh is looked for
    // below.
    b[Pointer("/boards/Single/mesh")] = {{"kind", "box"}, {"size", {1.5, 0.6, 0.1}}, {"center", {0, 0.3, -0.2}}};
  });
  folder.Edit("scene.json", [](ContentJson& s) {
    s[Pointer(kCamera + "/nearClip")] = 0.5;
    s[Pointer(kCamera + "/farClip")] = 60;
    // The whole settings object is replaced, so whatever the sample set there is gone. That leaves
    // multisamples unset, which the default check relies on. The light direction is given with
    // length 2 to show that it gets normalised.
    s["settings"] = {{"background", {0.1, 0.2, 0.3}}, {"lightDirection", {0, -2, 0}}, {"shadowMapSize", 1024},
                     {"fallbackColor", {1, 0, 1, 0.5}}};
  });
  const content::ContentLoadResult loaded = content::LoadContent(folder.Path());
  // Stops the test on failure, because the next lines dereference the content, which is null when
  // there are problems.
  ASSERT_THAT(loaded.problems, IsEmpty());

  // This reference points into the loaded content, so that must stay alive while the settings are
  // read.
  const engine::SceneSettings& look = content::Settings(*loaded.content).scene;
  EXPECT_EQ(look.background, glm::vec3(0.1f, 0.2f, 0.3f));
  // The authored (0, -2, 0) divided by its length 2 gives exactly (0, -1, 0), so exact comparison
  // works.
  EXPECT_EQ(look.lightDirection, glm::vec3(0, -1, 0)) << "a direction is kept of unit length";
  EXPECT_EQ(look.shadowMapSize, 1024);
  EXPECT_EQ(look.fallbackColor, glm::vec4(1, 0, 1, 0.5f));
  EXPECT_EQ(look.multisamples, engine::SceneSettings{}.multisamples) << "what is not set keeps its default";

  // LoadContent was not given the scene; the main camera read next comes from this install.
  ASSERT_TRUE(content::InstallContent(loaded, scene()));
  const engine::Camera* camera = engine::Camera::Main();
  ASSERT_NE(camera, nullptr);
  EXPECT_FLOAT_EQ(camera->NearClip(), 0.5f);
  EXPECT_FLOAT_EQ(camera->FarClip(), 60.0f);

  engine::GameObject& tutorial = scene().Instantiate(*content::FindTemplate(*loaded.content, "Tutorial"));
  // The indices below depend on the order of the tree: the first cup's renderer comes first, then
  // that of its neighbour, which was made a capsule.
  const auto renderers = tutorial.GetComponentsInChildren<engine::Renderer>(true);
  // Guards the indexing of entries 0 to 2.
  ASSERT_GE(renderers.size(), 3u);
  const engine::MeshShape& cup = renderers[0]->Mesh();
  EXPECT_EQ(cup.kind, engine::MeshKind::Cup);
  EXPECT_EQ(cup.size, glm::vec3(0.9f, 0.7f, 0.9f));
  EXPECT_EQ(cup.center, glm::vec3(0, 0.35f, 0));
  EXPECT_FLOAT_EQ(cup.wall, 0.1f);
  // Axes are stored as numbers: 1 is the default and the authored "x" becomes 0, as the capsule
  // shows.
  EXPECT_EQ(cup.axis, 1);
  EXPECT_FALSE(renderers[0]->Enabled());
  EXPECT_EQ(renderers[1]->Mesh().kind, engine::MeshKind::Capsule);
  EXPECT_EQ(renderers[1]->Mesh().axis, 0);
  EXPECT_TRUE(renderers[1]->Enabled());
  // A renderer that names no mesh follows its collider, as before.
  EXPECT_EQ(renderers[2]->Mesh().kind, engine::MeshKind::Auto);

  engine::GameObject& board = scene().Instantiate(*content::FindTemplate(*loaded.content, "Board x1"));
  // Searches the board's root object, since the board's mesh belongs to the root's own renderer.
  const engine::Renderer* panel = board.GetComponent<engine::Renderer>();
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->Mesh().kind, engine::MeshKind::Box);
  EXPECT_EQ(panel->Mesh().center, glm::vec3(0, 0.3f, -0.2f));
  EXPECT_EQ(panel->GetMaterial()->name, "Board") << "the board's material stays";
}

// One value to break and the full line it must cause. The name becomes part of the test's name, so
// it must be unique and made of letters, digits or underscores.
struct BadLook {
  std::string name;
  std::string file;
  std::string pointer;
  ContentJson value;
  std::string expected;
};

std::vector<BadLook> BadLooks() {
  const std::string mesh = kCupRenderer + "/mesh";
  const std::string at = kTutorial + ": " + mesh;
  const ContentJson cup = {{"kind", "cup"}, {"size", {0.9, 0.7, 0.9}}};
  // Takes the base by value, so each case changes its own copy of the valid cup and differs from
  // it in one key.
  auto with = [](ContentJson base, const std::string& key, ContentJson value) {
    base[key] = std::move(value);
    return base;
  };
  // A braced list of pairs that start with a string becomes an object, so {{"fog", 1}} is {"fog":
  // 1}, while {1, 2} stays an array. CapsuleShorterThanItIsWide gives no axis, so its length is y:
  // 0.5 against 1 across. The clip plane cases lean on the sample: its near plane must lie beyond
  // 0.05, and its camera must leave farClip unset for the message about the default.
  return {
      {"MeshNotAnObject", kTutorial, mesh, "cup", at + ": expected a mesh {\"kind\": \"box\", \"size\", ...}, got the string \"cup\""},
      {"MeshWithoutKind", kTutorial, mesh, {{"size", {1, 1, 1}}}, at + "/kind: is missing"},
      {"MeshOfUnknownKind", kTutorial, mesh, {{"kind", "cone"}},
       at + "/kind: \"cone\" is not a mesh kind; expected box, sphere, capsule, cylinder or cup"},
      {"MeshSizeNotPositive", kTutorial, mesh, with(cup, "size", {0.9, 0, 0.9}), at + "/size/1: 0 is out of range: must be greater than 0"},
      {"MeshSizeNotAVector", kTutorial, mesh, with(cup, "size", 2), at + "/size: expected [x, y, z], got an integer"},
      {"CupWallTooThick", kTutorial, mesh, with(cup, "wall", 0.6), at + "/wall: 0.6 is out of range: must be from 0 to 0.45"},
      {"WallOnABox", kTutorial, mesh, {{"kind", "box"}, {"wall", 0.1}}, at + "/wall: a box mesh has no key \"wall\""},
      {"AxisOnASphere", kTutorial, mesh, {{"kind", "sphere"}, {"axis", "x"}}, at + "/axis: a sphere mesh has no key \"axis\""},
      {"AxisNotXYZ", kTutorial, mesh, with(cup, "axis", "w"), at + "/axis: expected \"x\", \"y\" or \"z\", got the string \"w\""},
      {"CapsuleShorterThanItIsWide", kTutorial, mesh, {{"kind", "capsule"}, {"size", {1, 0.5, 1}}},
       at + "/size: is shorter along the axis than across: a capsule's length includes both caps"},
      {"BoardMeshOfUnknownKind", "boards.json", "/boards/Single/mesh", {{"kind", "plane"}},
       "boards.json: /boards/Single/mesh/kind: \"plane\" is not a mesh kind; expected box, sphere, capsule, cylinder or "
       "cup"},
      {"EnabledNotAFlag", kTutorial, kCupRenderer + "/enabled", "yes",
       kTutorial + ": " + kCupRenderer + "/enabled: expected true or false, got the string \"yes\""},
      {"NearClipZero", "scene.json", kCamera + "/nearClip", 0,
       "scene.json: " + kCamera + "/nearClip: 0 is out of range: must be greater than 0"},
      {"FarClipBeforeNear", "scene.json", kCamera + "/farClip", 0.05,
       "scene.json: " + kCamera + "/farClip: must be beyond nearClip"},
      {"NearClipBeyondTheDefaultFar", "scene.json", kCamera + "/nearClip", 500,
       "scene.json: " + kCamera + "/nearClip: must be nearer than the default farClip"},
      {"SettingsNotAnObject", "scene.json", "/settings", {1, 2},
       "scene.json: /settings: expected an object of scene settings, got an array"},
      {"UnknownSetting", "scene.json", "/settings", {{"fog", 1}},
       "scene.json: /settings/fog: the scene settings have no key \"fog\""},
      {"BackgroundOutOfRange", "scene.json", "/settings", {{"background", {0.5, 1.5, 0.5}}},
       "scene.json: /settings/background/1: 1.5 is out of range: must be from 0 to 1"},
      {"LightColorWithAlpha", "scene.json", "/settings", {{"lightColor", {1, 1, 1, 1}}},
       "scene.json: /settings/lightColor: expected [x, y, z], got an array"},
      {"LightDirectionZero", "scene.json", "/settings", {{"lightDirection", {0, 0, 0}}},
       "scene.json: /settings/lightDirection: must not be zero"},
      {"LightIntensityNotANumber", "scene.json", "/settings", {{"lightIntensity", "bright"}},
       "scene.json: /settings/lightIntensity: expected a number, got the string \"bright\""},
      {"ShadowRadiusNegative", "scene.json", "/settings", {{"shadowRadius", -1}},
       "scene.json: /settings/shadowRadius: -1 is out of range: must be greater than 0"},
      {"ShadowMapTooSmall", "scene.json", "/settings", {{"shadowMapSize", 64}},
       "scene.json: /settings/shadowMapSize: 64 is out of range: must be from 256 to 8192"},
      {"MultisamplesNotWhole", "scene.json", "/settings", {{"multisamples", 2.5}},
       "scene.json: /settings/multisamples: expected a whole number, got a number"},
  };
}

class BadLookTest : public ::testing::TestWithParam<BadLook> {};

// Breaks one field in a fresh copy of the content and loads it, with no install, since a refusal
// must already come from loading.
TEST_P(BadLookTest, IsOneLineNamingTheFileAndField) {
  ContentFolder folder;
  const BadLook& bad = GetParam();
  // Indexing by pointer creates a missing last key, so a case can add a field the sample leaves
  // out as well as replace one.
  folder.Edit(bad.file, [&](ContentJson& doc) { doc[Pointer(bad.pointer)] = bad.value; });
  const content::ContentLoadResult result = content::LoadContent(folder.Path());
  // Matches the complete list, so a value that also set off a second, follow-on problem would fail
  // here.
  EXPECT_THAT(result.problems, ElementsAre(bad.expected));
  EXPECT_FALSE(result.Ok());
}

// Names each test after its case, so a failure shows the broken field instead of an index.
INSTANTIATE_TEST_SUITE_P(EachField, BadLookTest, ::testing::ValuesIn(BadLooks()),
                         [](const ::testing::TestParamInfo<BadLook>& paramInfo) { return paramInfo.param.name; });

}  // namespace
