#pragma once
// A TrueType font for the UI: glyphs are baked on first use as distance fields into one atlas,
// which stays sharp when drawn larger or smaller than it was baked.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <glm/glm.hpp>

#include "platform/ui/ui_draw_list.h"

namespace engine {

struct GlyphInfo {
  // In pixels of the baked size, y up from the baseline; advance to the next pen position.
  glm::vec2 offset{0.0f};
  glm::vec2 size{0.0f};
  float advance = 0.0f;
  glm::vec2 uvMin{0.0f};
  glm::vec2 uvMax{0.0f};
  bool drawn = false;  // a space or a glyph the atlas had no room for draws nothing
};

class UiFont {
 public:
  ~UiFont();
  UiFont(const UiFont&) = delete;
  UiFont& operator=(const UiFont&) = delete;

  // Null with `error` set when the file cannot be read or is no TrueType font.
  static std::unique_ptr<UiFont> Load(const std::filesystem::path& file, std::string& error);
  static std::unique_ptr<UiFont> FromBytes(std::vector<unsigned char> bytes, std::string& error);

  // The pixel height glyphs are baked at: a line at that size is BakeSize() high.
  static constexpr float BakeSize() { return 48.0f; }
  float Ascent() const { return _ascent; }    // above the baseline, at the baked size
  float Descent() const { return _descent; }  // below it (positive)
  float LineGap() const { return _lineGap; }
  const GlyphInfo& Glyph(char32_t codepoint);
  float Kerning(char32_t left, char32_t right) const;
  const UiTexture& Atlas() const { return *_atlas; }

 private:
  UiFont();
  struct Impl;
  std::unique_ptr<Impl> _impl;
  std::unordered_map<char32_t, GlyphInfo> _glyphs;
  std::shared_ptr<UiTexture> _atlas;
  glm::ivec2 _shelf{1, 1};  // where the next glyph goes
  int _shelfHeight = 0;
  float _ascent = 0.0f;
  float _descent = 0.0f;
  float _lineGap = 0.0f;
};

// Code points of UTF-8 text; a malformed byte becomes U+FFFD, so no text stops the drawing.
std::u32string DecodeUtf8(std::string_view text);

// The shipped font: DejaVuSans.ttf in the content's fonts folder, else where Debian installs it.
std::filesystem::path FindUiFont(const std::filesystem::path& contentFolder);

}  // namespace engine
