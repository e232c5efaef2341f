/*
 * Builds boxes, spheres, cylinders and cups as indexed triangles with a normal per vertex, centred
 * on the origin and reaching from -0.5 to 0.5. BuildMesh wraps an empty mesh in a Builder, and
 * each shape adds vertices first, then joins the returned or computed indices into triangles.
 * Faces that meet at a hard edge have their own vertices there, since a shared one could hold only
 * one normal.
 */
#include "platform/render/mesh.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace engine {
namespace {

// Segments around and rings from pole to pole, by detail.
constexpr int kAround[4] = {32, 16, 12, 8};
// Half of kAround at each detail, so a sphere's steps are equal both ways: 360 / 32 and 180 / 16
// are both 11.25 degrees.
constexpr int kRings[4] = {16, 8, 6, 4};

class Builder {
 public:
  // Detail is clamped before it indexes the tables, so 9 gives the coarsest shape, 8 around and 4
  // rings. The mesh is held by reference and must outlive the builder.
  Builder(MeshData& mesh, int detail)
      : around(kAround[std::clamp(detail, 0, 3)]), rings(kRings[std::clamp(detail, 0, 3)]), _mesh(mesh) {}
  const int around;
  const int rings;

  // Positions and normals grow together so that one index serves both. The normal may have any
  // length but zero.
  std::uint32_t Vertex(const glm::vec3& position, const glm::vec3& normal) {
    _mesh.positions.push_back(position);
    _mesh.normals.push_back(glm::normalize(normal));
    return static_cast<std::uint32_t>(_mesh.positions.size() - 1);
  }

  // Winds each triangle to face the way its vertices' normals do, so that no shape below has to
  // get its vertex order right by hand.
  void Triangle(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    const glm::vec3& pa = _mesh.positions[a];
    const glm::vec3 face = glm::cross(_mesh.positions[b] - pa, _mesh.positions[c] - pa);
    const glm::vec3 normal = _mesh.normals[a] + _mesh.normals[b] + _mesh.normals[c];
    // Only the sign matters, so the summed normals need no scaling. A triangle without area gives
    // 0 and keeps its order.
    if (glm::dot(face, normal) < 0.0f) std::swap(b, c);
    _mesh.indices.insert(_mesh.indices.end(), {a, b, c});
  }

  // The corners must follow the outline, as the quad is split along a to c.
  void Quad(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
    Triangle(a, b, c);
    Triangle(a, c, d);
  }

  // A ring of quads between two circles about the y axis (radius, height), normals from `normal`.
  template <class NormalAt>
  void Band(float r0, float y0, float r1, float y1, NormalAt normal) {
    const auto first = static_cast<std::uint32_t>(_mesh.positions.size());
    // The last pair repeats the first one's place, so the closing quad needs no wrap-around: 8
    // segments make 9 pairs.
    for (int i = 0; i <= around; ++i) {
      const float a = 2.0f * std::numbers::pi_v<float> * static_cast<float>(i) / static_cast<float>(around);
      const glm::vec2 dir(std::cos(a), std::sin(a));
      Vertex({dir.x * r0, y0, dir.y * r0}, normal(dir));
      Vertex({dir.x * r1, y1, dir.y * r1}, normal(dir));
    }
    for (std::uint32_t i = 0; i < static_cast<std::uint32_t>(around); ++i) {
      const std::uint32_t k = first + 2 * i;
      Quad(k, k + 2, k + 3, k + 1);
    }
  }

  // A flat ring (or disc, inner 0) at height y facing up (+1) or down (-1).
  void Annulus(float inner, float outer, float y, float facing) {
    // With inner 0 the inner circle is a single point, and one of each quad's two triangles has no
    // area.
    Band(inner, y, outer, y, [&](const glm::vec2&) { return glm::vec3(0.0f, facing, 0.0f); });
  }

 private:
  MeshData& _mesh;
};

void Box(Builder& b) {
  const glm::vec3 axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  for (int axis = 0; axis < 3; ++axis) {
    const glm::vec3 u = axes[(axis + 1) % 3];
    const glm::vec3 v = axes[(axis + 2) % 3];
    for (float side : {-1.0f, 1.0f}) {
      const glm::vec3 n = axes[axis] * side;
      const glm::vec3 c = n * 0.5f;
      // C++ leaves the order of these Vertex calls open, so the numbering may differ between
      // compilers, but each index still reaches its own corner.
      b.Quad(b.Vertex(c - 0.5f * u - 0.5f * v, n), b.Vertex(c + 0.5f * u - 0.5f * v, n),
             b.Vertex(c + 0.5f * u + 0.5f * v, n), b.Vertex(c - 0.5f * u + 0.5f * v, n));
    }
  }
}

void Sphere(Builder& b, MeshData& mesh) {
  const int around = b.around;
  const int rings = b.rings;
  const auto first = static_cast<std::uint32_t>(mesh.positions.size());
  for (int ring = 0; ring <= rings; ++ring) {
    const float theta = std::numbers::pi_v<float> * static_cast<float>(ring) / static_cast<float>(rings);
    for (int i = 0; i <= around; ++i) {
      const float phi = 2.0f * std::numbers::pi_v<float> * static_cast<float>(i) / static_cast<float>(around);
      const glm::vec3 n(std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi));
      b.Vertex(n * 0.5f, n);
    }
  }
  // A row holds one vertex more than there are segments, because the seam is stored twice.
  const auto row = static_cast<std::uint32_t>(around + 1);
  for (std::uint32_t ring = 0; ring < static_cast<std::uint32_t>(rings); ++ring) {
    for (std::uint32_t i = 0; i < static_cast<std::uint32_t>(around); ++i) {
      const std::uint32_t k = first + ring * row + i;
      // The poles' rings collapse to a point: one triangle there, not a quad.
      if (ring != 0) b.Triangle(k, k + 1, k + row + 1);
      if (ring + 1 != static_cast<std::uint32_t>(rings)) b.Triangle(k, k + row + 1, k + row);
    }
  }
}

void Cylinder(Builder& b) {
  b.Band(0.5f, -0.5f, 0.5f, 0.5f, [](const glm::vec2& d) { return glm::vec3(d.x, 0.0f, d.y); });
  b.Annulus(0.0f, 0.5f, 0.5f, 1.0f);
  b.Annulus(0.0f, 0.5f, -0.5f, -1.0f);
}

void Cup(Builder& b, float wall, float floor) {
  // The clamps keep the hollow open: the inner radius stays within 0.05 to 0.495 and the inside
  // bottom below the rim. Wall 0.1 and floor 0.2 give radius 0.4 and bottom -0.3.
  const float inner = 0.5f - std::clamp(wall, 0.005f, 0.45f);
  const float bottom = -0.5f + std::clamp(floor, 0.005f, 0.9f);
  b.Band(0.5f, -0.5f, 0.5f, 0.5f, [](const glm::vec2& d) { return glm::vec3(d.x, 0.0f, d.y); });
  // The normals point to the axis, which makes Triangle wind this wall to be seen from inside.
  b.Band(inner, bottom, inner, 0.5f, [](const glm::vec2& d) { return glm::vec3(-d.x, 0.0f, -d.y); });
  b.Annulus(inner, 0.5f, 0.5f, 1.0f);
  b.Annulus(0.0f, 0.5f, -0.5f, -1.0f);
  b.Annulus(0.0f, inner, bottom, 1.0f);
}

}  // namespace

MeshData BuildMesh(const MeshKey& key) {
  MeshData mesh;
  Builder b(mesh, key.detail);
  // A primitive that matches no case leaves the mesh empty.
  switch (key.primitive) {
    case Primitive::Box: Box(b); break;
    case Primitive::Sphere: Sphere(b, mesh); break;
    case Primitive::Cylinder: Cylinder(b); break;
    case Primitive::Cup: Cup(b, key.wall, key.floor); break;
  }
  return mesh;
}

}  // namespace engine
