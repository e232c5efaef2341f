#pragma once
// Keys of the panels and popups, and the arguments a panel is opened with.
#include <memory>

// Popups lie below 100, panels from 101.
enum class ContentTypes { None = 0, SettingsPopup = 1, MainMenuPanel = 101, InGamePanel = 102, GameOverPanel = 104 };

class UiArgs {
 public:
  explicit UiArgs(bool useFadeTransition) : UseFadeTransition(useFadeTransition) {}
  virtual ~UiArgs() = default;

  bool UseFadeTransition;
};

class GameOverArgs final : public UiArgs {
 public:
  explicit GameOverArgs(bool isSuccess) : UiArgs(true), IsSuccess(isSuccess) {}
  // The arguments of either result, made once: they never change, and a level's end then costs
  // the heap nothing.
  static const std::shared_ptr<const GameOverArgs>& Of(bool isSuccess);

  bool IsSuccess;
};

inline const std::shared_ptr<const GameOverArgs>& GameOverArgs::Of(bool isSuccess) {
  static const auto success = std::make_shared<const GameOverArgs>(true);
  static const auto failure = std::make_shared<const GameOverArgs>(false);
  return isSuccess ? success : failure;
}

using UiArgsPtr = std::shared_ptr<const UiArgs>;
