#pragma once
// What the UI pass draws over the scene: textured quads in screen pixels, in drawing order.
// Building it needs no GPU; the renderer uploads each texture once and again only when its
// version changes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include <glm/glm.hpp>

namespace engine {

struct UiTexture {
  // Unique for the life of the program; the renderer's cache key.
  std::uint64_t id = 0;
  int width = 0;
  int height = 0;
  int channels = 4;  // 4: RGBA as authored (sRGB); 1: a font's distance field
  std::vector<unsigned char> pixels;  // rows from the top
  std::uint64_t version = 0;

  static std::uint64_t NextId();
};

struct UiVertex {
  glm::vec2 position{0.0f};  // screen pixels, origin bottom left
  glm::vec2 uv{0.0f};
  glm::vec4 color{1.0f};     // as authored (sRGB)
  // From the rectangle's centre, in screen pixels, with its half size and corner radius: what
  // the shader needs for smooth round corners.
  glm::vec2 local{0.0f};
  glm::vec2 halfSize{0.0f};
  float radius = 0.0f;
  float glyph = 0.0f;        // 1: the texture is a distance field of a glyph
};

struct UiBatch {
  const UiTexture* texture = nullptr;  // none: plain colour
  std::size_t first = 0;               // vertices, six to a quad
  std::size_t count = 0;
};

struct UiQuad {
  glm::vec2 corners[4];  // bottom left, bottom right, top right, top left
  glm::vec2 uvMin{0.0f};
  glm::vec2 uvMax{1.0f};
  glm::vec4 color{1.0f};
  float radius = 0.0f;
  bool glyph = false;
  const UiTexture* texture = nullptr;
};

struct UiDrawList {
  std::vector<UiVertex> vertices;
  std::vector<UiBatch> batches;

  void Clear() {
    vertices.clear();
    batches.clear();
  }
  void Add(const UiQuad& quad);
  std::size_t QuadCount() const { return vertices.size() / 6; }
};

}  // namespace engine
