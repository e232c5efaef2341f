#pragma once
// Short countdown text for timers in the UI: "1d 2h", "2h 5m", "0m 59s".
#include <chrono>
#include <cmath>
#include <concepts>
#include <limits>
#include <string>

class DateExtensions {
 public:
  // The two largest parts of the span: days and hours from one day up, hours and minutes from one
  // hour up, else minutes and seconds. Each part is truncated toward zero as a signed duration
  // breaks down, so a negative span gives negative parts (-90 s is "-1m -30s"); milliseconds are
  // dropped.
  static std::string FormatDate(std::chrono::milliseconds timeSpan);

  // Any other duration, truncated toward zero to milliseconds. A floating-point span that is NaN
  // counts as zero and one beyond the millisecond range is held at its ends.
  template <class Rep, class Period>
  static std::string FormatDate(std::chrono::duration<Rep, Period> timeSpan) {
    using Milliseconds = std::chrono::milliseconds;
    if constexpr (std::floating_point<Rep>) {
      const auto count = std::chrono::duration<long double, std::milli>(timeSpan).count();
      if (std::isnan(count)) return FormatDate(Milliseconds::zero());
      // 2^63 is exact in long double; the range check keeps the cast defined.
      constexpr long double kLimit = 9223372036854775808.0L;
      if (count >= kLimit) return FormatDate(Milliseconds::max());
      if (count <= -kLimit) return FormatDate(Milliseconds::min());
      return FormatDate(Milliseconds(static_cast<Milliseconds::rep>(count)));
    } else {
      return FormatDate(std::chrono::duration_cast<Milliseconds>(timeSpan));
    }
  }
};
