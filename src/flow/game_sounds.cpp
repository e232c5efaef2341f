#include "flow/game_sounds.h"

#include <algorithm>

#include "flow/base_scene_controller.h"
#include "level/ball_behaviour.h"
#include "level/ball_launcher_behaviour.h"
#include "level/cup_behaviour.h"
#include "level/hand_movement_behaviour.h"
#include "level/level_behaviour.h"
#include "level/player_behaviour.h"
#include "platform/engine/engine.h"
#include "platform/physics/physics.h"
#include "platform/ui/ui_widgets.h"
#include "progress/game_settings.h"
#include "ui/moving_coins_element.h"
#include "ui/toggle_element.h"
#include "ui/ui.h"

namespace {

engine::Audio& Sound() { return engine::Engine::Current().Audio(); }

void Play(std::string_view name, float gain = 1.0f, float pitch = 1.0f,
          engine::SoundGroup group = engine::SoundGroup::Game) {
  Sound().Play(name, gain, pitch, group);
}

void PlayInterface(std::string_view name, float gain = 1.0f) {
  Sound().Play(name, gain, 1.0f, engine::SoundGroup::Interface);
}

}  // namespace

const std::vector<std::string_view>& GameSoundNames() {
  static const std::vector<std::string_view> names = {
      cue::kSwing, cue::kBat,  cue::kLaunch, cue::kCupRight, cue::kCupWrong,    cue::kOutOfPlay, cue::kHit,
      cue::kWin,   cue::kLoss, cue::kCoin,   cue::kCoinArrived, cue::kButton, cue::kSwitch};
  return names;
}

void GameSounds::PlayBatContact(float strength) {
  const float loudness = std::clamp(strength / kFullStrength, 0.0f, 1.0f);
  if (loudness <= 0.0f) return;
  // A soft touch is still heard; a hard one rings a little higher.
  Play(cue::kBat, 0.25f + 0.75f * loudness, 0.9f + 0.25f * loudness);
}

void GameSounds::OnStart() {
  _prepared = BaseSceneController::LevelPrepared.SubscribeScoped([this] {
    BindLevel();
    Sound().StartMusic();
  });
  _completed = LevelBehaviour::LevelCompleted.SubscribeScoped([](bool won) { Play(won ? cue::kWin : cue::kLoss); });
  _died = PlayerBehaviour::PlayerDied.SubscribeScoped([] { Play(cue::kHit); });
  _shot = BallLauncherBehaviour::BallShot.SubscribeScoped([] { Play(cue::kLaunch, 0.8f); });
  _swung = HandMovementBehaviour::Swung.SubscribeScoped([] { Play(cue::kSwing, 0.7f); });
  // The reward burst plays on the game-over panel, over a level that stands still.
  _coinLaunched = MovingCoinsElement::CoinLaunched.SubscribeScoped([] { PlayInterface(cue::kCoin, 0.8f); });
  _coinFirst = MovingCoinsElement::FirstCoinReachedTarget.SubscribeScoped([] { PlayInterface(cue::kCoinArrived); });
  _coin = MovingCoinsElement::CoinReachedTarget.SubscribeScoped([] { PlayInterface(cue::kCoinArrived, 0.8f); });
  _coinLast = MovingCoinsElement::LastCoinReachedTarget.SubscribeScoped([] { PlayInterface(cue::kCoinArrived); });
  // Content made later (a panel or popup that opens) is bound as it is shown.
  _content = UI::ContentChanged.SubscribeScoped([this](ContentTypes) { BindInterface(); });
  _leftPlay = engine::Engine::Current().Physics().BodyLeftPlay.SubscribeScoped([](engine::RigidBody& body) {
    if (body.GetGameObject().GetComponentInParent<BallBehaviour>() != nullptr) Play(cue::kOutOfPlay, 0.7f);
  });
  // A bat or the body meeting a ball; the character's own trigger reports nothing here.
  _contact = engine::Engine::Current().Physics().ContactBegan.SubscribeScoped([](const engine::Contact& contact) {
    const engine::Collider* a = contact.a.Get();
    const engine::Collider* b = contact.b.Get();
    if (a == nullptr || b == nullptr) return;
    const auto isBall = [](const engine::Collider& c) { return c.GetGameObject().GetComponentInParent<BallBehaviour>() != nullptr; };
    const auto isCharacter = [](const engine::Collider& c) { return c.GetGameObject().GetComponentInParent<PlayerBehaviour>() != nullptr; };
    if ((isBall(*a) && isCharacter(*b)) || (isBall(*b) && isCharacter(*a))) PlayBatContact(contact.impulse);
  });
  // The player's switches, as stored and as they change.
  Sound().SetEffectsEnabled(GameSettings::Effects());
  Sound().SetMusicEnabled(GameSettings::Music());
  _settings = GameSettings::Changed.SubscribeScoped([](Setting setting, bool on) {
    if (setting == Setting::Effects) Sound().SetEffectsEnabled(on);
    if (setting == Setting::Music) Sound().SetMusicEnabled(on);
  });
  BindInterface();
  BindLevel();
  // The first level may have been prepared before this started.
  if (GetGameObject().Scene().FindObjectOfType<LevelBehaviour>() != nullptr) Sound().StartMusic();
}

void GameSounds::OnUpdate() {
  // Play stands still while time does, and under the settings popup.
  Sound().SetPaused(engine::Time::IsPaused() || engine::Time::TimeScale() <= 0.0f);
}

template <class T>
bool GameSounds::Bound(const T& component) {
  const engine::ObjectId id = component.Id();
  if (std::find(_bound.begin(), _bound.end(), id) != _bound.end()) return true;
  _bound.push_back(id);
  return false;
}

void GameSounds::BindLevel() {
  // The previous level's cups are gone: their ids go with them.
  std::erase_if(_bound, [](const engine::ObjectId& id) { return engine::ObjectRegistry::Resolve(id) == nullptr; });
  for (CupBehaviour* cup : GetGameObject().Scene().FindObjectsOfType<CupBehaviour>()) {
    if (Bound(*cup)) continue;
    cup->BallDropped.Subscribe(
        [this](CupBehaviour& into, BallBehaviour& ball) { OnBallDropped(into, ball.BallColor); }, this);
  }
}

void GameSounds::BindInterface() {
  // Hidden panels and popups too: a popup says it changed before it shows.
  for (const engine::GameObject* root : GetGameObject().Scene().RootObjects()) {
    for (engine::Button* button : root->GetComponentsInChildren<engine::Button>(true)) {
      // A switch says so with a sound of its own.
      if (button->GetGameObject().GetComponent<ToggleElement>() != nullptr || Bound(*button)) continue;
      button->onClick.AddListener([] { PlayInterface(cue::kButton); }, this);
    }
    for (ToggleElement* toggle : root->GetComponentsInChildren<ToggleElement>(true)) {
      if (Bound(*toggle)) continue;
      toggle->OnToggleValueChanged.AddListener([](bool) { PlayInterface(cue::kSwitch); }, this);
    }
  }
}

void GameSounds::OnBallDropped(const CupBehaviour& cup, BallColor ball) {
  // A cup the goal asks nothing of takes any ball as a right one.
  const bool right = cup.WantedColor() == BallColor::None || cup.WantedColor() == ball;
  Play(right ? cue::kCupRight : cue::kCupWrong);
}
