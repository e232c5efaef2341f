/*
 * Pins down the text DateExtensions::FormatDate returns for a span of time. A table covers the
 * form changes at one minute, one hour and one day, and then negative spans. The other tests pass
 * in coarser, finer and floating durations, which must give the text of the same span cut to whole
 * milliseconds, with out-of-range values held at the limits.
 */
#include "util/date_extensions.h"

#include <gtest/gtest.h>

#include <chrono>
#include <limits>

namespace {

using namespace std::chrono_literals;

struct DateCase {
  std::chrono::milliseconds span;
  const char* expected;
};

TEST(DateExtensionsTest, FormatDate) {
  const DateCase cases[] = {
      {0ms, "0m 0s"},
      {999ms, "0m 0s"},
      {59s, "0m 59s"},
      {60s, "1m 0s"},
      {59min + 59s + 999ms, "59m 59s"},
      {3600s, "1h 0m"},
      {2h + 5min, "2h 5m"},
      {23h + 59min + 59s, "23h 59m"},
      {24h, "1d 0h"},
      {24h + 2h + 3min, "1d 2h"},
      {std::chrono::days(400) + 23h, "400d 23h"},
      {-500ms, "0m 0s"},
      {-90s, "-1m -30s"},
      {-59s, "0m -59s"},
      // Negative hours never reach the "h" form, so only the minutes and seconds of them show.
      {-(2h + 5min + 7s), "-5m -7s"},
  };
  for (const auto& c : cases) EXPECT_EQ(DateExtensions::FormatDate(c.span), c.expected) << c.span.count() << " ms";
}

TEST(DateExtensionsTest, OtherDurationsTruncateToMilliseconds) {
  EXPECT_EQ(DateExtensions::FormatDate(90s), "1m 30s");
  EXPECT_EQ(DateExtensions::FormatDate(std::chrono::hours(25)), "1d 1h");
  // 59'999'999 µs is 59999.999 ms. Cutting gives 59999 ms and "0m 59s", while rounding would give
  // 60000 ms and "1m 0s".
  EXPECT_EQ(DateExtensions::FormatDate(std::chrono::microseconds(59'999'999)), "0m 59s");
  EXPECT_EQ(DateExtensions::FormatDate(std::chrono::microseconds(-59'999'999)), "0m -59s");
  EXPECT_EQ(DateExtensions::FormatDate(std::chrono::duration<double>(59.9999)), "0m 59s");
  EXPECT_EQ(DateExtensions::FormatDate(std::chrono::duration<double, std::ratio<60>>(1.5)), "1m 30s");
}

TEST(DateExtensionsTest, FloatingSpansOutsideTheRangeStayDefined) {
  using Seconds = std::chrono::duration<double>;
  // NaN has no millisecond value, so it counts as a zero span.
  EXPECT_EQ(DateExtensions::FormatDate(Seconds(std::numeric_limits<double>::quiet_NaN())), "0m 0s");
  EXPECT_EQ(DateExtensions::FormatDate(Seconds(1e300)), DateExtensions::FormatDate(std::chrono::milliseconds::max()));
  EXPECT_EQ(DateExtensions::FormatDate(Seconds(-1e300)), DateExtensions::FormatDate(std::chrono::milliseconds::min()));
}

}  // namespace
