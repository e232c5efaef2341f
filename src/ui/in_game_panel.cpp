#include "ui/in_game_panel.h"

#include <string>

#include "ui/ui.h"

namespace Panels {

void InGamePanel::Open(const UiArgsPtr& /*uiArgs*/) {}

void InGamePanel::Close() {}

void InGamePanel::OnSettingsButtonClicked() { UI::Popup().ChangePopup(ContentTypes::SettingsPopup); }

void InGamePanel::PlayParticles() {
  // The field's name is only made for a report: a score plays this in the middle of play.
  for (std::size_t i = 0; i < _confettiParticles.size(); ++i) {
    if (auto* particles = _confettiParticles[i].Get())
      particles->Play();
    else
      _missing.Report(*this, "_confettiParticles[" + std::to_string(i) + "]");
  }
}

}  // namespace Panels
