// The ball colours stay apart for players with a red or green weakness: each colour's material,
// as a shipped ball and as a marked cup (all six colours), seen through the Machado, Oliveira and
// Fernandes (2009) full-severity protanopia and deuteranopia matrices, is at least kMinDeltaE from
// every other colour in CIELAB (CIE 1976 distance, D65 white), as it is with normal sight.
#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/shipped_game.h"

namespace {

// 30 is a difference a glance tells apart even on a small, shaded ball.
constexpr float kMinDeltaE = 30.0f;

// Linear RGB to linear RGB, rows as written in the paper (glm is column-major, hence transpose).
const glm::mat3 kNormal(1.0f);
const glm::mat3 kProtanopia = glm::transpose(glm::mat3(0.152286f, 1.052583f, -0.204868f, 0.114503f, 0.786281f,
                                                       0.099216f, -0.003882f, -0.048116f, 1.051998f));
const glm::mat3 kDeuteranopia = glm::transpose(glm::mat3(0.367322f, 0.860646f, -0.227968f, 0.280085f, 0.672501f,
                                                         0.047413f, -0.011820f, 0.042940f, 0.968881f));

float Linear(float c) { return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f); }

// Authored colours are display (sRGB) values.
glm::vec3 Lab(const glm::vec3& srgb, const glm::mat3& vision) {
  glm::vec3 linear = vision * glm::vec3(Linear(srgb.r), Linear(srgb.g), Linear(srgb.b));
  linear = glm::clamp(linear, glm::vec3(0.0f), glm::vec3(1.0f));
  const glm::mat3 toXyz = glm::transpose(
      glm::mat3(0.4124f, 0.3576f, 0.1805f, 0.2126f, 0.7152f, 0.0722f, 0.0193f, 0.1192f, 0.9505f));
  const glm::vec3 xyz = toXyz * linear / glm::vec3(0.95047f, 1.0f, 1.08883f);
  auto f = [](float t) { return t > 216.0f / 24389.0f ? std::cbrt(t) : (24389.0f / 27.0f * t + 16.0f) / 116.0f; };
  const glm::vec3 v(f(xyz.x), f(xyz.y), f(xyz.z));
  return glm::vec3(116.0f * v.y - 16.0f, 500.0f * (v.x - v.y), 200.0f * (v.y - v.z));
}

nlohmann::json Read(const char* file) {
  std::ifstream in(ShippedContent() / file);
  return nlohmann::json::parse(in, nullptr, false);
}

std::map<std::string, glm::vec3> MaterialColours(const nlohmann::json& materials) {
  std::map<std::string, glm::vec3> colours;
  for (const nlohmann::json& m : materials["materials"]) {
    const auto& c = m["color"];
    colours[m["name"].get<std::string>()] = glm::vec3(c[0].get<float>(), c[1].get<float>(), c[2].get<float>());
  }
  return colours;
}

struct Palette {
  const char* what;
  std::map<std::string, glm::vec3> byColour;  // ball colour name -> sRGB
};

std::vector<Palette> ShippedPalettes() {
  const nlohmann::json materials = Read("materials.json");
  const nlohmann::json balls = Read("balls.json");
  const std::map<std::string, glm::vec3> colours = MaterialColours(materials);
  Palette cups{"cups", {}}, ballPalette{"balls", {}};
  for (const auto& [colour, material] : materials["colorMaterials"].items())
    cups.byColour[colour] = colours.at(material.get<std::string>());
  for (const nlohmann::json& ball : balls["balls"])
    ballPalette.byColour[ball["color"].get<std::string>()] = colours.at(ball["material"].get<std::string>());
  return {cups, ballPalette};
}

// The closest pair of a palette under one kind of sight.
struct Closest {
  float deltaE = 1e9f;
  std::string pair;
};

Closest ClosestPair(const std::map<std::string, glm::vec3>& palette, const glm::mat3& vision) {
  Closest closest;
  for (auto a = palette.begin(); a != palette.end(); ++a)
    for (auto b = std::next(a); b != palette.end(); ++b) {
      const float d = glm::distance(Lab(a->second, vision), Lab(b->second, vision));
      if (d < closest.deltaE) closest = {d, a->first + " / " + b->first};
    }
  return closest;
}

TEST(ShippedPaletteTest, TheLabConversionMeetsKnownValues) {
  // Reference values of the sRGB primaries and white in CIELAB (D65).
  EXPECT_NEAR(Lab({1, 1, 1}, kNormal).x, 100.0f, 0.05f);
  const glm::vec3 red = Lab({1, 0, 0}, kNormal);
  EXPECT_NEAR(red.x, 53.24f, 0.1f);
  EXPECT_NEAR(red.y, 80.09f, 0.2f);
  EXPECT_NEAR(red.z, 67.20f, 0.2f);
  // Both simulations keep greys grey (the paper's matrices keep white).
  for (const glm::mat3* vision : {&kProtanopia, &kDeuteranopia}) {
    const glm::vec3 grey = Lab({0.5f, 0.5f, 0.5f}, *vision);
    EXPECT_NEAR(grey.y, 0.0f, 0.5f);
    EXPECT_NEAR(grey.z, 0.0f, 0.5f);
  }
  // A pure red and a pure green, far apart with normal sight, come close for a deuteranope.
  const std::map<std::string, glm::vec3> redGreen{{"Red", {0.9f, 0.1f, 0.1f}}, {"Green", {0.1f, 0.8f, 0.2f}}};
  EXPECT_GT(ClosestPair(redGreen, kNormal).deltaE, 80.0f);
  EXPECT_LT(ClosestPair(redGreen, kDeuteranopia).deltaE, kMinDeltaE);
}

TEST(ShippedPaletteTest, EveryBallColourStaysApartUnderRedAndGreenWeakness) {
  const struct {
    const char* name;
    const glm::mat3* vision;
  } kSights[] = {{"normal sight", &kNormal}, {"protanopia", &kProtanopia}, {"deuteranopia", &kDeuteranopia}};
  for (const Palette& palette : ShippedPalettes()) {
    ASSERT_GE(palette.byColour.size(), 2u) << palette.what;
    for (const auto& sight : kSights) {
      const Closest closest = ClosestPair(palette.byColour, *sight.vision);
      EXPECT_GE(closest.deltaE, kMinDeltaE) << palette.what << " under " << sight.name << ": " << closest.pair;
    }
  }
}

}  // namespace
