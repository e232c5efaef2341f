#pragma once
// What the UI shows now, as quads for the renderer's UI pass: every image and text on an object
// that is active under a canvas, in the layout's drawing order.
#include <vector>

#include <glm/glm.hpp>

#include "platform/ui/ui_draw_list.h"
#include "platform/ui/ui_layout.h"

namespace engine {

class Scene;
class Text;
class UiFont;

// One glyph of a laid-out text, in the text object's own space.
struct PlacedGlyph {
  char32_t codepoint = 0;
  glm::vec2 min{0.0f};
  glm::vec2 max{0.0f};
  glm::vec2 uvMin{0.0f};
  glm::vec2 uvMax{0.0f};
};

// The text's glyphs in `rect`: lines broken at line feeds (and between words when it wraps),
// each aligned in the rectangle, the block aligned vertically. A word longer than a line
// stands alone on its line.
std::vector<PlacedGlyph> LayOutText(UiFont& font, const Text& text, const UiRect& rect);

// Without a font, texts draw nothing.
void CollectUiDrawList(const Scene& scene, UiFont* font, UiDrawList& out);

}  // namespace engine
