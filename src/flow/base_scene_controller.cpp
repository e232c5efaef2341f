/*
 * Reports the start and the end of a level to analytics, shows the result panel, advances the
 * stored progress and arms the next start. The cycle runs on events: a finished level opens the
 * panel, the panel's button updates the progress and requests a change, and the next crossfade
 * calls StartGame, which drops its own subscription. Both reports take their name from the stored
 * player level, so that number may move only between a completion report and the next start.
 */
#include "flow/base_scene_controller.h"

#include <memory>
#include <string>

#include "platform/engine/engine.h"
#include "progress/player_data.h"
#include "ui/content_types.h"
#include "ui/game_over_panel.h"
#include "ui/ui.h"
#include "ui/ui_controller.h"
#include "util/numeric_extensions.h"
#include "util/type_name.h"

namespace {

std::string LevelName() { return "Level" + std::to_string(PlayerData::PlayerLevel()); }

}  // namespace

void BaseSceneController::Initialize() { RegisterEvents(); }

void BaseSceneController::RegisterEvents() {
  LevelBehaviour::LevelCompleted.Subscribe<&BaseSceneController::OnLevelCompleted>(this);
  UIController::CrossFadeInitiated.Subscribe<&BaseSceneController::OnCrossFadeStart>(this);
  GameOverPanel::GameOverAnimationsEnded.Subscribe<&BaseSceneController::OnGameOverButtonPressed>(this);
}

void BaseSceneController::UnregisterEvents() {
  LevelBehaviour::LevelCompleted.Unsubscribe<&BaseSceneController::OnLevelCompleted>(this);
  UIController::CrossFadeInitiated.Unsubscribe<&BaseSceneController::OnCrossFadeStart>(this);
  GameOverPanel::GameOverAnimationsEnded.Unsubscribe<&BaseSceneController::OnGameOverButtonPressed>(this);
}

void BaseSceneController::StartGame() {
  engine::Log::Info("Start game sequence. SceneController type: " + DynamicTypeName(*this));
  LevelPrepared.Raise();
  // One press arms one start. Left subscribed, every later crossfade would start a level again.
  UIController::CrossFadeInitiated.Unsubscribe<&BaseSceneController::StartGame>(this);
  const std::string name = LevelName();
  engine::Log::Info(name);
  engine::Engine::Current().Analytics().AddProgressionEvent(engine::ProgressionStatus::Start, name);
}

void BaseSceneController::AbandonHandOver() {
  UIController::CrossFadeInitiated.Unsubscribe<&BaseSceneController::StartGame>(this);
  UIController::Instance().LiftCover();
}

void BaseSceneController::OnLevelCompleted(bool isSuccess) {
  const std::string name = LevelName();
  engine::Log::Info(name);
  // A lost level is reported as Complete too; only the value, 1 or -1, tells the two apart.
  engine::Engine::Current().Analytics().AddProgressionEvent(engine::ProgressionStatus::Complete, name,
                                                           isSuccess ? 1 : -1);
  UI::Panel().ChangePanel(ContentTypes::GameOverPanel, GameOverArgs::Of(isSuccess));
}

void BaseSceneController::OnCrossFadeStart() {}

void BaseSceneController::OnGameOverButtonPressed(bool isSuccessButton) {
  // A win at stored level 4 stores 5, but the win that ends an unfinished tutorial only sets its
  // flag and leaves the number alone. A loss changes neither.
  if (isSuccessButton) {
    if (!PlayerData::IsTutorialCompleted() && !TutorialLevels.empty()) {
      engine::Log::Info("Tutorial level completed succesfully");
      PlayerData::IsTutorialCompleted(true);
    } else {
      // A stored level at the largest int stays there rather than wrapping negative.
      PlayerData::PlayerLevel(NumericExtensions::SaturatingAdd(PlayerData::PlayerLevel(), 1));
      engine::Log::Info("Player Level increased. New level : " + std::to_string(PlayerData::PlayerLevel()));
    }
  }
  LevelChangeRequested.Raise();
  // StartGame is virtual, so the call through this member pointer reaches the subclass's override,
  // which sets up the level before it runs the base body.
  UIController::CrossFadeInitiated.Subscribe<&BaseSceneController::StartGame>(this);
}

LevelBehaviour* BaseSceneController::SpawnLevel(const engine::Template<LevelBehaviour>& levelToLoad, bool resetPosition,
                                                bool resetScale) {
  if (!levelToLoad) return nullptr;
  engine::GameObject& root = GetGameObject().Scene().Instantiate(*levelToLoad.Get());
  auto* level = root.GetComponent<LevelBehaviour>();
  if (level == nullptr) {
    // Not a level: nothing of it may stay in the scene.
    engine::Destroy(root);
    return nullptr;
  }
  engine::Transform& t = level->GetTransform();
  if (resetPosition) t.SetLocalPosition(glm::vec3(0.0f));
  if (resetScale) t.SetLocalScale(glm::vec3(1.0f));
  return level;
}

// `count` must not be 0, as the remainder divides by it. The remainder takes the sign of `value`:
// with 5 entries, 7 gives 2, while -1 gives -1 and is lifted to 4.
std::size_t BaseSceneController::WrapIndex(long long value, std::size_t count) {
  const long long n = static_cast<long long>(count);
  long long r = value % n;
  if (r < 0) r += n;
  return static_cast<std::size_t>(r);
}
