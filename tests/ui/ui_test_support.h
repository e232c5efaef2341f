#pragma once
// Builders for UI tests: widgets on plain scene objects, contents wired the way the authored
// scene wires them, and the single instances the UI reads (the game controller's reward, the
// UI controller's maps).
#include <memory>
#include <string>
#include <vector>

#include "flow/base_scene_controller.h"
#include "flow/game_controller.h"
#include "platform/core/authoring.h"
#include "platform/ui/ui_widgets.h"
#include "support/engine_fixture.h"
#include "ui/base_content.h"
#include "ui/in_game_panel.h"
#include "ui/ui.h"
#include "ui/ui_controller.h"

// Adds a component and sets its authored fields before its creation and activation callbacks
// run, as a scene builder does.
template <class T, class Wire>
T& AddAuthored(engine::GameObject& object, Wire&& wire) {
  T* component = nullptr;
  {
    engine::Scene::CreationBatch batch(object.Scene());
    component = object.AddComponent<T>();
    wire(*component);
  }
  return *component;
}

// A scene controller that starts nothing, so the game controller can stand in for its reward.
class IdleSceneController final : public BaseSceneController {
 public:
  void Initialize() override {}
  void StartGame() override {}
};

class UiFixture : public EngineFixture {
 protected:
  engine::Image& MakeImage(const char* name, engine::Transform* parent = nullptr) {
    return *Make(name, parent).AddComponent<engine::Image>();
  }
  engine::Text& MakeText(const char* name, engine::Transform* parent = nullptr) {
    return *Make(name, parent).AddComponent<engine::Text>();
  }

  void InstallGameController(int winReward) {
    auto* scenes = Make("SceneController").AddComponent<IdleSceneController>();
    AddAuthored<GameController>(Make("GameController"), [&](GameController& game) {
      engine::SetField(game, "SceneController", engine::Ref<BaseSceneController>(scenes));
      engine::SetField(game, "_winReward", winReward);
    });
  }

  // An authored UI controller with its crossfade image (hidden, transparent) and an in-game
  // panel (hidden until the controller opens it at its first frame).
  UIController& InstallUIController() {
    crossfade = &MakeImage("Crossfade");
    crossfade->SetAlpha(0.0f);
    crossfade->GetGameObject().SetActive(false);
    engine::GameObject& inGameObject = Make("InGamePanel");
    inGameObject.SetActive(false);
    inGame = inGameObject.AddComponent<Panels::InGamePanel>();
    auto& ui = AddAuthored<UIController>(Make("UI"), [&](UIController& c) {
      engine::SetField(c, "CrossfadeImage", engine::Ref<engine::Image>(crossfade));
    });
    ui.PanelLists.Set(ContentTypes::InGamePanel, engine::Ref<BaseContent>(inGame));
    return ui;
  }

  static void RegisterPanel(ContentTypes type, BaseContent& content) {
    UIController::Instance().PanelLists.Set(type, engine::Ref<BaseContent>(&content));
  }
  static void RegisterPopup(ContentTypes type, BaseContent& content) {
    UIController::Instance().PopupLists.Set(type, engine::Ref<BaseContent>(&content));
  }

  std::vector<std::string> Errors() const { return log->Messages(engine::LogLevel::Error); }

  engine::Image* crossfade = nullptr;
  Panels::InGamePanel* inGame = nullptr;
};
