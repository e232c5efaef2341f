/*
 * Opens the settings popup on request and plays the confetti systems that are set; an unset one is
 * reported under its index, such as _confettiParticles[2], and the loop goes on.
 */
#include "ui/in_game_panel.h"

#include <string>

#include "ui/ui.h"

namespace Panels {

void InGamePanel::Open(const UiArgsPtr& /*uiArgs*/) {}

void InGamePanel::Close() {}

void InGamePanel::OnSettingsButtonClicked() { UI::Popup().ChangePopup(ContentTypes::SettingsPopup); }

void InGamePanel::PlayParticles() {
  for (std::size_t i = 0; i < _confettiParticles.size(); ++i)
    if (auto* particles = _missing.Get(_confettiParticles[i], *this, "_confettiParticles[" + std::to_string(i) + "]"))
      particles->Play();
}

}  // namespace Panels
