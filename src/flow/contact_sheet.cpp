/*
 * Composes a grid of captioned pictures into one RGBA picture. ComposeSheet checks its input,
 * opens the font, sizes the grid from the first usable picture and paints a Canvas cell by cell:
 * Place scales a picture in, or Fill paints the cell grey, then Write sets the two caption lines
 * below. The canvas keeps its rows from the top while engine::Picture keeps them from the bottom,
 * so rows are turned over once on the way in and once on the way out.
 */
#include "flow/contact_sheet.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

// Resizing is used here alone: its implementation stays private to this file.
#define STB_IMAGE_RESIZE_STATIC
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#include <stb_image_resize.h>
#include <stb_truetype.h>

#include "platform/ui/ui_font.h"

namespace {

using Rgba = std::array<std::uint8_t, 4>;
constexpr Rgba kBackground{30, 32, 40, 255};
constexpr Rgba kEmptyCell{90, 92, 100, 255};
constexpr Rgba kCaption{240, 240, 236, 255};

// Rows from the top, as the sheet is composed.
struct Canvas {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;

  // Unchecked: callers keep x and y inside the canvas. At width 100, pixel (3, 2) starts at byte
  // (2 * 100 + 3) * 4 = 812.
  std::uint8_t* At(int x, int y) {
    return rgba.data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 4;
  }
  // Clips the rectangle to the canvas, so one that is partly or wholly outside is allowed.
  void Fill(int x0, int y0, int w, int h, const Rgba& colour) {
    for (int y = std::max(0, y0); y < std::min(height, y0 + h); ++y)
      for (int x = std::max(0, x0); x < std::min(width, x0 + w); ++x) std::copy(colour.begin(), colour.end(), At(x, y));
  }
};

// The picture scaled to w x h and laid at (x0, y0).
void Place(Canvas& sheet, const engine::Picture& picture, int x0, int y0, int w, int h) {
  // The picture's rows run from the bottom up.
  std::vector<std::uint8_t> topDown(picture.rgba.size());
  const std::size_t row = static_cast<std::size_t>(picture.width) * 4;
  for (int y = 0; y < picture.height; ++y)
    std::copy_n(picture.rgba.data() + static_cast<std::size_t>(picture.height - 1 - y) * row, row,
                topDown.data() + static_cast<std::size_t>(y) * row);
  std::vector<std::uint8_t> scaled(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
  // Strides of 0 mean tightly packed rows; 4 is the channel count and 3 the index of alpha. The
  // sRGB variant filters colour in linear light, which keeps fine detail from darkening as it
  // shrinks.
  stbir_resize_uint8_srgb(topDown.data(), picture.width, picture.height, 0, scaled.data(), w, h, 0, 4, 3, 0);
  // Copied without clipping or blending: the whole w x h cell must lie on the sheet, and the
  // picture's own alpha replaces the background's.
  for (int y = 0; y < h; ++y)
    std::copy_n(scaled.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(w) * 4,
                static_cast<std::size_t>(w) * 4, sheet.At(x0, y0 + y));
}

// How far the pen moves after character i, kerning towards the next one included; the last
// character has none to kern with. Write both measures and draws with this, so the centring
// matches what is drawn.
float Advance(const stbtt_fontinfo& font, const std::u32string& text, std::size_t i, float scale) {
  int advance = 0, bearing = 0;
  stbtt_GetCodepointHMetrics(&font, static_cast<int>(text[i]), &advance, &bearing);
  float width = static_cast<float>(advance) * scale;
  if (i + 1 < text.size())
    width += static_cast<float>(stbtt_GetCodepointKernAdvance(&font, static_cast<int>(text[i]),
                                                              static_cast<int>(text[i + 1]))) *
             scale;
  return width;
}

// One line of text centred on `centreX`, its baseline at `baseline`, at `pixels` or smaller so
// that it is no wider than `maxWidth`.
void Write(Canvas& sheet, const stbtt_fontinfo& font, float pixels, float maxWidth, const std::string& text,
           int centreX, int baseline) {
  const std::u32string codepoints = engine::DecodeUtf8(text);
  float scale = stbtt_ScaleForPixelHeight(&font, pixels);
  float width = 0.0f;
  for (std::size_t i = 0; i < codepoints.size(); ++i) width += Advance(font, codepoints, i, scale);
  // Advances grow in proportion to the scale, so one correction fits the line exactly: 300 pixels
  // of text in 252 gets 0.84 of its scale, and 22 pixel type becomes about 18.5.
  if (width > maxWidth && width > 0.0f) {
    scale *= maxWidth / width;
    width = maxWidth;
  }
  // The pen stays fractional and is rounded only for each glyph, so rounding errors don't add up
  // along the line.
  float pen = static_cast<float>(centreX) - 0.5f * width;
  std::vector<std::uint8_t> glyph;
  for (std::size_t i = 0; i < codepoints.size(); ++i) {
    const int cp = static_cast<int>(codepoints[i]);
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    // The box is relative to the pen on the baseline with y pointing down, so y0 is negative for
    // the parts above the baseline.
    stbtt_GetCodepointBitmapBox(&font, cp, scale, scale, &x0, &y0, &x1, &y1);
    const int w = x1 - x0, h = y1 - y0;
    // A space has an empty box: nothing is drawn, but the pen still moves below.
    if (w > 0 && h > 0) {
      glyph.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0);
      stbtt_MakeCodepointBitmap(&font, glyph.data(), w, h, w, scale, scale, cp);
      const int left = static_cast<int>(std::lround(pen)) + x0;
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          const int sx = left + x, sy = baseline + y0 + y;
          if (sx < 0 || sy < 0 || sx >= sheet.width || sy >= sheet.height) continue;
          const float a = static_cast<float>(glyph[static_cast<std::size_t>(y * w + x)]) / 255.0f;
          std::uint8_t* p = sheet.At(sx, sy);
          // Only colour is blended by the glyph's coverage; the sheet's alpha stays. Red 240 over
          // 30 at coverage 128 gives 135.
          for (int c = 0; c < 3; ++c)
            p[c] = static_cast<std::uint8_t>(std::lround(static_cast<float>(p[c]) * (1.0f - a) +
                                                         static_cast<float>(kCaption[static_cast<std::size_t>(c)]) * a));
        }
    }
    pen += Advance(font, codepoints, i, scale);
  }
}

}  // namespace

engine::Picture ComposeSheet(const std::vector<SheetCell>& cells, const std::vector<unsigned char>& font,
                             const SheetLayout& layout, std::string& error) {
  if (cells.empty() || layout.columns < 1 || layout.cellWidth < 1) {
    error = "a sheet needs at least one cell";
    return {};
  }
  stbtt_fontinfo info;
  // An empty font is refused before stb_truetype would read its first bytes. `info` keeps pointing
  // into `font`, which has to stay unchanged until the last caption is written.
  const int offset = font.empty() ? -1 : stbtt_GetFontOffsetForIndex(font.data(), 0);
  if (offset < 0 || !stbtt_InitFont(&info, font.data(), offset)) {
    error = "the captions' font is no TrueType font";
    return {};
  }
  // Every cell takes the shape of the first picture (a portrait phone when there is none).
  float shape = 2.0f;
  for (const SheetCell& cell : cells)
    if (cell.picture != nullptr && !cell.picture->Empty()) {
      shape = static_cast<float>(cell.picture->height) / static_cast<float>(cell.picture->width);
      break;
    }
  const int cellW = layout.cellWidth;
  // A 1080 x 1920 picture in a 260 wide cell gives 462 rows. Pictures of another shape are
  // stretched to this one; very flat ones still get one row.
  const int cellH = std::max(1, static_cast<int>(std::lround(shape * static_cast<float>(cellW))));
  // Fewer cells than columns make a narrower sheet, not empty columns. The row count rounds up: 7
  // cells in 3 columns take (7 + 2) / 3 = 3 rows.
  const int columns = std::min<int>(layout.columns, static_cast<int>(cells.size()));
  const int rows = (static_cast<int>(cells.size()) + columns - 1) / columns;
  const int pitchX = cellW + layout.gap;
  const int pitchY = cellH + layout.captionHeight + layout.gap;

  Canvas sheet;
  // Each pitch carries the gap after its cell, and the extra one is the leading edge: 12 + 3 * 272
  // = 828 by the default layout.
  sheet.width = layout.gap + columns * pitchX;
  sheet.height = layout.gap + rows * pitchY;
  sheet.rgba.resize(static_cast<std::size_t>(sheet.width) * static_cast<std::size_t>(sheet.height) * 4);
  sheet.Fill(0, 0, sheet.width, sheet.height, kBackground);
  int ascent = 0, descent = 0, lineGap = 0;
  stbtt_GetFontVMetrics(&info, &ascent, &descent, &lineGap);
  // Baselines under the cell: the title's ascent below its top, the detail a line lower.
  const float em = static_cast<float>(ascent - descent);
  // The type size spans ascent to descent, and descent is negative in font units. With ascent 800
  // and descent -200, 22 pixel type has its baseline at 6 + 17.6, rounded to 24; 16 pixel detail
  // then sits 21 lower, at 45.
  const int titleBaseline = static_cast<int>(std::lround(6.0f + layout.titlePixels * static_cast<float>(ascent) / em));
  const int detailBaseline = titleBaseline + static_cast<int>(std::lround(layout.detailPixels * 1.3f));
  const float maxWidth = static_cast<float>(cellW - 8);
  for (std::size_t i = 0; i < cells.size(); ++i) {
    // Cells run left to right, then down: with 3 columns, cell 4 lands in column 1 of row 1, both
    // counted from 0.
    const int x0 = layout.gap + static_cast<int>(i) % columns * pitchX;
    const int y0 = layout.gap + static_cast<int>(i) / columns * pitchY;
    const SheetCell& cell = cells[i];
    if (cell.picture != nullptr && !cell.picture->Empty())
      Place(sheet, *cell.picture, x0, y0, cellW, cellH);
    else
      sheet.Fill(x0, y0, cellW, cellH, kEmptyCell);
    Write(sheet, info, layout.titlePixels, maxWidth, cell.title, x0 + cellW / 2, y0 + cellH + titleBaseline);
    Write(sheet, info, layout.detailPixels, maxWidth, cell.detail, x0 + cellW / 2, y0 + cellH + detailBaseline);
  }

  engine::Picture picture;
  picture.width = sheet.width;
  picture.height = sheet.height;
  picture.rgba.resize(sheet.rgba.size());
  const std::size_t row = static_cast<std::size_t>(sheet.width) * 4;
  for (int y = 0; y < sheet.height; ++y)
    std::copy_n(sheet.rgba.data() + static_cast<std::size_t>(y) * row, row,
                picture.rgba.data() + static_cast<std::size_t>(sheet.height - 1 - y) * row);
  return picture;
}
