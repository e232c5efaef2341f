#pragma once
// Whole-text number parsing for the command line and the game's own text files: the text must be
// the number and nothing else (no spaces, no sign for unsigned, nothing after it).
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>

template <class T>
bool ParseNumber(std::string_view text, T& out, int base = 10) {
  if (text.empty()) return false;
  const char* end = text.data() + text.size();
  if constexpr (std::is_floating_point_v<T>) {
    // Not every library has from_chars for floating point (the browser build's has not); the C
    // locale is never changed here, so strtod reads the same text. What from_chars turns down
    // and strtod takes: leading space, a plus sign, hexadecimal.
    if (std::isspace(static_cast<unsigned char>(text[0])) || text[0] == '+' ||
        text.find_first_of("xX") != std::string_view::npos)
      return false;
    const std::string copy(text);  // strtod needs the terminating zero
    char* stop = nullptr;
    errno = 0;
    const double value = std::strtod(copy.c_str(), &stop);
    if (stop != copy.c_str() + copy.size() || errno == ERANGE || !std::isfinite(value)) return false;
    out = static_cast<T>(value);
    return true;
  } else {
    auto [ptr, ec] = std::from_chars(text.data(), end, out, base);
    return ec == std::errc() && ptr == end;
  }
}
