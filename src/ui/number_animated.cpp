#include "ui/number_animated.h"

#include <memory>
#include <string>

#include "platform/core/tween.h"

void NumberAnimated::Number(int value) {
  AnimateNumber(value);
  _number = value;
}

void NumberAnimated::Set(int value) {
  _number = value;
  UpdateText(value);
}

void NumberAnimated::AnimateNumber(int value) {
  engine::Text* text = _missing.Get(_numberText, *this, "_numberText");
  if (text == nullptr) return;
  // The count runs on its own copy, so a later count starts from this one's end value.
  auto shown = std::make_shared<int>(_number);
  engine::Ref<NumberAnimated> self(this);
  // Tied to the text: a count stops with the widget it writes to.
  engine::Tweens::To([shown] { return *shown; }, [shown](int v) { *shown = v; }, value, 1.0f, text)
      .SetEase(engine::Ease::Linear)
      .OnUpdate([self, shown] {
        if (NumberAnimated* number = self.Get()) number->UpdateText(*shown);
      });
}

void NumberAnimated::UpdateText(int value) {
  if (engine::Text* text = _missing.Get(_numberText, *this, "_numberText")) text->SetText(std::to_string(value));
}
