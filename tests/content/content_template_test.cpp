// Templates placed inside templates: a placement builds what the template builds, with the
// root's name and placement and the named fields it sets, each reference read from where it was
// written; and its problems are reported once, at the text that has them.
#include <gmock/gmock.h>

#include "content/content_loader.h"
#include "content/content_test_support.h"
#include "content/scene_dump.h"
#include "platform/physics/physics.h"
#include "platform/rig/rig.h"
#include "support/engine_fixture.h"

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

namespace {

using Pointer = ContentJson::json_pointer;

// The same string is the file to edit and the start of the expected problem texts, because the
// loader reports a file by its path within the content folder.
const std::string kLevel = "templates/level_01.json";

// Writes a part file and lists it in game.json "parts".
void AddPart(const ContentFolder& folder, const std::string& file, const ContentJson& part) {
  // The document has to be both on disk and in the list. Parts are listed in the order of the
  // calls, and some cases below list a part before the one it places, so a placement may name a
  // template that is listed later.
  folder.Write(file, part);
  folder.Edit("game.json", [&](ContentJson& g) { g["parts"].push_back(file); });
}

// Adds objects to the end of Level01's children (its sample children are 0 to 6).
void AddToLevel(const ContentFolder& folder, const std::vector<ContentJson>& objects) {
  // Objects keep their order, so the first one added becomes child 7 and the second child 8. The
  // expected "/children/7" pointers rest on this and would shift if the sample level gained or
  // lost a child.
  folder.Edit(kLevel, [&](ContentJson& level) {
    for (const auto& object : objects) level["children"].push_back(object);
  });
}

// A small part: a body with a collider, a marker child and an arm that reaches for it.
ContentJson Marker() {
  // The order of the components matters: one broken case reaches the RigidBody as components[1].
  // "Tip" has a Collider without "trigger" and no RigidBody, and the tests use both: one turns the
  // trigger on, another sets a field on the absent body. The paths in "joints" and "target" start
  // at the part's own root, where "." is the root itself.
  return ContentJson::parse(R"({
    "name": "Marker",
    "components": [
      {"type": "Collider", "shape": {"kind": "sphere", "radius": 0.5}},
      {"type": "RigidBody", "mass": 2},
      {"type": "IKChain", "joints": ["Tip", "."], "target": "Tip"}
    ],
    "children": [{"name": "Tip", "position": [0, 1, 0], "components": [{"type": "Collider"}]}]
  })");
}

// Adds to the engine fixture the step from loaded content to objects in its scene, for the tests
// that look at what a placement has built.
class ContentTemplateTest : public EngineFixture {
 protected:
  // Needs a non-null content. A load with problems leaves it null, so tests that edit the folder
  // first assert that the problem list is empty. The check on the template is an EXPECT because
  // gtest's ASSERT macros return without a value and do not compile in a function that returns
  // one.
  engine::GameObject& Build(const content::ContentLoadResult& loaded, const std::string& name) {
    const engine::TemplatePtr source = content::FindTemplate(*loaded.content, name);
    EXPECT_NE(source, nullptr) << name;
    return scene().Instantiate(*source);
  }
};

TEST_F(ContentTemplateTest, PlacedCopiesBuildTheTreeWrittenOutInFull) {
  // The sample's three cups differ only in name, place and the paths to their own parts: as a
  // part placed three times they build the same level.
  ContentFolder folder;
  const ContentJson level = folder.Read(kLevel);
  // Takes the level's first cup as the model for the part, as a copy, so the edits below leave the
  // level as it was read.
  ContentJson cup = level["children"][0]["children"][0];
  // This is the name the placements refer to. Each placement gives its own "name", so it does not
  // show up in the built tree.
  cup["name"] = "Sample Cup";
  cup.erase("position");
  // In the level these paths are written from the level's root. Inside a part they must start at
  // the part's root, or the copies could not each find their own pieces. "#1" counts from zero and
  // picks the second Collider.
  cup["components"][0] = {{"type", "CupBehaviour"},
                          {"_trigger", ".:Collider#1"},
                          {"_renderer", ".:Renderer"},
                          {"_glowParticle", "Glow:ParticleSystem"}};
  AddPart(folder, "templates/parts/cup.json", cup);
  folder.Edit(kLevel, [](ContentJson& l) {
    // The new object is built in full before it is assigned, so the name and position are still
    // read from the old cup. Everything else is dropped: whatever else the built cup has must come
    // from the part.
    for (auto& placed : l["children"][0]["children"])
      placed = {{"template", "Sample Cup"}, {"name", placed["name"]}, {"position", placed["position"]}};
  });

  // The untouched sample, with its cups written out, is the reference for the comparison.
  const content::ContentLoadResult before = content::LoadContent(SampleContent());
  const content::ContentLoadResult after = content::LoadContent(folder.Path());
  ASSERT_THAT(after.problems, IsEmpty());
  EXPECT_EQ(DumpTree(Build(after, "Level01")), DumpTree(Build(before, "Level01")));
  EXPECT_EQ(content::FindTemplate(*after.content, "Sample Cup"), nullptr) << "a part is only placed";
}

TEST_F(ContentTemplateTest, APlacementSetsTheRootAndTheNamedFields) {
  ContentFolder folder;
  AddPart(folder, "templates/parts/marker.json", Marker());
  // The first placement sets nothing and shows the part's own values, its name included. The
  // second sets everything at once. A key in "fields" is a path from the placed root plus a
  // component type, so "Tip:Collider" is the child's collider, while a reference given as a value,
  // such as "BoardParent", is read from the level's root.
  AddToLevel(folder, {
                         ContentJson::parse(R"({"template": "Marker"})"),
                         ContentJson::parse(R"({"template": "Marker", "name": "Moved", "position": [1, 2, 3],
                                                "rotation": [0, 90, 0], "scale": 2, "active": false,
                                                "fields": {".:RigidBody": {"mass": 5},
                                                           "Tip:Collider": {"trigger": true},
                                                           ".:IKChain": {"target": "BoardParent"}}})"),
                     });
  const content::ContentLoadResult loaded = content::LoadContent(folder.Path());
  ASSERT_THAT(loaded.problems, IsEmpty());
  engine::GameObject& level = Build(loaded, "Level01");
  engine::Transform* plain = level.GetTransform().FindChild("Marker");
  engine::Transform* moved = level.GetTransform().FindChild("Moved");
  ASSERT_NE(plain, nullptr);
  ASSERT_NE(moved, nullptr);

  // The bare copy must keep the part's values although its sibling overrides them: mass stays 2
  // here and becomes 5 there. A setting written into the shared part instead of the copy would
  // show up in these lines.
  EXPECT_EQ(plain->LocalPosition(), glm::vec3(0.0f));
  EXPECT_TRUE(plain->GetGameObject().ActiveSelf());
  EXPECT_EQ(plain->GetGameObject().GetComponent<engine::RigidBody>()->Mass(), 2.0f);
  EXPECT_FALSE(plain->FindChild("Tip")->GetGameObject().GetComponent<engine::Collider>()->IsTrigger());

  EXPECT_EQ(moved->LocalPosition(), glm::vec3(1, 2, 3));
  // For unit quaternions a dot product of 1 means the same rotation, so this leaves room for the
  // rounding in the conversion from degrees, which an exact comparison would not.
  EXPECT_NEAR(glm::dot(moved->LocalRotation(), glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 1, 0))), 1.0f, 1e-6f);
  // A single number for "scale" applies to all three axes.
  EXPECT_EQ(moved->LocalScale(), glm::vec3(2.0f));
  EXPECT_FALSE(moved->GetGameObject().ActiveSelf());
  EXPECT_EQ(moved->GetGameObject().GetComponent<engine::RigidBody>()->Mass(), 5.0f);
  EXPECT_TRUE(moved->FindChild("Tip")->GetGameObject().GetComponent<engine::Collider>()->IsTrigger());

  // The part's own paths lead into its own copy; the placement's from the level's root.
  const auto* plainArm = plain->GetGameObject().GetComponent<engine::IKChain>();
  const auto* movedArm = moved->GetGameObject().GetComponent<engine::IKChain>();
  EXPECT_EQ(plainArm->Target(), plain->FindChild("Tip"));
  EXPECT_EQ(movedArm->Target(), level.GetTransform().FindChild("BoardParent"));
  // Stops the test before the indexing below if the joints did not come through.
  ASSERT_EQ(movedArm->Joints().size(), 2u);
  // Only "target" was set on this component. The joints still come from the part and lead into
  // this copy, so one component holds references read from two different roots.
  EXPECT_EQ(movedArm->Joints()[0].Get(), moved->FindChild("Tip"));
  EXPECT_EQ(movedArm->Joints()[1].Get(), moved);
}

TEST_F(ContentTemplateTest, TheOutermostPlacementDecides) {
  ContentFolder folder;
  AddPart(folder, "templates/parts/marker.json", Marker());
  // The root of this part is itself a placement, so the body's mass passes through up to three
  // layers: 2 in Marker, 7 here and, for B, 9 in the level.
  AddPart(folder, "templates/parts/heavy.json", ContentJson::parse(R"({
    "name": "Heavy Marker", "template": "Marker", "position": [0, 5, 0],
    "fields": {".:RigidBody": {"mass": 7, "bounce": 0.25}}
  })"));
  AddToLevel(folder, {
                         ContentJson::parse(R"({"template": "Heavy Marker", "name": "A"})"),
                         ContentJson::parse(R"({"template": "Heavy Marker", "name": "B", "position": [1, 0, 0],
                                                "fields": {".:RigidBody": {"mass": 9}}})"),
                     });
  const content::ContentLoadResult loaded = content::LoadContent(folder.Path());
  ASSERT_THAT(loaded.problems, IsEmpty());
  engine::GameObject& level = Build(loaded, "Level01");
  const engine::Transform* a = level.GetTransform().FindChild("A");
  const engine::Transform* b = level.GetTransform().FindChild("B");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  // A sets only a name, so the middle layer's position and mass show through.
  EXPECT_EQ(a->LocalPosition(), glm::vec3(0, 5, 0));
  EXPECT_EQ(a->GetGameObject().GetComponent<engine::RigidBody>()->Mass(), 7.0f);
  // The outer position replaces the inner one and is not added to it: the result is (1, 0, 0), not
  // (1, 5, 0).
  EXPECT_EQ(b->LocalPosition(), glm::vec3(1, 0, 0));
  EXPECT_EQ(b->GetGameObject().GetComponent<engine::RigidBody>()->Mass(), 9.0f);
  // Settings merge field by field. B sets only the mass, so the bounce from the middle layer
  // survives; replacing the component's whole set of fields would lose it.
  EXPECT_EQ(b->GetGameObject().GetComponent<engine::RigidBody>()->Bounciness(), 0.25f) << "the inner setting stays";
}

// ---- problems ----

struct BrokenPlacement {
  // Becomes the last part of the test's name, so it must be unique and made of letters, digits and
  // underscores.
  std::string name;
  std::vector<std::pair<std::string, ContentJson>> parts;  // file, document
  std::vector<ContentJson> placed;                         // added to Level01 from child 7 on
  // The complete list of problems in the order reported, each as file, JSON pointer and message.
  std::vector<std::string> expected;
  // Runs after the parts and placed objects are written, for changes that adding alone cannot
  // make. Cases without one leave it null.
  std::function<void(const ContentFolder&)> edit = nullptr;
};

// Each case breaks one rule and gives the exact text it must produce. The pointers follow JSON
// Pointer escaping: a '/' inside a key is written "~1", so the key "/Main Camera:Camera" appears
// as "~1Main Camera:Camera" in the pointer but unescaped in the quoted message.
std::vector<BrokenPlacement> Placements() {
  const std::string marker = "templates/parts/marker.json";
  // Builds the expected text for a problem in the first added object: at("/name: ...") gives
  // "templates/level_01.json: /children/7/name: ...". Problems in a part or in another file are
  // spelled out in their cases.
  auto at = [](const std::string& rest) { return kLevel + ": /children/7" + rest; };
  auto json = [](const char* text) { return ContentJson::parse(text); };
  return {
      {"UnknownTemplate", {}, {json(R"({"template": "Nope"})")}, {at("/template: no template named \"Nope\"")}},
      {"UnknownTemplateOfAnObjectOthersReferTo",
       // The level's LevelBehaviour names its board parent, now missing: that is not reported again.
       {},
       {},
       {kLevel + ": /children/6/template: no template named \"Nope\""},
       [](const ContentFolder& f) {
         // Child 6 is the sample's BoardParent. The replacement keeps that name, so the unknown
         // template is the only thing wrong with the object others refer to.
         f.Edit(kLevel, [](ContentJson& l) { l["children"][6] = {{"template", "Nope"}, {"name", "BoardParent"}}; });
       }},
      {"TemplateMadeFromACatalogue",
       {},
       {json(R"({"template": "Ball Red"})")},
       {at("/template: template \"Ball Red\" is made from balls.json: only the templates of files can be placed")}},
      {"KeyAPlacementCannotHave",
       {{marker, Marker()}},
       {json(R"({"template": "Marker", "children": []})")},
       {at("/children: a placed template has no key \"children\"")}},
      {"BadName",
       {{marker, Marker()}},
       {json(R"({"template": "Marker", "name": "a/b"})")},
       {at("/name: \"a/b\" cannot name an object: names are not empty, not \".\", and hold no '/' or ':'")}},
      {"FieldsOfNoComponent",
       {{marker, Marker()}},
       {json(R"({"template": "Marker", "fields": {"Tip:RigidBody": {"mass": 3}}})")},
       {at("/fields/Tip:RigidBody: \"Tip\" has no RigidBody")}},
      {"FieldsOutsideThePlacedTemplate",
       {{marker, Marker()}},
       {json(R"({"template": "Marker", "fields": {"/Main Camera:Camera": {"fieldOfView": 30}}})")},
       {at("/fields/~1Main Camera:Camera: \"/Main Camera:Camera\" is not inside the placed template \"Marker\"")}},
      {"ComponentTypeSet",
       {{marker, Marker()}},
       {json(R"({"template": "Marker", "fields": {".:RigidBody": {"type": "Collider"}}})")},
       {at("/fields/.:RigidBody/type: a placed component keeps its type")}},
      {"UnknownFieldSet",
       {{marker, Marker()}},
       {json(R"({"template": "Marker", "fields": {".:RigidBody": {"weight": 3}}})")},
       {at("/fields/.:RigidBody/weight: RigidBody has no field \"weight\"")}},
      {"BadValueSet",
       {{marker, Marker()}},
       {json(R"({"template": "Marker", "fields": {".:RigidBody": {"mass": -1}}})")},
       {at("/fields/.:RigidBody/mass: -1 is out of range: must be greater than 0")}},
      {"ReferenceSetIsReadFromThePlacingTemplate",
       {{marker, Marker()}},
       // "Tip" is the part's own child, but the level, where the value is written, has none.
       {json(R"({"template": "Marker", "fields": {".:IKChain": {"target": "Tip"}}})")},
       {at("/fields/.:IKChain/target: no object at \"Tip\"")}},
      {"RuleBrokenByASetField",
       {{"templates/parts/cup.json", json(R"({
          "name": "Cup", "components": [
            {"type": "CupBehaviour", "_trigger": ".:Collider#1", "_renderer": ".:Renderer", "_glowParticle": "Glow:ParticleSystem"},
            {"type": "Renderer"}, {"type": "Collider"}, {"type": "Collider", "trigger": true}],
          "children": [{"name": "Glow", "components": [{"type": "ParticleSystem"}]}]})")}},
       {json(R"({"template": "Cup", "fields": {".:CupBehaviour": {"_trigger": "Cup:Collider#0"}}})")},
       {at("/fields/.:CupBehaviour/_trigger: the collider is not a trigger (\"trigger\": true)")}},
      {"ProblemOfAPartIsReportedOnceAtThePart",
       {{marker, [] {
           ContentJson part = Marker();
           // Index 1 is the RigidBody in Marker(). The level places this part twice, yet one line
           // is expected, and it points into the part's file rather than at either placement.
           part["components"][1]["mass"] = -1;
           return part;
         }()}},
       {json(R"({"template": "Marker", "name": "One"})"), json(R"({"template": "Marker", "name": "Two"})")},
       {marker + ": /components/1/mass: -1 is out of range: must be greater than 0"}},
      {"PartNamedAsALevel",
       {{marker, Marker()}},
       {},
       {"levels.json: /Levels/1: \"Marker\" is a part (game.json \"parts\"): it is only placed inside templates"},
       [](const ContentFolder& f) { f.Edit("levels.json", [](ContentJson& l) { l["Levels"][1] = "Marker"; }); }},
      {"RootPlacementWithoutAName",
       {{marker, Marker()}, {"templates/parts/again.json", json(R"({"template": "Marker"})")}},
       {},
       {"templates/parts/again.json: /name: is missing"}},
      {"TemplatesPlacingEachOther",
       // Found from the level and from each part: one line, from the least name.
       {{"templates/parts/b.json", json(R"({"name": "B", "children": [{"template": "A"}]})")},
        {"templates/parts/a.json", json(R"({"name": "A", "children": [{"name": "Step", "children": [{"template": "B"}]}]})")}},
       {json(R"({"template": "B"})")},
       {"templates/parts/a.json: /children/0/children/0/template: templates placed in a cycle: \"A\" places \"B\", "
        "which places \"A\""}},
      {"TemplatePlacingItself",
       {{"templates/parts/a.json", json(R"({"name": "A", "children": [{"template": "A"}]})")}},
       {},
       {"templates/parts/a.json: /children/0/template: templates placed in a cycle: \"A\" places \"A\""}},
      {"PlacementsThatMultiplyBeyondTheLargestTree",
       // Each of the five places the next ten times: P0 would make 111111 objects, P1 11111.
       [] {
         // Counted from the inside, with 1 for each root: P4 has 1 + 10 = 11 objects, P3 1 + 10 *
         // 11 = 111, P2 1111, P1 11111 and P0 111111. Only P1 and P0 pass the limit of 10000, so
         // two lines are expected. The level places none of them: parts are checked even when
         // unused.
         std::vector<std::pair<std::string, ContentJson>> parts;
         for (int k = 0; k < 5; ++k) {
           ContentJson part{{"name", "P" + std::to_string(k)}, {"children", ContentJson::array()}};
           // P0 to P3 hold ten placements of the next part. P4 holds ten plain objects, which ends
           // the chain, so this is a matter of size and not a cycle.
           for (int i = 0; i < 10; ++i)
             part["children"].push_back(k < 4 ? ContentJson{{"template", "P" + std::to_string(k + 1)}, {"name", "c" + std::to_string(i)}}
                                              : ContentJson{{"name", "c" + std::to_string(i)}});
           parts.emplace_back("templates/parts/p" + std::to_string(k) + ".json", part);
         }
         return parts;
       }(),
       {},
       {"templates/parts/p0.json: /: its placed templates make more than 10000 objects, the most one tree may hold: "
        "are templates placed inside each other too often?",
        "templates/parts/p1.json: /: its placed templates make more than 10000 objects, the most one tree may hold: "
        "are templates placed inside each other too often?"}},
  };
}

// Needs no engine fixture: these cases end at loading and build no objects.
class BrokenPlacementTest : public ::testing::TestWithParam<BrokenPlacement> {};

TEST_P(BrokenPlacementTest, IsReportedOnceWhereItIsWritten) {
  ContentFolder folder;
  // Parts, then placed objects, then the edit: an edit may index into what the first two steps
  // left in the files.
  for (const auto& [file, document] : GetParam().parts) AddPart(folder, file, document);
  AddToLevel(folder, GetParam().placed);
  if (GetParam().edit) GetParam().edit(folder);
  const content::ContentLoadResult result = content::LoadContent(folder.Path());
  // Matches the whole list in order, so a repeated or follow-on problem fails the test just as a
  // missing one does.
  EXPECT_THAT(result.problems, ElementsAreArray(GetParam().expected));
  // A single problem is enough to withhold all the content, even when it lies in a part that
  // nothing places.
  EXPECT_EQ(result.content, nullptr);
}

// Names each test after its case instead of its index, so a failure shows which rule it concerns.
// A new case needs only an entry in Placements().
INSTANTIATE_TEST_SUITE_P(EachProblem, BrokenPlacementTest, ::testing::ValuesIn(Placements()),
                         [](const ::testing::TestParamInfo<BrokenPlacement>& paramInfo) { return paramInfo.param.name; });

}  // namespace
