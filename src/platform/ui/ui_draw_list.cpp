/*
 * Expands quads into triangle vertices and groups consecutive ones by texture, in the order they
 * were added.
 */
#include "platform/ui/ui_draw_list.h"

#include <atomic>

namespace engine {

std::uint64_t UiTexture::NextId() {
  // Ids start at 1, leaving 0 to textures that never took one.
  static std::atomic<std::uint64_t> next{1};
  return next++;
}

void UiDrawList::Add(const UiQuad& q) {
  // Only the last batch can grow: textures A, B, A make three batches, which keeps the drawing
  // order.
  if (batches.empty() || batches.back().texture != q.texture) batches.push_back({q.texture, vertices.size(), 0});
  const glm::vec2 across = q.corners[1] - q.corners[0];
  const glm::vec2 up = q.corners[3] - q.corners[0];
  const glm::vec2 half(glm::length(across) * 0.5f, glm::length(up) * 0.5f);
  // A 100 by 20 quad asking for radius 30 gets 10, half its shorter side.
  const float radius = glm::min(q.radius, glm::min(half.x, half.y));
  // uv's v runs down the texture, from its top row.
  const glm::vec2 uvs[4] = {{q.uvMin.x, q.uvMax.y}, {q.uvMax.x, q.uvMax.y}, {q.uvMax.x, q.uvMin.y}, {q.uvMin.x, q.uvMin.y}};
  const glm::vec2 locals[4] = {{-half.x, -half.y}, {half.x, -half.y}, {half.x, half.y}, {-half.x, half.y}};
  for (int i : {0, 1, 2, 0, 2, 3}) {
    UiVertex v;
    v.position = q.corners[i];
    v.uv = uvs[i];
    v.color = q.color;
    v.local = locals[i];
    v.halfSize = half;
    v.radius = radius;
    v.glyph = q.glyph ? 1.0f : 0.0f;
    vertices.push_back(v);
  }
  batches.back().count += 6;
}

}  // namespace engine
