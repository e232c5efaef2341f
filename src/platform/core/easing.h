#pragma once
// Easing curves for tweens and UI motion. Curves are named in data files, so every curve
// has a stable text name that reads back to the same curve.
#include <optional>
#include <string_view>

namespace engine {

enum class Ease {
  Linear,
  InSine,
  OutSine,
  InOutSine,
  InQuad,
  OutQuad,
  InOutQuad,
  InCubic,
  OutCubic,
  InOutCubic,
  InQuart,
  OutQuart,
  InOutQuart,
  InQuint,
  OutQuint,
  InOutQuint,
  InExpo,
  OutExpo,
  InOutExpo,
  InCirc,
  OutCirc,
  InOutCirc,
  InElastic,
  OutElastic,
  InOutElastic,
  InBack,
  OutBack,
  InOutBack,
  InBounce,
  OutBounce,
  InOutBounce
};

inline constexpr float kDefaultBackOvershoot = 1.70158f;

// t is clamped to [0, 1] (NaN counts as 0); every curve gives exactly 0 at t = 0 and exactly
// 1 at t = 1. Each InOut curve runs its In curve over the first half and its Out curve over the
// second, with the same parameters, so InOut(1 - t) = 1 - InOut(t). Only the Back curves read
// `overshoot`.
float EvaluateEase(Ease ease, float t, float overshoot = kDefaultBackOvershoot);

// The enumerator's own name ("Linear", "InQuad", ...); empty for a value outside the enum.
std::string_view EaseName(Ease ease);

// Inverse of EaseName; exact and case-sensitive. nullopt for an unknown name.
std::optional<Ease> ParseEase(std::string_view name);

}  // namespace engine
