#include "platform/ui/ui_widgets.h"

#include "platform/core/input.h"

namespace engine {

float Canvas::Width() const { return Screen::Width(); }
float Canvas::Height() const { return Screen::Height(); }

bool Button::Click() {
  if (!_interactable || !IsActiveAndEnabled()) return false;
  onClick.Invoke();
  return true;
}

TweenHandle UiTweens::Color(Image& image, const glm::vec4& color, float duration) {
  Image* target = &image;  // valid while the tween lives: it is tied to the image
  return Tweens::To([target] { return target->Color(); }, [target](const glm::vec4& c) { target->SetColor(c); },
                    color, duration, target);
}

TweenHandle UiTweens::Alpha(Image& image, float alpha, float duration) {
  Image* target = &image;
  return Tweens::To([target] { return target->Alpha(); }, [target](float a) { target->SetAlpha(a); }, alpha,
                    duration, target);
}

}  // namespace engine
