/*
 * Turns a TrueType font's bytes into line metrics and distance field glyphs through stb_truetype,
 * and decodes UTF-8 into the code points those lookups take. Load hands a file's bytes to
 * FromBytes, which fixes the scale that later metrics use. Glyph then bakes a code point on first
 * request, packs it on shelves in one atlas and caches the result. Each bake moves the shared
 * shelf position and raises the atlas version, so a change of pixels shows as a change of version.
 */
#include "platform/ui/ui_font.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

#include <stb_truetype.h>

namespace engine {
namespace {

constexpr int kAtlasSize = 1024;
// The distance field reaches this many pixels beyond a glyph's outline.
constexpr int kPadding = 6;
// The field's value on the outline; it rises inside and falls outside. Divided by kPadding it
// gives a slope of 128 / 6, about 21.3 per pixel, so it reaches 0 six pixels out.
constexpr unsigned char kOnEdge = 128;

}  // namespace

struct UiFont::Impl {
  // stb keeps a pointer into this buffer, not a copy, so it must outlive `info` and must not be
  // resized after stbtt_InitFont.
  std::vector<unsigned char> bytes;
  stbtt_fontinfo info{};
  float scale = 1.0f;
};

UiFont::UiFont() : _impl(std::make_unique<Impl>()), _atlas(std::make_shared<UiTexture>()) {
  _atlas->id = UiTexture::NextId();
  _atlas->width = kAtlasSize;
  _atlas->height = kAtlasSize;
  _atlas->channels = 1;
  _atlas->pixels.assign(static_cast<std::size_t>(kAtlasSize) * kAtlasSize, 0);
}

// Defined here because unique_ptr needs the complete Impl to delete it.
UiFont::~UiFont() = default;

std::unique_ptr<UiFont> UiFont::Load(const std::filesystem::path& file, std::string& error) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    error = file.string() + ": cannot be read";
    return nullptr;
  }
  std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto font = FromBytes(std::move(bytes), error);
  if (font == nullptr) error = file.string() + ": " + error;
  return font;
}

std::unique_ptr<UiFont> UiFont::FromBytes(std::vector<unsigned char> bytes, std::string& error) {
  std::unique_ptr<UiFont> font(new UiFont());
  Impl& impl = *font->_impl;
  impl.bytes = std::move(bytes);
  // stb is given no length, so input shorter than the 12-byte header becomes -1 before stb can
  // read past its end.
  const int offset = impl.bytes.size() >= 12 ? stbtt_GetFontOffsetForIndex(impl.bytes.data(), 0) : -1;
  if (offset < 0 || stbtt_InitFont(&impl.info, impl.bytes.data(), offset) == 0) {
    error = "is not a TrueType font";
    return nullptr;
  }
  // Pixels per font unit. With an ascent of 1900 and a descent of -500 the scale is 48 / 2400 =
  // 0.02, giving an _ascent of 38 and a _descent of 10.
  impl.scale = stbtt_ScaleForPixelHeight(&impl.info, BakeSize());
  int ascent = 0, descent = 0, gap = 0;
  stbtt_GetFontVMetrics(&impl.info, &ascent, &descent, &gap);
  font->_ascent = static_cast<float>(ascent) * impl.scale;
  font->_descent = static_cast<float>(-descent) * impl.scale;
  font->_lineGap = static_cast<float>(gap) * impl.scale;
  return font;
}

// The returned reference survives later calls, since unordered_map does not move its elements when
// it grows. Glyphs that could not be drawn are cached too, so they are not tried again.
const GlyphInfo& UiFont::Glyph(char32_t codepoint) {
  if (const auto found = _glyphs.find(codepoint); found != _glyphs.end()) return found->second;
  GlyphInfo glyph;
  const auto cp = static_cast<int>(codepoint);
  int advance = 0, bearing = 0;
  stbtt_GetCodepointHMetrics(&_impl->info, cp, &advance, &bearing);
  glyph.advance = static_cast<float>(advance) * _impl->scale;
  int w = 0, h = 0, xoff = 0, yoff = 0;
  // Null for a glyph without an outline, such as a space; its advance is already set, so it still
  // moves the pen.
  unsigned char* sdf = stbtt_GetCodepointSDF(&_impl->info, _impl->scale, cp, kPadding, kOnEdge,
                                             static_cast<float>(kOnEdge) / kPadding, &w, &h, &xoff, &yoff);
  if (sdf != nullptr && w > 0 && h > 0) {
    // Starts a new shelf below the tallest glyph of this one. At x 1000 a glyph 30 wide gives 1031
    // > 1024 and wraps to x 1.
    if (_shelf.x + w + 1 > kAtlasSize) {
      _shelf = {1, _shelf.y + _shelfHeight + 1};
      _shelfHeight = 0;
    }
    if (_shelf.y + h + 1 <= kAtlasSize) {
      for (int row = 0; row < h; ++row)
        std::memcpy(&_atlas->pixels[static_cast<std::size_t>(_shelf.y + row) * kAtlasSize + static_cast<std::size_t>(_shelf.x)],
                    sdf + static_cast<std::ptrdiff_t>(row) * w, static_cast<std::size_t>(w));
      const glm::vec2 atlas(kAtlasSize);
      glyph.uvMin = glm::vec2(_shelf) / atlas;
      glyph.uvMax = glm::vec2(_shelf + glm::ivec2(w, h)) / atlas;
      glyph.size = glm::vec2(static_cast<float>(w), static_cast<float>(h));
      // stb's offsets run down from the baseline to the bitmap's top row.
      glyph.offset = glm::vec2(static_cast<float>(xoff), static_cast<float>(-(yoff + h)));
      glyph.drawn = true;
      // The spare pixel keeps blended sampling from picking up the neighbouring glyph.
      _shelf.x += w + 1;
      _shelfHeight = std::max(_shelfHeight, h);
      ++_atlas->version;
    }
  }
  if (sdf != nullptr) stbtt_FreeSDF(sdf, nullptr);
  return _glyphs.emplace(codepoint, glyph).first->second;
}

float UiFont::Kerning(char32_t left, char32_t right) const {
  return static_cast<float>(stbtt_GetCodepointKernAdvance(&_impl->info, static_cast<int>(left), static_cast<int>(right))) *
         _impl->scale;
}

std::u32string DecodeUtf8(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    int extra = 0;
    char32_t cp = 0;
    if (lead < 0x80) {
      cp = lead;
    } else if ((lead & 0xE0) == 0xC0) {
      extra = 1;
      cp = lead & 0x1Fu;
    } else if ((lead & 0xF0) == 0xE0) {
      extra = 2;
      cp = lead & 0x0Fu;
    } else if ((lead & 0xF8) == 0xF0) {
      extra = 3;
      cp = lead & 0x07u;
    } else {
      out.push_back(U'\uFFFD');
      ++i;
      continue;
    }
    // The last continuation byte must lie inside the text. For E2 82 at the end, 0 + 2 < 2 fails,
    // and each of the two bytes becomes U+FFFD.
    bool ok = i + static_cast<std::size_t>(extra) < text.size();
    for (int k = 1; ok && k <= extra; ++k) {
      const auto next = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
      if ((next & 0xC0) != 0x80) ok = false;
      else cp = (cp << 6) | (next & 0x3Fu);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not text.
    static constexpr char32_t kLeast[4] = {0, 0x80, 0x800, 0x10000};
    if (ok && (cp < kLeast[extra] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)) ok = false;
    if (!ok) {
      out.push_back(U'\uFFFD');
      // Skips only the lead byte, so a valid character right after a broken sequence is still
      // decoded.
      ++i;
      continue;
    }
    out.push_back(cp);
    i += static_cast<std::size_t>(extra) + 1;
  }
  return out;
}

std::filesystem::path FindUiFont(const std::filesystem::path& contentFolder) {
  const std::filesystem::path shipped = contentFolder / "fonts" / "DejaVuSans.ttf";
  std::error_code ec;
  if (std::filesystem::is_regular_file(shipped, ec)) return shipped;
  return "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
}

}  // namespace engine
