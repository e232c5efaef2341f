#pragma once
// How the backend combines the materials of a contact's two sides: averaged, as most engines do
// by default (Bullet multiplies them). Bullet calls it for every contact point of an object with
// CF_CUSTOM_MATERIAL_CALLBACK, once it is set as gContactAddedCallback. Open to a bare Bullet
// world set beside the backend (the benchmarks'), so that it combines them the same way; it needs
// Bullet's headers, which game code cannot include.
#include <BulletCollision/NarrowPhaseCollision/btManifoldPoint.h>

struct btCollisionObjectWrapper;

namespace engine::bullet {

bool CombineMaterials(btManifoldPoint& point, const btCollisionObjectWrapper* a, int partA, int indexA,
                      const btCollisionObjectWrapper* b, int partB, int indexB);

}  // namespace engine::bullet
