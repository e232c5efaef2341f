/*
 * Turns a scene's UI into a list of quads in drawing order. For each object with a rect,
 * CollectUiDrawList adds the image first and then the glyphs, so text lies over its own object's
 * image. LayOutText works in the object's local space with y pointing up: it breaks the text into
 * lines, aligns them in the rect and walks a pen along each. The corners then go through the
 * object's matrix.
 */
#include "platform/ui/ui_draw.h"

#include <algorithm>

#include "platform/core/game_object.h"
#include "platform/core/scene.h"
#include "platform/core/transform.h"
#include "platform/ui/ui_font.h"
#include "platform/ui/ui_widgets.h"

namespace engine {
namespace {

struct Line {
  std::u32string text;
  float width = 0.0f;
};

// Adds advances and the kerning between neighbours just as the pen in LayOutText does; if the two
// differed, centred and end-aligned lines would be off.
float Measure(UiFont& font, const std::u32string& text, float k) {
  float width = 0.0f;
  for (std::size_t i = 0; i < text.size(); ++i) {
    width += font.Glyph(text[i]).advance * k;
    if (i + 1 < text.size()) width += font.Kerning(text[i], text[i + 1]) * k;
  }
  return width;
}

std::vector<Line> BreakLines(UiFont& font, const std::u32string& text, float k, bool wrap, float maxWidth) {
  std::vector<Line> lines;
  std::u32string paragraph;
  auto flush = [&](const std::u32string& p) {
    if (!wrap) {
      lines.push_back({p, Measure(font, p, k)});
      return;
    }
    Line line;
    std::size_t i = 0;
    bool any = false;
    // `<=` lets an empty paragraph still produce one empty line, and keeps a trailing space as an
    // empty last word.
    while (i <= p.size()) {
      std::size_t end = p.find(U' ', i);
      if (end == std::u32string::npos) end = p.size();
      const std::u32string word = p.substr(i, end - i);
      const std::u32string joined = any ? line.text + U' ' + word : word;
      // The joined line is measured as a whole, so the space and the kerning around it count.
      const float width = Measure(font, joined, k);
      // The first word is taken whatever its width, so one wider than the rect gets a line of its
      // own. With maxWidth 100, words of 60 and 50 and a space of 5 make 115, so the second starts
      // a new line and the space is dropped. The small slack absorbs rounding.
      if (any && width > maxWidth + 1e-3f) {
        lines.push_back(line);
        line = {word, Measure(font, word, k)};
      } else {
        line = {joined, width};
      }
      any = true;
      i = end + 1;
    }
    lines.push_back(line);
  };
  for (char32_t c : text) {
    if (c == U'\n') {
      flush(paragraph);
      paragraph.clear();
    } else if (c != U'\r') {
      paragraph.push_back(c);
    }
  }
  // Runs even when the paragraph is empty, so there is at least one line and LayOutText can
  // subtract 1 from the count.
  flush(paragraph);
  return lines;
}

}  // namespace

std::vector<PlacedGlyph> LayOutText(UiFont& font, const Text& text, const UiRect& rect) {
  std::vector<PlacedGlyph> glyphs;
  if (text.GetText().empty()) return glyphs;
  const float k = text.FontSize() / UiFont::BakeSize();
  const std::vector<Line> lines = BreakLines(font, DecodeUtf8(text.GetText()), k, text.Wrap(), rect.size.x);
  const float ascent = font.Ascent() * k;
  const float lineHeight = (font.Ascent() + font.Descent() + font.LineGap()) * k;
  const float block = static_cast<float>(lines.size() - 1) * lineHeight + (font.Ascent() + font.Descent()) * k;
  // Top of the block, at the rect's upper edge unless changed below. Centred, a block of 32 in a
  // rect from 0 to 100 has its top at 66, leaving 34 on both sides; Start rests the block on the
  // lower edge.
  float top = rect.Max().y;
  if (text.Vertical() == Text::Align::Center) top = rect.min.y + (rect.size.y + block) * 0.5f;
  if (text.Vertical() == Text::Align::Start) top = rect.min.y + block;
  float baseline = top - ascent;
  for (const Line& line : lines) {
    float x = rect.min.x;
    if (text.Horizontal() == Text::Align::Center) x += (rect.size.x - line.width) * 0.5f;
    if (text.Horizontal() == Text::Align::End) x += rect.size.x - line.width;
    for (std::size_t i = 0; i < line.text.size(); ++i) {
      const GlyphInfo& g = font.Glyph(line.text[i]);
      if (g.drawn) {
        PlacedGlyph placed;
        placed.codepoint = line.text[i];
        placed.min = glm::vec2(x, baseline) + g.offset * k;
        placed.max = placed.min + g.size * k;
        placed.uvMin = g.uvMin;
        placed.uvMax = g.uvMax;
        glyphs.push_back(placed);
      }
      // Glyphs that are not drawn still move the pen, as they count in the line's width.
      x += g.advance * k;
      if (i + 1 < line.text.size()) x += font.Kerning(line.text[i], line.text[i + 1]) * k;
    }
    baseline -= lineHeight;
  }
  return glyphs;
}

void CollectUiDrawList(const Scene& scene, UiFont* font, UiDrawList& out) {
  out.Clear();
  for (GameObject* object : UiLayout::DrawOrder(scene)) {
    const std::optional<UiRect> rect = UiLayout::LocalRect(*object);
    if (!rect) continue;
    const glm::mat4& m = object->GetTransform().LocalToWorld();
    const auto toScreen = [&m](const glm::vec2& p) { return glm::vec2(m * glm::vec4(p, 0.0f, 1.0f)); };
    // The matrix's first two columns give the scale of each axis on screen. The smaller one sizes
    // the corner radius: scales of 2 and 3 turn a radius of 4 into 8. A zero scale draws nothing.
    const float scale = std::min(glm::length(glm::vec2(m[0])), glm::length(glm::vec2(m[1])));
    if (const auto* image = object->GetComponent<Image>(); image != nullptr && image->IsActiveAndEnabled()) {
      glm::vec4 color = image->Color();
      // The tint multiplies alpha as well, so it can hide the image altogether.
      if (const auto* button = object->GetComponent<Button>()) color *= button->Tint();
      if (color.a > 0.0f && scale > 0.0f) {
        UiQuad q;
        const glm::vec2 lo = rect->min, hi = rect->Max();
        q.corners[0] = toScreen(lo);
        q.corners[1] = toScreen({hi.x, lo.y});
        q.corners[2] = toScreen(hi);
        q.corners[3] = toScreen({lo.x, hi.y});
        q.color = color;
        q.radius = image->CornerRadius() * scale;
        q.texture = image->Texture().get();
        out.Add(q);
      }
    }
    const auto* text = object->GetComponent<Text>();
    // Without a font just the text is skipped; the image has already been added.
    if (text == nullptr || font == nullptr || !text->IsActiveAndEnabled() || text->Color().a <= 0.0f || scale <= 0.0f)
      continue;
    for (const PlacedGlyph& g : LayOutText(*font, *text, *rect)) {
      UiQuad q;
      q.corners[0] = toScreen(g.min);
      q.corners[1] = toScreen({g.max.x, g.min.y});
      q.corners[2] = toScreen(g.max);
      q.corners[3] = toScreen({g.min.x, g.max.y});
      q.uvMin = g.uvMin;
      q.uvMax = g.uvMax;
      q.color = text->Color();
      q.glyph = true;
      q.texture = &font->Atlas();
      out.Add(q);
    }
  }
}

}  // namespace engine
