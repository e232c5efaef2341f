/*
 * Evaluates easing curves from one constant table that ties each enumerator to its name, family
 * and shape. EvaluateEase settles the end points, finds the row, and picks In, Out or InOut by
 * shape; those pick the formula by family. Names are written and parsed through the same table, so
 * the two directions cannot disagree.
 */
#include "platform/core/easing.h"

#include <array>
#include <cmath>
#include <cstddef>

namespace engine {
namespace {

constexpr double kPi = 3.14159265358979323846;

enum class Family { Linear, Sine, Quad, Cubic, Quart, Quint, Expo, Circ, Elastic, Back, Bounce };
enum class Shape { In, Out, InOut };

struct EaseInfo {
  Ease ease;
  std::string_view name;
  Family family;
  Shape shape;
};

// Linear is filed under In, but its three shapes would all return x unchanged.
constexpr std::array<EaseInfo, 31> kEases = {{
    {Ease::Linear, "Linear", Family::Linear, Shape::In},
    {Ease::InSine, "InSine", Family::Sine, Shape::In},
    {Ease::OutSine, "OutSine", Family::Sine, Shape::Out},
    {Ease::InOutSine, "InOutSine", Family::Sine, Shape::InOut},
    {Ease::InQuad, "InQuad", Family::Quad, Shape::In},
    {Ease::OutQuad, "OutQuad", Family::Quad, Shape::Out},
    {Ease::InOutQuad, "InOutQuad", Family::Quad, Shape::InOut},
    {Ease::InCubic, "InCubic", Family::Cubic, Shape::In},
    {Ease::OutCubic, "OutCubic", Family::Cubic, Shape::Out},
    {Ease::InOutCubic, "InOutCubic", Family::Cubic, Shape::InOut},
    {Ease::InQuart, "InQuart", Family::Quart, Shape::In},
    {Ease::OutQuart, "OutQuart", Family::Quart, Shape::Out},
    {Ease::InOutQuart, "InOutQuart", Family::Quart, Shape::InOut},
    {Ease::InQuint, "InQuint", Family::Quint, Shape::In},
    {Ease::OutQuint, "OutQuint", Family::Quint, Shape::Out},
    {Ease::InOutQuint, "InOutQuint", Family::Quint, Shape::InOut},
    {Ease::InExpo, "InExpo", Family::Expo, Shape::In},
    {Ease::OutExpo, "OutExpo", Family::Expo, Shape::Out},
    {Ease::InOutExpo, "InOutExpo", Family::Expo, Shape::InOut},
    {Ease::InCirc, "InCirc", Family::Circ, Shape::In},
    {Ease::OutCirc, "OutCirc", Family::Circ, Shape::Out},
    {Ease::InOutCirc, "InOutCirc", Family::Circ, Shape::InOut},
    {Ease::InElastic, "InElastic", Family::Elastic, Shape::In},
    {Ease::OutElastic, "OutElastic", Family::Elastic, Shape::Out},
    {Ease::InOutElastic, "InOutElastic", Family::Elastic, Shape::InOut},
    {Ease::InBack, "InBack", Family::Back, Shape::In},
    {Ease::OutBack, "OutBack", Family::Back, Shape::Out},
    {Ease::InOutBack, "InOutBack", Family::Back, Shape::InOut},
    {Ease::InBounce, "InBounce", Family::Bounce, Shape::In},
    {Ease::OutBounce, "OutBounce", Family::Bounce, Shape::Out},
    {Ease::InOutBounce, "InOutBounce", Family::Bounce, Shape::InOut},
}};

// Lookups index the table by enumerator value; a new enumerator must extend it in order.
constexpr bool TableMatchesEnum() {
  for (std::size_t i = 0; i < kEases.size(); ++i)
    if (static_cast<std::size_t>(kEases[i].ease) != i) return false;
  // The last row must be InOutBounce, so a table cut short at its end fails the build even when
  // the rows left are in order.
  return kEases.back().ease == Ease::InOutBounce;
}
static_assert(TableMatchesEnum());

// Null for a value outside the enum. A negative one wraps to a huge index and fails the same bound
// test.
const EaseInfo* Find(Ease ease) {
  const auto index = static_cast<std::size_t>(ease);
  return index < kEases.size() ? &kEases[index] : nullptr;
}

// Period 0.3 and amplitude 1, written with the quarter-period phase folded in.
constexpr double kElasticStep = 2.0 * kPi / 3.0;

// Four arcs of one parabola that meet at height 1, at x = 1/2.75, 2/2.75 and 2.5/2.75. Between
// them the curve dips to 0.75, 0.9375 and 0.984375, each dip a quarter as deep as the one before.
// At x = 1.5/2.75 the shifted x is 0, which gives the 0.75.
double OutBounce(double x) {
  constexpr double n = 7.5625;
  constexpr double d = 2.75;
  if (x < 1.0 / d) return n * x * x;
  if (x < 2.0 / d) {
    x -= 1.5 / d;
    return n * x * x + 0.75;
  }
  if (x < 2.5 / d) {
    x -= 2.25 / d;
    return n * x * x + 0.9375;
  }
  x -= 2.625 / d;
  return n * x * x + 0.984375;
}

double In(Family family, double x, double s) {
  switch (family) {
    case Family::Linear: return x;
    case Family::Sine: return 1.0 - std::cos(x * kPi / 2.0);
    case Family::Quad: return x * x;
    case Family::Cubic: return x * x * x;
    case Family::Quart: return x * x * x * x;
    case Family::Quint: return x * x * x * x * x;
    // Without the test, x = 0 would give 2^-10, about 0.001.
    case Family::Expo: return x == 0.0 ? 0.0 : std::exp2(10.0 * x - 10.0);
    case Family::Circ: return 1.0 - std::sqrt(1.0 - x * x);
    case Family::Elastic:
      // At x = 0 the formula below would give about -0.0005. At x = 1 its phase is -0.75 *
      // kElasticStep = -pi/2, so it reaches 1 only up to rounding.
      if (x == 0.0 || x == 1.0) return x;
      return -std::exp2(10.0 * x - 10.0) * std::sin((10.0 * x - 10.75) * kElasticStep);
    // Negative while x is below s / (s + 1), which is the pull backwards; with the default
    // overshoot that lasts until x is about 0.63.
    case Family::Back: return x * x * ((s + 1.0) * x - s);
    // The out curve turned about its centre: x = 0.25 gives 1 - OutBounce(0.75) = 1 - 0.97265625 =
    // 0.02734375.
    case Family::Bounce: return 1.0 - OutBounce(1.0 - x);
  }
  return x;
}

// Each branch is 1 - In(1 - x) worked out by hand, so a change to a formula in one function needs
// the matching change in the other. For Quad at x = 0.25, u is 0.75 and the result is 1 - 0.5625 =
// 0.4375.
double Out(Family family, double x, double s) {
  const double u = 1.0 - x;
  switch (family) {
    case Family::Linear: return x;
    case Family::Sine: return std::sin(x * kPi / 2.0);
    case Family::Quad: return 1.0 - u * u;
    case Family::Cubic: return 1.0 - u * u * u;
    case Family::Quart: return 1.0 - u * u * u * u;
    case Family::Quint: return 1.0 - u * u * u * u * u;
    case Family::Expo: return x == 1.0 ? 1.0 : 1.0 - std::exp2(-10.0 * x);
    case Family::Circ: return std::sqrt(1.0 - u * u);
    case Family::Elastic:
      if (x == 0.0 || x == 1.0) return x;
      return std::exp2(-10.0 * x) * std::sin((10.0 * x - 0.75) * kElasticStep) + 1.0;
    case Family::Back: {
      const double v = x - 1.0;
      return 1.0 + (s + 1.0) * v * v * v + s * v * v;
    }
    case Family::Bounce: return OutBounce(x);
  }
  return x;
}

// The two halves of an in-out curve. Back and Elastic are not their in curve mirrored: the
// standard forms scale the overshoot by 1.525 and stretch the elastic period to 0.45.
double InOut(Family family, double x, double s) {
  if (family == Family::Back) {
    const double c = s * 1.525;
    const double u = 2.0 * x;
    // The halves meet at 0.5: at x = 0.5, u is 1 and v is -1, and c cancels out of both formulas.
    if (x < 0.5) return u * u * ((c + 1.0) * u - c) / 2.0;
    const double v = u - 2.0;
    return (v * v * ((c + 1.0) * v + c) + 2.0) / 2.0;
  }
  if (family == Family::Elastic) {
    constexpr double kInOutElasticStep = 2.0 * kPi / 4.5;
    // At x = 0.5 the phase is (10 - 11.125) * 2 * pi / 4.5 = -pi/2, so the sine is -1 and both
    // halves give 0.5.
    const double phase = std::sin((20.0 * x - 11.125) * kInOutElasticStep);
    if (x < 0.5) return -std::exp2(20.0 * x - 10.0) * phase / 2.0;
    return std::exp2(-20.0 * x + 10.0) * phase / 2.0 + 1.0;
  }
  // Each half runs at double speed and half height. InOutQuad at 0.75 takes Out at 0.5, which is
  // 0.75, and returns (1 + 0.75) / 2 = 0.875.
  return x < 0.5 ? In(family, 2.0 * x, s) / 2.0 : (1.0 + Out(family, 2.0 * x - 1.0, s)) / 2.0;
}

}  // namespace

// The first test is written as !(t > 0) because NaN fails every comparison and has to end at 0 as
// well.
float EvaluateEase(Ease ease, float t, float overshoot) {
  // The end points are returned as such: several formulas only come near them.
  if (!(t > 0.0f)) return 0.0f;
  if (t >= 1.0f) return 1.0f;
  const EaseInfo* info = Find(ease);
  // A value outside the enum behaves as Linear.
  if (info == nullptr) return t;

  // Double inside keeps float callers from seeing the cancellation in 1 - x terms.
  const double x = t;
  const double s = overshoot;
  double y = 0.0;
  switch (info->shape) {
    case Shape::In: y = In(info->family, x, s); break;
    case Shape::Out: y = Out(info->family, x, s); break;
    case Shape::InOut:
      y = InOut(info->family, x, s);
      break;
  }
  return static_cast<float>(y);
}

std::string_view EaseName(Ease ease) {
  const EaseInfo* info = Find(ease);
  return info != nullptr ? info->name : std::string_view{};
}

std::optional<Ease> ParseEase(std::string_view name) {
  for (const auto& info : kEases)
    if (info.name == name) return info.ease;
  return std::nullopt;
}

}  // namespace engine
