/*
 * Holds the widget logic behind the layout and input: canvas scaling, anchor following, button
 * clicks and tints, and image tweens.
 */
#include "platform/ui/ui_widgets.h"

#include <algorithm>

#include "platform/core/input.h"
#include "platform/core/registry.h"
#include "platform/core/transform.h"

namespace engine {

float Canvas::Width() const { return Screen::Width(); }
float Canvas::Height() const { return Screen::Height(); }

float Canvas::ScaleFactor() const {
  const float byWidth = Width() / _reference.x;
  const float byHeight = Height() / _reference.y;
  // On a 540 by 1200 screen with a 1080 by 1920 reference, the width gives 0.5 and the height
  // 0.625; Expand takes 0.5, so Size is 1080 by 2400.
  const float s = _match == Match::Width ? byWidth : _match == Match::Height ? byHeight : std::min(byWidth, byHeight);
  // The floor keeps Size from dividing by zero when the screen has no extent.
  return s > 1e-6f ? s : 1e-6f;
}

glm::vec2 Canvas::Size() const { return glm::vec2(Width(), Height()) / ScaleFactor(); }

const std::vector<Canvas*>& Canvas::All() { return Registry<Canvas>::All(); }
void Canvas::OnCreate() { Registry<Canvas>::Add(this); }
void Canvas::OnDestroy() { Registry<Canvas>::Remove(this); }

void RectTransform::FollowAnchor(const glm::vec2& anchor) {
  // The first layout adds the whole anchor point, later ones only its change, which keeps the
  // offset. With offset 10, an anchor at 500 gives 510; moved to 600, it gives 610.
  const glm::vec2 shift = _laidOut ? anchor - _appliedAnchor : anchor;
  _appliedAnchor = anchor;
  _laidOut = true;
  if (shift == glm::vec2(0.0f)) return;
  Transform& t = GetTransform();
  t.SetLocalPosition(t.LocalPosition() + glm::vec3(shift, 0.0f));
}

bool Button::Click() {
  if (!_interactable || !IsActiveAndEnabled()) return false;
  onClick.Invoke();
  return true;
}

glm::vec4 Button::Tint() const {
  if (!_interactable) return disabledTint;
  return _pressed ? pressedTint : glm::vec4(1.0f);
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
