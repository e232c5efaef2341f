/*
 * Cuts a signed millisecond span into days, hours, minutes and seconds and prints two neighbouring
 * units, picked by the first test that holds.
 */
#include "util/date_extensions.h"

std::string DateExtensions::FormatDate(std::chrono::milliseconds timeSpan) {
  using std::chrono::hours;
  using std::chrono::minutes;
  using std::chrono::seconds;
  // Integer / and % truncate toward zero, which is the signed breakdown wanted here.
  const long long days = timeSpan / std::chrono::days(1);
  const long long hourPart = (timeSpan / hours(1)) % 24;
  const long long minutePart = (timeSpan / minutes(1)) % 60;
  const long long secondPart = (timeSpan / seconds(1)) % 60;

  // 93,784 s gives days 1 and hourPart 26 % 24 = 2, so "1d 2h".
  if (days >= 1) return std::to_string(days) + "d " + std::to_string(hourPart) + "h";
  if (hourPart >= 1) return std::to_string(hourPart) + "h " + std::to_string(minutePart) + "m";
  return std::to_string(minutePart) + "m " + std::to_string(secondPart) + "s";
}
