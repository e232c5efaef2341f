#pragma once
// The panel shown while a level is played: the settings button, confetti and the tap hint.
#include <vector>

#include "platform/render/rendering.h"
#include "ui/base_content.h"
#include "ui/missing_widgets.h"
#include "ui/tap_tutorial.h"

namespace Panels {

class InGamePanel final : public BaseContent {
 public:
  void Open(const UiArgsPtr& uiArgs) override;
  void Close() override;

  void OnSettingsButtonClicked();
  void PlayParticles();

  template <class Visit>
  void Reflect(Visit&& visit) {
    visit("_confettiParticles", _confettiParticles);
    visit("_tap", _tap);
  }

 private:
  std::vector<engine::Ref<engine::ParticleSystem>> _confettiParticles;
  // Runs on its own activation; the panel only carries it.
  engine::Ref<TapTutorial> _tap;
  MissingWidgets _missing;
};

}  // namespace Panels
