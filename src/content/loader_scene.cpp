// scene.json "settings": how the scene is lit and what it stands against.
#include <algorithm>
#include <iterator>
#include <variant>

#include "content/json_values.h"
#include "content/loader.h"

namespace content {

namespace {

// A setting whose three channels must each lie between 0 and 1. Like the other setting types it
// only points at the field to fill, so that field must outlive it.
struct Color3 {
  glm::vec3* out;
};
struct Color4 {
  glm::vec4* out;
};
// Stored at unit length, whatever length the data gives.
struct Direction {
  glm::vec3* out;
};
// A position, taken as read with no range or length check.
struct Point {
  glm::vec3* out;
};
struct Number {
  float* out;
  Range range;
};
// Whole numbers share the float Range type, so the value is converted to float for its check. The
// bounds used below are at most 8192, and floats hold whole numbers exactly up to 16,777,216.
struct Count {
  int* out;
  Range range;
};
using Setting = std::variant<Color3, Color4, Direction, Point, Number, Count>;

// The type held by the variant picks the overload that reads and checks the value. A new kind of
// setting needs a new overload in Visitor, or std::visit does not compile.
bool ReadSetting(const Json& value, const Reporter& r, const std::string& at, const Setting& setting) {
  struct Visitor {
    const Json& value;
    const Reporter& r;
    const std::string& at;
    // Takes a pointer to the first of `count` adjacent floats, such as &v.x of a glm vector.
    bool InUnitRange(const float* channels, int count) const {
      bool ok = true;
      // Check stands before `&& ok` so that it runs for every channel even after one has failed.
      // For [2, 0.5, 3], channels 0 and 2 are both reported in one load.
      for (int i = 0; i < count; ++i)
        ok = Range::Between(0.0f, 1.0f).Check(channels[i], r, Child(at, static_cast<std::size_t>(i))) && ok;
      return ok;
    }
    bool operator()(const Color3& s) const {
      // Read into a local first, so a colour with one bad channel leaves the old value whole.
      glm::vec3 v;
      if (!ReadValue(value, r, at, v) || !InUnitRange(&v.x, 3)) return false;
      *s.out = v;
      return true;
    }
    bool operator()(const Color4& s) const {
      glm::vec4 v;
      if (!ReadValue(value, r, at, v)) return false;
      *s.out = v;
      return true;
    }
    bool operator()(const Direction& s) const {
      glm::vec3 v;
      if (!ReadValue(value, r, at, v)) return false;
      // Normalizing divides by the length, so a zero or nearly zero vector would give useless
      // components. It is refused before the division.
      if (glm::length(v) < 1e-6f) {
        r.Error(at, "must not be zero");
        return false;
      }
      *s.out = glm::normalize(v);
      return true;
    }
    bool operator()(const Point& s) const { return ReadValue(value, r, at, *s.out); }
    bool operator()(const Number& s) const {
      float v = 0.0f;
      if (!ReadValue(value, r, at, v) || !s.range.Check(v, r, at)) return false;
      *s.out = v;
      return true;
    }
    bool operator()(const Count& s) const {
      int v = 0;
      if (!ReadValue(value, r, at, v) || !s.range.Check(static_cast<float>(v), r, at)) return false;
      *s.out = v;
      return true;
    }
  };
  return std::visit(Visitor{value, r, at}, setting);
}

}  // namespace

// Settings that the data leaves out keep the values already in _content.settings.scene, and so
// does the whole set when there is no "settings" key.
void Loader::ReadSceneSettings(const Json& scene) {
  const auto found = scene.find("settings");
  if (found == scene.end()) return;
  const Reporter r = R("scene.json");
  if (!found->is_object()) {
    r.TypeError("/settings", *found, "an object of scene settings");
    return;
  }
  engine::SceneSettings& s = _content.settings.scene;
  // Ties each key to its field and its limits. A new scene setting needs a row here, or its key is
  // reported as unknown.
  const std::pair<const char*, Setting> settings[] = {
      {"background", Color3{&s.background}},
      {"lightDirection", Direction{&s.lightDirection}},
      {"lightColor", Color3{&s.lightColor}},
      {"lightIntensity", Number{&s.lightIntensity, Range::AtLeast(0.0f)}},
      {"skyAmbient", Color3{&s.skyAmbient}},
      {"groundAmbient", Color3{&s.groundAmbient}},
      {"ambientIntensity", Number{&s.ambientIntensity, Range::AtLeast(0.0f)}},
      {"shadowCenter", Point{&s.shadowCenter}},
      {"shadowRadius", Number{&s.shadowRadius, Range::Above(0.0f)}},
      {"shadowMapSize", Count{&s.shadowMapSize, Range::Between(256.0f, 8192.0f)}},
      {"multisamples", Count{&s.multisamples, Range::Between(1.0f, 4.0f)}},
      {"fallbackColor", Color4{&s.fallbackColor}},
      {"ropeRadius", Number{&s.ropeRadius, Range::Above(0.0f)}},
      {"limbRadius", Number{&s.limbRadius, Range::Above(0.0f)}},
      {"particlesPerSystem", Count{&s.particlesPerSystem, Range::Between(0.0f, 1000.0f)}},
      {"particleSize", Number{&s.particleSize, Range::Above(0.0f)}},
  };
  // The loop goes over the keys in the data, not over the table. That is how a misspelled key is
  // noticed.
  for (const auto& item : found->items()) {
    // Named copies: the browser build's compiler cannot capture a structured binding.
    const std::string& key = item.key();
    const auto& value = item.value();
    const std::string at = Child("/settings", key);
    // key is a std::string, so == compares the text of the names and not the pointers.
    const auto* setting = std::find_if(std::begin(settings), std::end(settings),
                                       [&](const auto& entry) { return key == entry.first; });
    if (setting == std::end(settings)) {
      r.Error(at, "the scene settings have no key \"" + key + "\"");
      continue;
    }
    // The result is not needed: a refused value does not stop the loop, so one load can report
    // several bad settings.
    ReadSetting(value, r, at, setting->second);
  }
}

}  // namespace content
