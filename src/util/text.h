#pragma once
// The text form of a value as the game's logs and debug dumps show it: the same for every
// helper, so a list, a dictionary and a single value read alike.
#include <charconv>
#include <concepts>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>

namespace text_detail {

// std::string, std::string_view or a C string: each reads as text.
template <class R>
concept TextLike = std::convertible_to<R, std::string> || std::convertible_to<R, std::string_view>;

// Blocks ordinary lookup, so that only a ToString found by ADL next to the type counts.
void ToString() = delete;

template <class T>
concept HasFreeToString = requires(const T& value) {
  { ToString(value) } -> TextLike;
};

template <class T>
concept HasMemberToString = requires(const T& value) {
  { value.ToString() } -> TextLike;
};

template <class T>
inline constexpr bool kIsOptional = false;
template <class T>
inline constexpr bool kIsOptional<std::optional<T>> = true;

// unique_ptr and shared_ptr; weak_ptr has no get() and is left out on purpose.
template <class T>
concept SmartPointer = requires(const T& p) {
  typename T::element_type;
  { p.get() } -> std::convertible_to<const typename T::element_type*>;
};

template <class T>
concept CharPointer = std::same_as<T, const char*> || std::same_as<T, char*>;

template <class>
inline constexpr bool kNoTextForm = false;

template <HasFreeToString T>
std::string FreeToString(const T& value) {
  return std::string(ToString(value));
}

template <class Number>
std::string NumberText(Number value) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return result.ec == std::errc{} ? std::string(buffer, result.ptr) : std::string{};
}

}  // namespace text_detail

// bool → "True"/"False"; integers in decimal; floating point in the shortest form that reads
// back the same; strings as is; char as the character (signed/unsigned char are small integers);
// null pointers, empty optionals and nullptr → "null", else the pointee's text; enumerations →
// their ADL ToString when there is one, else their integer; classes → their member ToString().
template <class T>
std::string TextOf(const T& value) {
  if constexpr (std::same_as<T, bool>) {
    return value ? "True" : "False";
  } else if constexpr (std::same_as<T, char>) {
    return std::string(1, value);
  } else if constexpr (std::integral<T> || std::floating_point<T>) {
    return text_detail::NumberText(+value);  // small integer types print as numbers too
  } else if constexpr (std::same_as<T, std::nullptr_t>) {
    return "null";
  } else if constexpr (text_detail::CharPointer<T>) {
    return value == nullptr ? std::string("null") : std::string(value);
  } else if constexpr (std::convertible_to<const T&, std::string_view>) {
    return std::string(std::string_view(value));
  } else if constexpr (text_detail::kIsOptional<T>) {
    return value.has_value() ? TextOf(*value) : std::string("null");
  } else if constexpr (std::is_pointer_v<T> || text_detail::SmartPointer<T>) {
    return value == nullptr ? std::string("null") : TextOf(*value);
  } else if constexpr (std::is_enum_v<T>) {
    if constexpr (text_detail::HasFreeToString<T>) {
      return text_detail::FreeToString(value);
    } else {
      // The unary plus keeps a char-based enumeration a number.
      return text_detail::NumberText(+static_cast<std::underlying_type_t<T>>(value));
    }
  } else if constexpr (text_detail::HasMemberToString<T>) {
    return std::string(value.ToString());
  } else {
    static_assert(text_detail::kNoTextForm<T>, "TextOf: this type has no text form; give it a ToString()");
  }
}
