#pragma once
// UI widgets: images, texts and buttons on ordinary scene objects, placed in pixels under a
// canvas. Drawing comes with the window; here each widget is the state that tests observe.
#include <string>

#include <glm/glm.hpp>

#include "platform/core/component.h"
#include "platform/core/event.h"
#include "platform/core/tween.h"

namespace engine {

// The root of a UI tree. Its children are placed in pixels, origin bottom left.
class Canvas final : public Component {
 public:
  // The screen's size: the engine's setting when headless, the window's otherwise.
  float Width() const;
  float Height() const;
};

class Image final : public Component {
 public:
  const glm::vec4& Color() const { return _color; }
  void SetColor(const glm::vec4& color) { _color = color; }
  float Alpha() const { return _color.a; }
  void SetAlpha(float alpha) { _color.a = alpha; }

 private:
  glm::vec4 _color{1.0f};
};

class Text final : public Component {
 public:
  const std::string& GetText() const { return _text; }
  void SetText(std::string text) { _text = std::move(text); }

 private:
  std::string _text;
};

class Button final : public Component {
 public:
  // Bound by the authored UI.
  BoundEvent<> onClick;

  bool Interactable() const { return _interactable; }
  void SetInteractable(bool interactable) { _interactable = interactable; }
  // A press on the button: calls the bindings only while it is interactable and shown.
  // Returns whether they were called.
  bool Click();

 private:
  bool _interactable = true;
};

// Tweens of an image's colour, tied to the image's life.
class UiTweens {
 public:
  static TweenHandle Color(Image& image, const glm::vec4& color, float duration);
  // Only the alpha moves; the other channels stay as they are during the tween.
  static TweenHandle Alpha(Image& image, float alpha, float duration);
};

}  // namespace engine
