/*
 * Turns single JSON values into typed ones and reports each misfit with its path. The ReadValue
 * overloads share one contract: check first, write the result last, and return false after a
 * report. Vectors and colours go through ReadFloats, which calls the float overload for each
 * entry, and the game's enums go through ReadNamed and a table of names. Range adds limits on top
 * of a value that has already been read. Nothing here keeps state, so the calls may come in any
 * order.
 */
#include "content/json_values.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>

namespace content {

namespace {

// Looks up text in a table of names, matching case exactly. "blue" is refused with a message that
// lists "Blue" among the accepted names.
template <class E, std::size_t N>
bool ReadNamed(const Json& value, const Reporter& reporter, const std::string& at, E& out,
               const std::pair<const char*, E> (&names)[N], std::string_view what) {
  std::string all;
  // Joined before any check because both error messages quote the full list. The first name gets
  // no comma in front: "Single, Triple, Quadruple, Quintuple".
  for (const auto& [name, e] : names) all += (all.empty() ? "" : ", ") + std::string(name);
  if (!value.is_string()) return reporter.TypeError(at, value, std::string(what) + " name (" + all + ")");
  const auto& text = value.get_ref<const std::string&>();
  for (const auto& [name, e] : names)
    if (text == name) {
      out = e;
      return true;
    }
  reporter.Error(at, "\"" + text + "\" is not a " + std::string(what) + "; expected one of " + all);
  return false;
}

// A new colour needs an entry here before it can be authored. The order of the table is the order
// in which error messages list the names.
constexpr std::pair<const char*, BallColor> kBallColors[] = {
    {"None", BallColor::None}, {"Blue", BallColor::Blue}, {"Green", BallColor::Green}, {"Orange", BallColor::Orange},
    {"Purple", BallColor::Purple}, {"Red", BallColor::Red}, {"Yellow", BallColor::Yellow}};
constexpr std::pair<const char*, BallCountType> kCountTypes[] = {{"Single", BallCountType::Single},
                                                                 {"Triple", BallCountType::Triple},
                                                                 {"Quadruple", BallCountType::Quadruple},
                                                                 {"Quintuple", BallCountType::Quintuple}};
// Read in both directions: ReadNamed goes from name to value, ToString from value to name.
constexpr std::pair<const char*, ContentTypes> kContentTypes[] = {{"SettingsPopup", ContentTypes::SettingsPopup},
                                                                  {"MainMenuPanel", ContentTypes::MainMenuPanel},
                                                                  {"InGamePanel", ContentTypes::InGamePanel},
                                                                  {"GameOverPanel", ContentTypes::GameOverPanel}};

// Accepts between minCount and N numbers, where N is the size of the caller's array. Entries past
// the end of the list keep the caller's defaults. On failure some entries may already be written,
// which is why callers pass a local array and not their own output.
template <std::size_t N>
bool ReadFloats(const Json& value, const Reporter& reporter, const std::string& at, float (&out)[N], int minCount,
                std::string_view what) {
  if (!value.is_array() || value.size() < static_cast<std::size_t>(minCount) || value.size() > N)
    return reporter.TypeError(at, value, what);
  bool ok = true;
  // The read stands before "&& ok" so that it runs for each entry even after a failure. ["a", 1,
  // "b"] gives two reports.
  for (std::size_t i = 0; i < value.size(); ++i) ok = ReadValue(value[i], reporter, Child(at, i), out[i]) && ok;
  return ok;
}

// Shared by the list and object forms, which differ only in the predicate they pass. The result
// points into the given object, so it is valid only while that object lives unchanged.
const Json* RequiredMember(const Json& object, std::string_view key, bool (Json::*isKind)() const noexcept,
                           const Reporter& reporter, const std::string& at, std::string_view expected) {
  const auto it = object.find(std::string(key));
  if (it == object.end()) {
    reporter.Error(Child(at, key), "is missing");
    return nullptr;
  }
  // A key that holds null is reported as a wrong type, not as missing. An empty list or object
  // passes, and callers that need entries must check for that themselves.
  if (!((*it).*isKind)()) {
    reporter.TypeError(Child(at, key), *it, expected);
    return nullptr;
  }
  return &*it;
}

}  // namespace

const Json* RequiredList(const Json& object, std::string_view key, const Reporter& reporter, const std::string& at,
                         std::string_view expected) {
  return RequiredMember(object, key, &Json::is_array, reporter, at, expected);
}

const Json* RequiredEntries(const Json& object, std::string_view key, const Reporter& reporter, const std::string& at,
                            std::string_view expected) {
  return RequiredMember(object, key, &Json::is_object, reporter, at, expected);
}

bool ReadValue(const Json& value, const Reporter& reporter, const std::string& at, bool& out) {
  if (!value.is_boolean()) return reporter.TypeError(at, value, "true or false");
  out = value.get<bool>();
  return true;
}

bool ReadValue(const Json& value, const Reporter& reporter, const std::string& at, int& out) {
  // The number must be written without a fraction or exponent: 3 is accepted, while 3.0 is stored
  // as floating point and refused.
  if (!value.is_number_integer()) return reporter.TypeError(at, value, "a whole number");
  // The JSON parser stores negative integers as signed and the rest as unsigned. Each side is
  // compared in its own 64-bit type before narrowing, so 3000000000 is reported and does not wrap
  // to a negative int.
  const bool negative = value.is_number_integer() && !value.is_number_unsigned();
  if (negative ? value.get<std::int64_t>() < std::numeric_limits<int>::min()
               : value.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<int>::max())) {
    reporter.Error(at, value.dump() + " does not fit a 32-bit whole number");
    return false;
  }
  out = value.get<int>();
  return true;
}

bool ReadValue(const Json& value, const Reporter& reporter, const std::string& at, float& out) {
  if (!value.is_number()) return reporter.TypeError(at, value, "a number");
  const double number = value.get<double>();
  // Tested as a double, before narrowing. 1e39 is a valid double but lies beyond the largest
  // float, about 3.4e38, so the cast could not represent it.
  if (!std::isfinite(number) || std::fabs(number) > FLT_MAX) {
    reporter.Error(at, value.dump() + " is too large");
    return false;
  }
  out = static_cast<float>(number);
  return true;
}

bool ReadValue(const Json& value, const Reporter& reporter, const std::string& at, std::string& out) {
  if (!value.is_string()) return reporter.TypeError(at, value, "a string");
  out = value.get<std::string>();
  return true;
}

bool ReadValue(const Json& value, const Reporter& reporter, const std::string& at, glm::vec2& out) {
  float v[2] = {0, 0};
  if (!ReadFloats(value, reporter, at, v, 2, "[x, y]")) return false;
  out = {v[0], v[1]};
  return true;
}

bool ReadValue(const Json& value, const Reporter& reporter, const std::string& at, glm::vec3& out) {
  float v[3] = {0, 0, 0};
  if (!ReadFloats(value, reporter, at, v, 3, "[x, y, z]")) return false;
  out = {v[0], v[1], v[2]};
  return true;
}

bool ReadValue(const Json& value, const Reporter& reporter, const std::string& at, glm::vec4& out) {
  // Alpha starts at 1, so [1, 0, 0] is read as opaque red. A fourth number replaces it.
  float v[4] = {0, 0, 0, 1};
  if (!ReadFloats(value, reporter, at, v, 3, "a colour [r, g, b] or [r, g, b, a]")) return false;
  bool ok = true;
  // Checks only the authored channels, and checks each one even after a failure, so [2, 0, -1]
  // gives two reports.
  for (std::size_t i = 0; i < value.size(); ++i) ok = Range::Between(0.0f, 1.0f).Check(v[i], reporter, Child(at, i)) && ok;
  if (!ok) return false;
  out = {v[0], v[1], v[2], v[3]};
  return true;
}

bool ReadValue(const Json& value, const Reporter& reporter, const std::string& at, BallColor& out) {
  return ReadNamed(value, reporter, at, out, kBallColors, "ball colour");
}

bool ReadValue(const Json& value, const Reporter& reporter, const std::string& at, BallCountType& out) {
  return ReadNamed(value, reporter, at, out, kCountTypes, "BallCountType");
}

bool ReadValue(const Json& value, const Reporter& reporter, const std::string& at, ContentTypes& out) {
  return ReadNamed(value, reporter, at, out, kContentTypes, "content type");
}

bool ReadValue(const Json& value, const Reporter& reporter, const std::string& at, engine::Ease& out) {
  if (!value.is_string()) return reporter.TypeError(at, value, "an easing name such as \"Linear\" or \"InQuad\"");
  const auto& text = value.get_ref<const std::string&>();
  if (auto ease = engine::ParseEase(text)) {
    out = *ease;
    return true;
  }
  reporter.Error(at, "\"" + text + "\" is not an easing name (Linear, InQuad, OutQuad, InOutQuad, InBack, ...)");
  return false;
}

glm::quat EulerDegrees(const glm::vec3& degrees) {
  const glm::vec3 r = glm::radians(degrees);
  // The rightmost factor acts first, so the order of the product matters. With [90, 90, 0] the
  // vector (0, 0, 1) turns about x to (0, -1, 0), and the turn about y leaves it there. The
  // opposite order would give (1, 0, 0).
  return glm::angleAxis(r.y, glm::vec3(0, 1, 0)) * glm::angleAxis(r.x, glm::vec3(1, 0, 0)) *
         glm::angleAxis(r.z, glm::vec3(0, 0, 1));
}

std::string ToString(ContentTypes type) {
  for (const auto& [name, t] : kContentTypes)
    if (t == type) return name;
  // A value outside the table comes back as its number, so a message can still be built from it.
  return std::to_string(static_cast<int>(type));
}

bool Range::Check(float value, const Reporter& reporter, const std::string& at) const {
  auto text = [](float v) {
    std::string s = std::to_string(v);
    // std::to_string writes six decimals. Cutting the zeros turns 0.500000 into "0.5" and
    // 100.000000 into "100.", which then loses its point. The point stops the cut, so the zeros of
    // 100 itself stay.
    s.erase(s.find_last_not_of('0') + 1);
    if (!s.empty() && s.back() == '.') s.pop_back();
    return s;
  };
  // Written as negated comparisons so that a NaN, which fails any comparison, counts as out of
  // range. A bound that is not set is never broken. For the value 0, AtLeast(0) passes and
  // Above(0) fails.
  const bool low = min && (minExclusive ? !(value > *min) : !(value >= *min));
  const bool high = max && !(value <= *max);
  if (!low && !high) return true;
  std::string rule;
  if (min && max)
    rule = "from " + text(*min) + " to " + text(*max);
  else if (min)
    rule = (minExclusive ? "greater than " : "at least ") + text(*min);
  else
    rule = "at most " + text(*max);
  reporter.Error(at, text(value) + " is out of range: must be " + rule);
  return false;
}

}  // namespace content
