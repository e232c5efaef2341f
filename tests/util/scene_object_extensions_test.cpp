/*
 * Tests that GetOrAddComponent finds or creates a component on a scene object, and that it logs
 * and throws when the object cannot take one. A separate test checks how TypeName spells types in
 * namespaces.
 */
#include <gmock/gmock.h>

#include "support/engine_fixture.h"
#include "util/scene_object_extensions.h"
#include "util/type_name.h"

namespace {

class Widget final : public engine::Component {};

class SceneObjectExtensionsTest : public EngineFixture {};

TEST_F(SceneObjectExtensionsTest, ReturnsTheExistingComponentOrAddsOne) {
  auto& object = Make("o");
  Widget& added = SceneObjectExtensionsHandler::GetOrAddComponent<Widget>(object);
  // The handler added the component, so this direct call must find it instead of adding a second.
  Widget& again = SceneObjectExtensions::GetOrAddComponent<Widget>(object);
  EXPECT_EQ(&added, &again);
  EXPECT_EQ(object.GetComponents<Widget>().size(), 1u);
}

TEST_F(SceneObjectExtensionsTest, ObjectThatCannotTakeComponentsThrowsAfterLogging) {
  auto& object = Make("dying");
  engine::Destroy(object);
  try {
    SceneObjectExtensions::GetOrAddComponent<Widget>(object);
    FAIL() << "expected ComponentMissingException";
  } catch (const ComponentMissingException& e) {
    // The default text of std::exception varies between standard libraries, so it is asked for
    // instead of written out.
    EXPECT_STREQ(e.what(), std::exception().what()) << "the message stays the standard default";
  }
  EXPECT_TRUE(log->Contains(engine::LogLevel::Info, "Component not found and couldn't be applied."));
}

namespace Inner {
struct Named {};
}  // namespace Inner

TEST(TypeNameTest, NamesReadAsTheCodeSpellsThem) {
  // Namespaces are joined by dots, and an unnamed one has the same fixed spelling at the front.
  EXPECT_EQ(TypeName<Widget>(), "(anonymous namespace).Widget");
  EXPECT_EQ(TypeName<ComponentMissingException>(), "ComponentMissingException");
  EXPECT_EQ(TypeName<Inner::Named>(), "(anonymous namespace).Inner.Named");
}

}  // namespace
