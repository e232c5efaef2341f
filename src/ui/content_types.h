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

  bool IsSuccess;
};

using UiArgsPtr = std::shared_ptr<const UiArgs>;
