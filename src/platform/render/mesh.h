#pragma once
// Primitive meshes made in code, in unit size around the origin: a box of edge 1; a sphere, a
// closed cylinder and a cup open at the top, each of diameter 1 and (but the sphere) height 1
// along y. Placement and size come from each draw's matrix; only a cup's wall and floor
// thickness (fractions of its unit size) are part of the mesh.
#include <cstdint>
#include <vector>

#include <glm/glm.hpp>

namespace engine {

enum class Primitive : std::uint8_t { Box, Sphere, Cylinder, Cup };

struct MeshKey {
  Primitive primitive = Primitive::Box;
  float wall = 0.0f;   // a cup's side thickness, of its diameter
  float floor = 0.0f;  // a cup's floor thickness, of its height
  // How finely round shapes are made, for shapes drawn small: 0 the finest (32 segments around,
  // 16 rings), then 16, 12 and 8 around (3, the coarsest).
  std::uint8_t detail = 0;
  bool operator==(const MeshKey&) const = default;
};

// Triangles wound counter-clockwise seen from outside (the side their normals face), with
// smooth normals on the curved surfaces and flat ones on faces and caps.
struct MeshData {
  std::vector<glm::vec3> positions;
  std::vector<glm::vec3> normals;
  std::vector<std::uint32_t> indices;
};

MeshData BuildMesh(const MeshKey& key);

}  // namespace engine
