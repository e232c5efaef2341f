// Primitive meshes: closed where they should be, wound to face out, of the unit size the draw
// matrices assume, and a cup open at the top with a floor inside.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <numbers>

#include "platform/render/mesh.h"

namespace {

using engine::BuildMesh;
using engine::MeshKey;
using engine::Primitive;

// The divergence theorem: a closed mesh wound outwards encloses a positive volume.
float SignedVolume(const engine::MeshData& mesh) {
  double volume = 0.0;
  for (std::size_t i = 0; i + 2 < mesh.indices.size(); i += 3) {
    const glm::vec3& a = mesh.positions[mesh.indices[i]];
    const glm::vec3& b = mesh.positions[mesh.indices[i + 1]];
    const glm::vec3& c = mesh.positions[mesh.indices[i + 2]];
    volume += static_cast<double>(glm::dot(a, glm::cross(b, c))) / 6.0;
  }
  return static_cast<float>(volume);
}

TEST(MeshTest, ClosedPrimitivesEncloseTheirUnitVolume) {
  const float pi = std::numbers::pi_v<float>;
  struct Row {
    const char* what;
    Primitive primitive;
    float volume;
    float tolerance;
  };
  const Row rows[] = {
      {"box", Primitive::Box, 1.0f, 1e-5f},
      {"sphere", Primitive::Sphere, pi / 6.0f, 0.02f},
      {"cylinder", Primitive::Cylinder, pi / 4.0f, 0.01f},
  };
  for (const Row& row : rows) {
    const engine::MeshData mesh = BuildMesh(MeshKey{row.primitive});
    EXPECT_NEAR(SignedVolume(mesh), row.volume, row.tolerance) << row.what;
  }
}

// Shapes drawn small are made coarser: each step fewer triangles, still closed around nearly
// the same volume, never outside the unit shape.
TEST(MeshTest, CoarserRoundShapesHaveFewerTrianglesAroundNearlyTheSameVolume) {
  const float pi = std::numbers::pi_v<float>;
  struct Row {
    const char* what;
    Primitive primitive;
    float volume;
  };
  const Row rows[] = {{"sphere", Primitive::Sphere, pi / 6.0f}, {"cylinder", Primitive::Cylinder, pi / 4.0f}};
  for (const Row& row : rows) {
    std::size_t finer = 0;
    for (std::uint8_t detail = 0; detail <= 3; ++detail) {
      const engine::MeshData mesh = BuildMesh(MeshKey{row.primitive, 0.0f, 0.0f, detail});
      const float volume = SignedVolume(mesh);
      EXPECT_LE(volume, row.volume + 1e-4f) << row.what << " at detail " << int{detail};
      EXPECT_GE(volume, row.volume * 0.6f) << row.what << " at detail " << int{detail};
      if (detail > 0) {
        EXPECT_LT(mesh.indices.size(), finer) << row.what << " at detail " << int{detail};
      }
      finer = mesh.indices.size();
    }
  }
}

TEST(MeshTest, EveryTriangleFacesTheWayItsNormalsDo) {
  for (const MeshKey& key : {MeshKey{Primitive::Box}, MeshKey{Primitive::Sphere}, MeshKey{Primitive::Cylinder},
                             MeshKey{Primitive::Cup, 0.1f, 0.1f}, MeshKey{Primitive::Sphere, 0, 0, 3},
                             MeshKey{Primitive::Cylinder, 0, 0, 3}, MeshKey{Primitive::Cup, 0.1f, 0.1f, 3}}) {
    const engine::MeshData mesh = BuildMesh(key);
    ASSERT_EQ(mesh.positions.size(), mesh.normals.size());
    ASSERT_FALSE(mesh.indices.empty());
    for (const glm::vec3& n : mesh.normals) EXPECT_NEAR(glm::length(n), 1.0f, 1e-4f);
    for (const glm::vec3& p : mesh.positions) EXPECT_LE(std::max({std::abs(p.x), std::abs(p.y), std::abs(p.z)}), 0.5f + 1e-5f);
    int against = 0;
    for (std::size_t i = 0; i + 2 < mesh.indices.size(); i += 3) {
      const std::uint32_t a = mesh.indices[i];
      const std::uint32_t b = mesh.indices[i + 1];
      const std::uint32_t c = mesh.indices[i + 2];
      const glm::vec3 face = glm::cross(mesh.positions[b] - mesh.positions[a], mesh.positions[c] - mesh.positions[a]);
      if (glm::dot(face, mesh.normals[a] + mesh.normals[b] + mesh.normals[c]) < 0.0f) ++against;
    }
    EXPECT_EQ(against, 0) << static_cast<int>(key.primitive);
  }
}

// The highest surface of the mesh straight above or below a point of the xz plane.
std::optional<float> SurfaceAt(const engine::MeshData& mesh, glm::vec2 at, float facing) {
  std::optional<float> best;
  for (std::size_t i = 0; i + 2 < mesh.indices.size(); i += 3) {
    const glm::vec3 a = mesh.positions[mesh.indices[i]];
    const glm::vec3 b = mesh.positions[mesh.indices[i + 1]];
    const glm::vec3 c = mesh.positions[mesh.indices[i + 2]];
    const glm::vec3 n = glm::cross(b - a, c - a);
    if (n.y * facing <= 1e-9f) continue;
    // Barycentric test in the xz plane.
    const glm::vec2 p(at), a2(a.x, a.z), b2(b.x, b.z), c2(c.x, c.z);
    const float d = (b2.y - c2.y) * (a2.x - c2.x) + (c2.x - b2.x) * (a2.y - c2.y);
    const float u = ((b2.y - c2.y) * (p.x - c2.x) + (c2.x - b2.x) * (p.y - c2.y)) / d;
    const float v = ((c2.y - a2.y) * (p.x - c2.x) + (a2.x - c2.x) * (p.y - c2.y)) / d;
    if (u < 0.0f || v < 0.0f || u + v > 1.0f) continue;
    const float y = u * a.y + v * b.y + (1.0f - u - v) * c.y;
    if (!best || y > *best) best = y;
  }
  return best;
}

TEST(MeshTest, ACupIsOpenAtTheTopWithItsFloorAndRimWhereAsked) {
  const engine::MeshData cup = BuildMesh(MeshKey{Primitive::Cup, 0.1f, 0.2f});
  // Looking down the middle: the inner floor, 0.2 of the height above the bottom.
  const auto floor = SurfaceAt(cup, {0.0f, 0.0f}, 1.0f);
  ASSERT_TRUE(floor.has_value());
  EXPECT_NEAR(*floor, -0.3f, 1e-5f);
  // Looking down on the wall: the rim at the top.
  const auto rim = SurfaceAt(cup, {0.45f, 0.0f}, 1.0f);
  ASSERT_TRUE(rim.has_value());
  EXPECT_NEAR(*rim, 0.5f, 1e-5f);
  // From below: the bottom everywhere.
  const auto bottom = SurfaceAt(cup, {0.2f, 0.1f}, -1.0f);
  ASSERT_TRUE(bottom.has_value());
  EXPECT_NEAR(*bottom, -0.5f, 1e-5f);
}

}  // namespace
