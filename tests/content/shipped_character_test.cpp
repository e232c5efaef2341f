// The character reads as a person on a phone: skin, shirt, trousers and the bats it holds each in
// a colour of its own, and a head big enough to tell at a glance, as a cartoon figure's is.
#include <cmath>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "flow/base_scene_controller.h"
#include "level/level_behaviour.h"
#include "level/player_behaviour.h"
#include "platform/core/game_object.h"
#include "platform/engine/engine.h"
#include "platform/render/draw_list.h"
#include "support/shipped_game.h"

namespace {

// Two parts side by side at phone size need at least this CIELAB (CIE 1976) distance.
constexpr float kMinPartDeltaE = 25.0f;
// The head with its hair and neck, as a share of the figure's drawn height.
constexpr float kMinHeadShare = 0.2f;

nlohmann::json Read(const std::string& file) {
  std::ifstream in(ShippedContent() / file);
  return nlohmann::json::parse(in, nullptr, false);
}

float Linear(float c) { return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f); }

glm::vec3 Lab(const glm::vec3& srgb) {
  const glm::vec3 l(Linear(srgb.r), Linear(srgb.g), Linear(srgb.b));
  const glm::vec3 xyz = glm::vec3(0.4124f * l.r + 0.3576f * l.g + 0.1805f * l.b, 0.2126f * l.r + 0.7152f * l.g + 0.0722f * l.b,
                                  0.0193f * l.r + 0.1192f * l.g + 0.9505f * l.b) /
                        glm::vec3(0.95047f, 1.0f, 1.08883f);
  auto f = [](float t) { return t > 216.0f / 24389.0f ? std::cbrt(t) : (24389.0f / 27.0f * t + 16.0f) / 116.0f; };
  return glm::vec3(116.0f * f(xyz.y) - 16.0f, 500.0f * (f(xyz.x) - f(xyz.y)), 200.0f * (f(xyz.y) - f(xyz.z)));
}

// The first material of the renderer on the object at `path` (child names) in the part's tree.
std::string MaterialAt(const nlohmann::json& root, const std::vector<std::string>& path) {
  const nlohmann::json* node = &root;
  for (const std::string& name : path) {
    const nlohmann::json* next = nullptr;
    if (!node->contains("children")) return "";
    for (const nlohmann::json& child : (*node)["children"])
      if (child.value("name", "") == name) next = &child;
    if (next == nullptr) return "";
    node = next;
  }
  if (!node->contains("components")) return "";
  for (const nlohmann::json& component : (*node)["components"])
    if (component.value("type", "") == "Renderer") return component["materials"][0].get<std::string>();
  return "";
}

TEST(ShippedCharacterTest, SkinShirtTrousersAndBatsEachHaveAColourOfTheirOwn) {
  const nlohmann::json part = Read("templates/parts/character.json");
  const nlohmann::json materials = Read("materials.json");
  std::map<std::string, glm::vec3> colours;
  for (const nlohmann::json& m : materials["materials"]) {
    const auto& c = m["color"];
    colours[m["name"].get<std::string>()] = glm::vec3(c[0].get<float>(), c[1].get<float>(), c[2].get<float>());
  }
  const struct {
    const char* name;
    std::vector<std::string> path;
  } kParts[] = {{"head", {"Head"}}, {"torso", {"Chest"}}, {"legs", {"RightLeg"}}, {"bat", {"RightArm", "Hand", "Bat"}}};
  std::vector<std::pair<std::string, glm::vec3>> seen;
  for (const auto& p : kParts) {
    const std::string material = MaterialAt(part, p.path);
    ASSERT_TRUE(colours.count(material)) << p.name << ": " << material;
    seen.emplace_back(p.name, Lab(colours[material]));
  }
  for (std::size_t a = 0; a < seen.size(); ++a)
    for (std::size_t b = a + 1; b < seen.size(); ++b)
      EXPECT_GE(glm::distance(seen[a].second, seen[b].second), kMinPartDeltaE) << seen[a].first << " / " << seen[b].first;
}

TEST(ShippedCharacterTest, TheHeadIsAFifthOfTheFigure) {
  const bool made = MakeShippedGame(1, [&](engine::Engine& engine) {
    const LevelBehaviour* level = PlayUntilLevelPrepared(engine);
    ASSERT_NE(level, nullptr);
    const PlayerBehaviour* player = level->Player();
    ASSERT_NE(player, nullptr);
    auto height = [](const engine::GameObject& object) {
      std::vector<glm::vec3> corners;
      engine::AppendDrawnCorners(object, corners);
      float low = 1e9f, high = -1e9f;
      for (const glm::vec3& p : corners) {
        low = std::min(low, p.y);
        high = std::max(high, p.y);
      }
      return high - low;
    };
    const engine::Transform* head = player->GetTransform().FindChild("Head");
    ASSERT_NE(head, nullptr);
    const float figure = height(player->GetGameObject());
    EXPECT_GE(height(head->GetGameObject()), kMinHeadShare * figure) << "figure " << figure;
  });
  ASSERT_TRUE(made);
}

}  // namespace
