// The sample content loads clean, installs, and plays: the game starts on the tutorial, and the
// references that the data files wire land on the right objects of each instance.
#include <gmock/gmock.h>

#include "content/content_loader.h"
#include "content/content_test_support.h"
#include "flow/game_controller.h"
#include "flow/minigame_scene_controller.h"
#include "flow/standalone_scene_controller.h"
#include "level/ball_factory.h"
#include "level/camera_controller.h"
#include "level/cup_behaviour.h"
#include "platform/core/authoring.h"
#include "platform/core/object_pool.h"
#include "progress/player_data.h"
#include "support/engine_fixture.h"
#include "support/level_fixture.h"
#include "ui/game_over_panel.h"
#include "ui/moving_coins_element.h"
#include "ui/toggle_element.h"
#include "ui/ui.h"
#include "ui/ui_controller.h"

using engine::GetField;
using engine::LogLevel;
using engine::Ref;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Loads and installs content into the fixture's scene and looks objects up by path. Frames and
// scene are made public because ExpectMinigameMode, a free function, calls them on the fixture it
// is handed.
class ContentInstallTest : public EngineFixture {
 public:
  using EngineFixture::Frames;
  using EngineFixture::scene;

 protected:
  // The load result is kept in the member, not in a local, so that a test can still look up
  // templates in it after installing. Problems are reported without stopping the test.
  content::InstalledContent Install(const std::filesystem::path& folder) {
    loaded = content::LoadContent(folder);
    EXPECT_THAT(loaded.problems, IsEmpty());
    return content::InstallContent(loaded, scene());
  }

  // Walks a slash-separated path from a root object down, one name per round. "Canvas/Currency"
  // first scans the roots for "Canvas", then asks that transform for its child "Currency". A name
  // that is not found ends the walk with null.
  engine::GameObject* Find(const std::string& path) {
    engine::Transform* at = nullptr;
    std::size_t start = 0;
    // The test is <= because start may equal the length: an empty path still looks for a root with
    // an empty name, and a trailing slash for a child with one.
    while (start <= path.size()) {
      const std::size_t end = path.find('/', start);
      const std::string name = path.substr(start, end == std::string::npos ? std::string::npos : end - start);
      if (at == nullptr) {
        for (engine::GameObject* root : scene().RootObjects())
          if (root->Name() == name) at = &root->GetTransform();
      } else {
        at = at->FindChild(name);
      }
      // A null here must end the walk, or the next round would take it for the start and search
      // the roots again for a name from deeper in the path.
      if (at == nullptr || end == std::string::npos) break;
      start = end + 1;
    }
    return at != nullptr ? &at->GetGameObject() : nullptr;
  }

  content::ContentLoadResult loaded;
};

// Runs the whole opening in order: install, first frame, winning drop, reward, next level. Each
// stage relies on the state left by the one before, so the steps can not be reordered.
TEST_F(ContentInstallTest, SampleStartsOnTheTutorialAndPlaysItToTheReward) {
  const content::InstalledContent made = Install(SampleContent());
  ASSERT_TRUE(made);
  EXPECT_EQ(world->Settings().screenWidth, 1080.0f);
  auto* controller = dynamic_cast<StandaloneSceneController*>(made.sceneController.Get());
  ASSERT_NE(controller, nullptr);
  EXPECT_EQ(controller->Levels.size(), 2u);
  EXPECT_EQ(controller->LevelDatas.size(), 2u);
  EXPECT_EQ(GetField<Ref<BaseSceneController>>(*made.game, "SceneController").Get(), controller);
  EXPECT_EQ(made.game->WinReward(), 10);

  Frames(1);
  EXPECT_EQ(UI::Panel().CurrentPanel(), ContentTypes::InGamePanel);
  ASSERT_NE(controller->GetCurrentLevel(), nullptr);
  EXPECT_EQ(controller->GetCurrentLevel()->GetGameObject().Name(), "Tutorial");
  // ElementsAre wants exactly these Info messages in this order, so one more Info line during
  // startup fails the test.
  EXPECT_THAT(log->Messages(LogLevel::Info),
              ElementsAre("Start game sequence. SceneController type: StandaloneSceneController", "Level1"));
  EXPECT_EQ(Find("Canvas/InGamePanel/Level")->GetComponent<engine::Text>()->GetText(), "Level 1");
  EXPECT_TRUE(Find("Canvas/InGamePanel/TapTutorial/Container")->ActiveSelf()) << "the tap hint shows on a fresh game";
  // The cover is authored shown: it fades only if the UI controller heard the first LevelPrepared.
  Frames(40);
  // The lookup has to return inactive children as well, since the cover is expected to exist and
  // be switched off.
  EXPECT_FALSE(Find("Canvas/Crossfade")->ActiveSelf());

  // The tutorial's record marks cup 0 for Blue: a Blue ball there wins after 1.5 s.
  LevelParts parts = PartsOf(*controller->GetCurrentLevel());
  // Fatal, because the cups are indexed right after.
  ASSERT_EQ(parts.cups.size(), 3u);
  EXPECT_TRUE(parts.cups[0]->GetGameObject().ActiveSelf());
  EXPECT_FALSE(parts.cups[1]->GetGameObject().ActiveSelf());
  DropIntoCup(*parts.cups[0], *made.balls->GetBall(BallColor::Blue));
  // Just past the 1.5 s the win takes, so the panel must be up by now.
  clock->AdvanceSeconds(1.6);
  ASSERT_EQ(UI::Panel().CurrentPanel(), ContentTypes::GameOverPanel);
  EXPECT_TRUE(Find("Canvas/GameOverPanel/Success")->ActiveSelf());
  EXPECT_FALSE(Find("Canvas/GameOverPanel/Failed")->ActiveSelf());
  EXPECT_EQ(Find("Canvas/GameOverPanel/Reward")->GetComponent<engine::Text>()->GetText(), "10");

  // The success button is bound to the panel: the burst credits the reward, and the crossfade
  // brings the first regular level.
  ASSERT_TRUE(Find("Canvas/GameOverPanel/Success/SuccessButton")->GetComponent<engine::Button>()->Click());
  clock->AdvanceSeconds(2.85 + 0.6);
  // The same 10 that WinReward() gave above, credited once however many coins the burst shows.
  EXPECT_EQ(PlayerData::PlayerSoftCurrency(), 10);
  EXPECT_TRUE(PlayerData::IsTutorialCompleted());
  EXPECT_EQ(controller->GetCurrentLevel()->GetGameObject().Name(), "Level01");
  EXPECT_EQ(Find("Canvas/Currency/Amount")->GetComponent<engine::Text>()->GetText(), "10");
  // Covers everything since the install, so an error logged at any stage shows up here.
  EXPECT_THAT(log->Messages(LogLevel::Error), IsEmpty());
}

// Two instances of one template live side by side. References must resolve inside each copy; one
// resolved against the template or the other copy would point at the wrong object.
TEST_F(ContentInstallTest, EachInstanceReferencesItsOwnObjects) {
  Install(SampleContent());
  const engine::TemplatePtr source = content::FindTemplate(*loaded.content, "Level01");
  ASSERT_NE(source, nullptr);
  engine::GameObject& first = scene().Instantiate(*source);
  engine::GameObject& second = scene().Instantiate(*source);
  // Filled level by level: entries 0 to 2 are the first instance's cups, 3 to 5 the second's.
  std::vector<engine::Collider*> triggers;
  for (engine::GameObject* level : {&first, &second}) {
    LevelParts parts = PartsOf(*level->GetComponent<LevelBehaviour>());
    ASSERT_EQ(parts.cups.size(), 3u);
    for (std::size_t i = 0; i < parts.cups.size(); ++i) {
      CupBehaviour& cup = *parts.cups[i];
      EXPECT_EQ(cup.GetGameObject().Name(), "Cup" + std::to_string(i));
      // "Cup0:Collider#1": the second collider of the cup's own object, past its solid walls.
      engine::Collider& trigger = TriggerOf(cup);
      // Addresses are compared, so an equal collider on another cup does not pass. at(1) throws if
      // the object has fewer than two colliders.
      EXPECT_EQ(&trigger, cup.GetGameObject().GetComponents<engine::Collider>().at(1));
      EXPECT_TRUE(trigger.IsTrigger());
      EXPECT_FALSE(trigger.Enabled());
      EXPECT_EQ(&RendererOf(cup), cup.GetComponent<engine::Renderer>());
      EXPECT_EQ(GlowOf(cup).GetTransform().Parent(), &cup.GetTransform());
      triggers.push_back(&trigger);
    }
    EXPECT_TRUE(parts.level->GetTransform().IsChildOf(level->GetTransform()));
    EXPECT_EQ(parts.launchers.size(), 2u);
    // Index 1 on both sides: the second spawn point has to hang under the second launcher, so
    // swapped references fail.
    EXPECT_EQ(parts.spawnPoints[1]->GetTransform().Parent(), &parts.launchers[1]->GetTransform());
    EXPECT_EQ(parts.boardParent->GetGameObject().Name(), "BoardParent");
    EXPECT_EQ(parts.boardParent->GetTransform().Parent(), &level->GetTransform());
    EXPECT_EQ(parts.leftRope->RestLength(), 12.0f);
    EXPECT_EQ(parts.leftRopeHandle->GetRope(), parts.leftRope.Get());
    EXPECT_EQ(parts.leftRopeHandle->Target(), &parts.player->GetTransform());
    EXPECT_EQ(parts.rightHandTarget->GetTransform().Parent(), &parts.hands->GetTransform());
    EXPECT_EQ(parts.ragdoll.Get(), parts.player->GetComponent<engine::RagdollSwitcher>());
  }
  // Pairs the same cup of both instances: i = 0 compares entry 0 with entry 3, Cup0 with Cup0. The
  // fatal size check in the loop guarantees six entries.
  for (std::size_t i = 0; i < 3; ++i) EXPECT_NE(triggers[i], triggers[i + 3]) << "no reference leaks across instances";
  // Placement: Euler degrees about y turn the board parent.
  const glm::vec3 forward = first.GetTransform().FindChild("BoardParent")->Forward();
  // With z = 0.866 this is a unit vector (0.25 + 0.75 = 1) lying flat, 30 degrees from the z axis
  // toward negative x. The tolerance absorbs float trigonometry.
  EXPECT_NEAR(forward.x, -0.5f, 1e-5f);
  EXPECT_NEAR(forward.z, 0.8660254f, 1e-5f);
}

// The first half checks wired references by address and tuned values by field name; the second
// half clicks buttons to prove that the bindings reach their handlers.
TEST_F(ContentInstallTest, SceneReferencesAndBindingsReachTheirObjects) {
  const content::InstalledContent made = Install(SampleContent());
  engine::GameObject* coins = Find("Canvas/GameOverPanel/Coins");
  ASSERT_NE(coins, nullptr);
  auto& burst = *coins->GetComponent<MovingCoinsElement>();
  EXPECT_EQ(burst.Target.Get(), &Find("Canvas/Currency")->GetTransform());
  const auto& list = GetField<std::vector<Ref<engine::Transform>>>(burst, "_coinList");
  // Fatal, because entry 3 is read next. Its name also shows that the list keeps the authored
  // order.
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[3]->GetGameObject().Name(), "Coin3");
  EXPECT_EQ(GetField<engine::Ease>(burst, "_shrinkEase"), engine::Ease::InQuart) << "from game.json";
  EXPECT_EQ(GetField<float>(*made.ui, "CrossfadeImageFadeTime"), 0.5f);
  EXPECT_EQ(GetField<engine::Ease>(*made.ui, "CrossfadeEaseType"), engine::Ease::InQuad);
  EXPECT_EQ(made.ui->CrossfadeImage.Get(), Find("Canvas/Crossfade")->GetComponent<engine::Image>());
  EXPECT_EQ(made.ui->PopupLists.Get(ContentTypes::SettingsPopup)->GetGameObject().Name(), "SettingsPopup");
  EXPECT_EQ(CameraController::Instance().MainCamera.Get(), Find("Main Camera")->GetComponent<engine::Camera>());
  EXPECT_EQ(made.assets->ColorMatPairs.Get(BallColor::Red)->name, "Cup Red");
  EXPECT_EQ(made.assets->DefaultCupMaterial->name, "Empty Cup");
  EXPECT_TRUE(engine::ObjectPool::Instance().IsRegistered(*made.balls->BallColorPairs.Get(BallColor::Red).Get()));

  // The game needs a frame to start and show the in-game panel, which holds the settings button.
  Frames(1);
  // The settings button opens the popup; a switch's click goes through the switch to the
  // popup's handler, which logs the new value.
  ASSERT_TRUE(Find("Canvas/InGamePanel/SettingsButton")->GetComponent<engine::Button>()->Click());
  EXPECT_EQ(UI::Popup().CurrentPopup(), ContentTypes::SettingsPopup);
  EXPECT_TRUE(Find("Canvas/SettingsPopup")->ActiveSelf());
  ASSERT_TRUE(Find("Canvas/SettingsPopup/Sfx")->GetComponent<engine::Button>()->Click());
  // One click turns the switch off, so it must have started on. The state shows that the switch
  // itself changed, the log line that the popup's handler was told.
  EXPECT_EQ(Find("Canvas/SettingsPopup/Sfx")->GetComponent<ToggleElement>()->State(), ToggleState::Deactive);
  EXPECT_TRUE(log->Contains(LogLevel::Info, "Sfx: False"));
  ASSERT_TRUE(Find("Canvas/SettingsPopup/CloseButton")->GetComponent<engine::Button>()->Click());
  EXPECT_FALSE(Find("Canvas/SettingsPopup")->ActiveSelf());
}

TEST_F(ContentInstallTest, BallsAndBoardsAreBuiltFromTheirShortForms) {
  const content::InstalledContent made = Install(SampleContent());
  BallBehaviour* ball = made.balls->GetBall(BallColor::Green);
  ASSERT_NE(ball, nullptr);
  EXPECT_EQ(ball->BallColor, BallColor::Green);
  // The ball's stored reference must be the body on its own object, not merely some body.
  EXPECT_EQ(&BodyOf(*ball), ball->GetComponent<engine::RigidBody>());
  EXPECT_EQ(BodyOf(*ball).Bounciness(), 0.4f);
  EXPECT_EQ(std::get<engine::SphereShape>(ColliderOf(*ball).Shape()).radius, 0.25f);
  EXPECT_EQ(ball->GetComponent<engine::Renderer>()->GetMaterial()->name, "Cup Green") << "the colour's material";

  engine::GameObject& parent = Make("parent");
  BallBoardBehaviour* board = made.boards->GetBoard(BallCountType::Quadruple, &parent.GetTransform());
  ASSERT_NE(board, nullptr);
  EXPECT_EQ(board->SlotCount(), 4);
  const auto& slots = GetField<std::vector<Ref<engine::Transform>>>(*board, "_ballPositions");
  // The slots are transforms parented to the board, so the local position checked next is relative
  // to the board.
  EXPECT_EQ(slots[2]->GetTransform().Parent(), &board->GetTransform());
  EXPECT_NEAR(slots[2]->LocalPosition().x, 0.4f, 1e-6f);
}

// The minigame mode, chosen by game.json or forced at install over a standalone game.json.
void ExpectMinigameMode(ContentInstallTest& test, bool forced) {
  ContentFolder folder;
  // When forced, game.json keeps its standalone setting, so the install option alone has to bring
  // the minigame controller.
  if (!forced) folder.Edit("game.json", [](ContentJson& g) { g["sceneController"] = "minigame"; });
  // The order matters: Level02 becomes entry 0 and Tutorial entry 1, which the checks below rely
  // on.
  folder.Edit("levels.json", [](ContentJson& l) { l["Minigames"] = {"Level02", "Tutorial"}; });
  const content::ContentLoadResult loaded = content::LoadContent(folder.Path());
  // A fatal assertion returns from this function only, which is enough as both callers do nothing
  // after it.
  ASSERT_THAT(loaded.problems, IsEmpty());
  content::InstallOptions options;
  options.minigame = forced;
  const content::InstalledContent made = content::InstallContent(loaded, test.scene(), options);
  auto* controller = dynamic_cast<MinigameSceneController*>(made.sceneController.Get());
  ASSERT_NE(controller, nullptr);
  ASSERT_EQ(controller->Levels.size(), 2u);
  EXPECT_EQ(controller->Levels[0].Name(), "Level02");
  test.Frames(3);
  // Stored level 1 of two minigames places entry 1; it is placed, not initialised.
  EXPECT_NE(test.scene().FindActiveObject("Tutorial"), nullptr);
  // Entry 0 must stay out of the scene: 1 % 2 = 1 selects Tutorial alone.
  EXPECT_EQ(test.scene().FindActiveObject("Level02"), nullptr);
}

TEST_F(ContentInstallTest, MinigameModeFromGameJson) { ExpectMinigameMode(*this, false); }
TEST_F(ContentInstallTest, MinigameModeForcedAtInstall) { ExpectMinigameMode(*this, true); }

// The unedited sample lists no minigames, so the content loads but the forced mode has nothing to
// run.
TEST_F(ContentInstallTest, ForcedMinigameModeNeedsMinigames) {
  loaded = content::LoadContent(SampleContent());
  content::InstallOptions options;
  options.minigame = true;
  EXPECT_FALSE(content::InstallContent(loaded, scene(), options));
  // Zero objects in all, so the refusal has to come before the first object is created.
  EXPECT_EQ(scene().ObjectCount(), 0u);
  EXPECT_TRUE(log->Contains(LogLevel::Error,
                            "The minigame mode needs levels.json \"Minigames\", which is empty; nothing was installed."));
}

TEST_F(ContentInstallTest, ContentWithProblemsInstallsNothing) {
  ContentFolder folder;
  // A negative reward is the single fault put in, which is why the message below counts 1.
  folder.Edit("game.json", [](ContentJson& g) { g["_winReward"] = -1; });
  const content::ContentLoadResult broken = content::LoadContent(folder.Path());
  ASSERT_FALSE(broken.Ok());
  EXPECT_EQ(broken.content, nullptr);
  // Compared with the count after the call, so a partly built scene would be noticed.
  const std::size_t before = scene().ObjectCount();
  EXPECT_FALSE(content::InstallContent(broken, scene()));
  EXPECT_EQ(scene().ObjectCount(), before);
  // The wording is matched as logged: the count followed by a fixed "problems", even for one.
  EXPECT_TRUE(log->Contains(LogLevel::Error, "The content has 1 problems; nothing was installed."));
}

}  // namespace
