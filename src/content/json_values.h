#pragma once
// Plain authored values: numbers, flags, text, vectors, colours and the game's named enums.
// Each reader reports what is wrong with the value and returns false, leaving `out` alone.
#include <optional>
#include <string>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "content/diagnostics.h"
#include "level/level_data.h"
#include "platform/core/easing.h"
#include "ui/content_types.h"

namespace content {

bool ReadValue(const Json& value, const Reporter& reporter, const std::string& at, bool& out);
bool ReadValue(const Json& value, const Reporter& reporter, const std::string& at, int& out);
bool ReadValue(const Json& value, const Reporter& reporter, const std::string& at, float& out);
bool ReadValue(const Json& value, const Reporter& reporter, const std::string& at, std::string& out);
bool ReadValue(const Json& value, const Reporter& reporter, const std::string& at, glm::vec2& out);
bool ReadValue(const Json& value, const Reporter& reporter, const std::string& at, glm::vec3& out);
// A colour: [r, g, b] or [r, g, b, a], each from 0 to 1.
bool ReadValue(const Json& value, const Reporter& reporter, const std::string& at, glm::vec4& out);
// By name: "Blue", "Triple", "InQuad", "GameOverPanel".
bool ReadValue(const Json& value, const Reporter& reporter, const std::string& at, BallColor& out);
bool ReadValue(const Json& value, const Reporter& reporter, const std::string& at, BallCountType& out);
bool ReadValue(const Json& value, const Reporter& reporter, const std::string& at, engine::Ease& out);
bool ReadValue(const Json& value, const Reporter& reporter, const std::string& at, ContentTypes& out);

// Euler angles in degrees [x, y, z], applied about z, then x, then y (each about the parent's axes).
glm::quat EulerDegrees(const glm::vec3& degrees);

std::string ToString(ContentTypes type);

// A number that must lie in a range; reports "must be ..." when it does not.
struct Range {
  std::optional<float> min;
  bool minExclusive = false;
  std::optional<float> max;

  static Range AtLeast(float value) { return {value, false, std::nullopt}; }
  static Range Above(float value) { return {value, true, std::nullopt}; }
  static Range Between(float low, float high) { return {low, false, high}; }
  bool Check(float value, const Reporter& reporter, const std::string& at) const;
};

// The list under `key` of `object`: null, after reporting, when it is missing or not a list.
// `expected` says what the list holds, for the report of a wrong type.
const Json* RequiredList(const Json& object, std::string_view key, const Reporter& reporter, const std::string& at,
                         std::string_view expected);
// The same for an object of entries.
const Json* RequiredEntries(const Json& object, std::string_view key, const Reporter& reporter, const std::string& at,
                            std::string_view expected);

// Reads an optional key of an object into `out` (left as it is when absent).
template <class T>
bool ReadOptional(const Json& object, std::string_view key, const Reporter& reporter, const std::string& at, T& out) {
  if (!object.is_object()) return false;
  const auto it = object.find(std::string(key));
  if (it == object.end()) return true;
  return ReadValue(*it, reporter, Child(at, key), out);
}

// Reads a key that must be there.
template <class T>
bool ReadRequired(const Json& object, std::string_view key, const Reporter& reporter, const std::string& at, T& out) {
  if (!object.is_object()) return false;
  const auto it = object.find(std::string(key));
  if (it == object.end()) {
    reporter.Error(Child(at, key), "is missing");
    return false;
  }
  return ReadValue(*it, reporter, Child(at, key), out);
}

}  // namespace content
