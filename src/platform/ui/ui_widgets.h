#pragma once
// UI widgets: images, texts and buttons on ordinary scene objects under a canvas. A canvas's
// transform maps its reference pixels onto the screen, so a widget's world position is in screen
// pixels (origin bottom left), as the coin burst and the bot read it.
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "platform/core/component.h"
#include "platform/core/event.h"
#include "platform/core/tween.h"

namespace engine {

struct UiTexture;

// The root of a UI tree. Its content is laid out for a reference resolution and scaled to the
// screen by its width or by its height, so the matched side always spans the same content; or by
// whichever keeps all of the reference on the screen (by width on a phone held upright, by height
// in a landscape window).
class Canvas final : public Component {
 public:
  enum class Match { Width, Height, Expand };

  // The screen's size: the engine's setting when headless, the window's otherwise.
  float Width() const;
  float Height() const;

  glm::vec2 ReferenceResolution() const { return _reference; }
  void SetReferenceResolution(const glm::vec2& size) { _reference = glm::max(size, glm::vec2(1.0f)); }
  Match MatchSide() const { return _match; }
  void SetMatchSide(Match match) { _match = match; }
  // Screen pixels per reference pixel.
  float ScaleFactor() const;
  // The canvas in reference pixels: the screen divided by the scale factor.
  glm::vec2 Size() const;
  // Every canvas created and not yet destroyed, shown or not.
  static const std::vector<Canvas*>& All();

 protected:
  void OnCreate() override;
  void OnDestroy() override;

 private:
  glm::vec2 _reference{1080.0f, 1920.0f};
  Match _match = Match::Width;
};

// A widget's rectangle in its parent's. The anchors are fractions of the parent's rectangle; the
// object's local position is its pivot's offset from the anchors' point (kept when the parent
// changes size); `size` adds to the span between the anchors. An object under a canvas without
// one fills its parent, with its pivot at the bottom left.
class RectTransform final : public Component {
 public:
  glm::vec2 anchorMin{0.5f};
  glm::vec2 anchorMax{0.5f};
  glm::vec2 pivot{0.5f};
  glm::vec2 size{100.0f};

  // Moves the object with its anchors' point in the parent (the layout's step).
  void FollowAnchor(const glm::vec2& anchor);

 private:
  // The anchors' point last applied to the local position, once laid out.
  glm::vec2 _appliedAnchor{0.0f};
  bool _laidOut = false;
};

class Image final : public Component {
 public:
  const glm::vec4& Color() const { return _color; }
  void SetColor(const glm::vec4& color) { _color = color; }
  float Alpha() const { return _color.a; }
  void SetAlpha(float alpha) { _color.a = alpha; }

  // Multiplies the colour; none draws the colour alone.
  const std::shared_ptr<const UiTexture>& Texture() const { return _texture; }
  void SetTexture(std::shared_ptr<const UiTexture> texture) { _texture = std::move(texture); }
  // In reference pixels; the corners are drawn round and smooth.
  float CornerRadius() const { return _cornerRadius; }
  void SetCornerRadius(float radius) { _cornerRadius = radius > 0.0f ? radius : 0.0f; }
  // A target takes the presses on it, so that nothing drawn beneath sees them.
  bool RaycastTarget() const { return _raycastTarget; }
  void SetRaycastTarget(bool target) { _raycastTarget = target; }

 private:
  glm::vec4 _color{1.0f};
  std::shared_ptr<const UiTexture> _texture;
  float _cornerRadius = 0.0f;
  bool _raycastTarget = false;
};

class Text final : public Component {
 public:
  enum class Align { Start, Center, End };  // left or bottom, middle, right or top

  const std::string& GetText() const { return _text; }
  void SetText(std::string text) { _text = std::move(text); }

  // In reference pixels: the height of a line of the font.
  float FontSize() const { return _fontSize; }
  void SetFontSize(float size) { _fontSize = size > 1.0f ? size : 1.0f; }
  const glm::vec4& Color() const { return _color; }
  void SetColor(const glm::vec4& color) { _color = color; }
  Align Horizontal() const { return _horizontal; }
  Align Vertical() const { return _vertical; }
  void SetAlignment(Align horizontal, Align vertical) {
    _horizontal = horizontal;
    _vertical = vertical;
  }
  // Breaks lines between words to keep within the rectangle's width.
  bool Wrap() const { return _wrap; }
  void SetWrap(bool wrap) { _wrap = wrap; }

 private:
  std::string _text;
  float _fontSize = 48.0f;
  glm::vec4 _color{1.0f};
  Align _horizontal = Align::Center;
  Align _vertical = Align::Center;
  bool _wrap = false;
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

  // Held down by the pointer that pressed it, wherever that pointer is now.
  bool Pressed() const { return _pressed; }
  void SetPressed(bool pressed) { _pressed = pressed; }
  // Multiply the colour of the image on the button's object.
  glm::vec4 pressedTint{0.75f, 0.75f, 0.75f, 1.0f};
  glm::vec4 disabledTint{0.6f, 0.6f, 0.6f, 0.55f};
  // The tint of the moment.
  glm::vec4 Tint() const;

 private:
  bool _interactable = true;
  bool _pressed = false;
};

// Tweens of an image's colour, tied to the image's life.
class UiTweens {
 public:
  static TweenHandle Color(Image& image, const glm::vec4& color, float duration);
  // Only the alpha moves; the other channels stay as they are during the tween.
  static TweenHandle Alpha(Image& image, float alpha, float duration);
};

}  // namespace engine
