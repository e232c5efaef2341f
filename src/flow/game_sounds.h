#pragma once
// Where the game's events meet its sounds: one component, added with the audio, that listens to
// the level, the UI and physics and plays the bank's cues on the engine's audio.
#include <string_view>
#include <vector>

#include "level/level_data.h"
#include "platform/core/component.h"
#include "platform/core/event.h"
#include "platform/core/object.h"

class CupBehaviour;

namespace cue {
inline constexpr std::string_view kSwing = "swing";
inline constexpr std::string_view kBat = "bat";
inline constexpr std::string_view kLaunch = "launch";
inline constexpr std::string_view kCupRight = "cup_right";
inline constexpr std::string_view kCupWrong = "cup_wrong";
inline constexpr std::string_view kOutOfPlay = "out_of_play";
inline constexpr std::string_view kHit = "hit";
inline constexpr std::string_view kWin = "win";
inline constexpr std::string_view kLoss = "loss";
inline constexpr std::string_view kCoin = "coin";
inline constexpr std::string_view kCoinArrived = "coin_arrived";
inline constexpr std::string_view kButton = "button";
inline constexpr std::string_view kSwitch = "switch";
}  // namespace cue

// Every sound the game plays: sounds.json must hold each.
const std::vector<std::string_view>& GameSoundNames();

class GameSounds final : public engine::Component {
 public:
  // A hand meets a ball: the harder (`strength`, the contact's impulse in N·s), the louder and
  // higher.
  static void PlayBatContact(float strength);
  // The strength at which a contact is heard at full gain.
  static constexpr float kFullStrength = 4.0f;

 protected:
  void OnStart() override;
  void OnUpdate() override;

 private:
  void BindLevel();
  void BindInterface();
  void OnBallDropped(const CupBehaviour& cup, BallColor ball);
  template <class T>
  bool Bound(const T& component);

  std::vector<engine::ObjectId> _bound;
  engine::ScopedSubscription _prepared;
  engine::ScopedSubscription _completed;
  engine::ScopedSubscription _died;
  engine::ScopedSubscription _shot;
  engine::ScopedSubscription _swung;
  engine::ScopedSubscription _coinLaunched;
  engine::ScopedSubscription _coinFirst;
  engine::ScopedSubscription _coin;
  engine::ScopedSubscription _coinLast;
  engine::ScopedSubscription _content;
  engine::ScopedSubscription _leftPlay;
  engine::ScopedSubscription _contact;
  engine::ScopedSubscription _settings;
};
