#pragma once
// How the scene is lit and what it stands against; scene.json "settings" sets them. The defaults
// are a soft sky, a warm sun from the upper left behind the camera, and shadows over the play
// area.
#include <glm/glm.hpp>

namespace engine {

struct SceneSettings {
  // Colours are as authored (sRGB), like materials.
  glm::vec3 background{0.62f, 0.80f, 0.95f};
  // The way the sunlight travels, from the sun into the scene.
  glm::vec3 lightDirection{0.45f, -0.85f, -0.35f};
  glm::vec3 lightColor{1.0f, 0.95f, 0.86f};
  float lightIntensity = 0.95f;
  // Light from the sky above and from the ground below, mixed by where a surface faces.
  glm::vec3 skyAmbient{0.50f, 0.60f, 0.75f};
  glm::vec3 groundAmbient{0.30f, 0.27f, 0.22f};
  float ambientIntensity = 0.55f;
  // The shadow map covers a sphere around this point.
  glm::vec3 shadowCenter{0.0f, 1.5f, 0.0f};
  float shadowRadius = 9.0f;
  int shadowMapSize = 2048;
  // 1 (none) to 4.
  int multisamples = 4;
  // A renderer without a material.
  glm::vec4 fallbackColor{0.8f, 0.8f, 0.8f, 1.0f};
  // A renderer on a rope draws a tube through its particles; on an IK chain, limbs between its
  // joints.
  float ropeRadius = 0.025f;
  float limbRadius = 0.07f;
  // Particles of a playing particle system, each a round billboard for the system's duration.
  int particlesPerSystem = 28;
  float particleSize = 0.14f;
  bool operator==(const SceneSettings&) const = default;
};

}  // namespace engine
