/*
 * Checks TextOf, which turns a single value into text. Optionals and pointers are unwrapped to
 * what they hold or read "null", and a type's own ToString, free or member, supplies its text. An
 * enum without one shows its number. Floating-point text must also parse back to the same value.
 */
#include "util/text.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace {

enum class Suit { Cups, Coins };
std::string_view ToString(Suit suit) { return suit == Suit::Cups ? "Cups" : "Coins"; }

enum class Plain { A, B, C };
// The underlying type is char, so printing it unchanged would give "A"; the table expects the
// number 65.
enum class Small : char { Low = 'A' };

struct Badge {
  int level;
  std::string ToString() const { return "Badge" + std::to_string(level); }
};

}  // namespace

namespace rules {
// An unscoped enum converts to int by itself, so this one would read "3" if its ToString were not
// preferred. That function sits in the enum's namespace, where argument-dependent lookup can find
// it.
enum Phase { Deal = 3 };
const char* ToString(Phase) { return "Deal"; }
}  // namespace rules

namespace {

// actual is computed while the table is built, and what names the row when a comparison fails.
struct TextCase {
  const char* what;
  std::string actual;
  std::string expected;
};

TEST(TextOfTest, Forms) {
  const int three = 3;
  const char* noText = nullptr;
  const int* noInt = nullptr;
  const TextCase cases[] = {
      {"true", TextOf(true), "True"},
      {"false", TextOf(false), "False"},
      {"int", TextOf(-42), "-42"},
      {"int64 min", TextOf(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808"},
      {"uint8", TextOf(std::uint8_t{200}), "200"},
      {"int8", TextOf(std::int8_t{-5}), "-5"},
      {"char", TextOf('x'), "x"},
      {"double 1.5", TextOf(1.5), "1.5"},
      {"double 2.0", TextOf(2.0), "2"},
      {"double 0.1", TextOf(0.1), "0.1"},
      {"float 0.1f", TextOf(0.1f), "0.1"},
      {"large double", TextOf(1e20), "1e+20"},
      {"std::string", TextOf(std::string("abc")), "abc"},
      {"string_view", TextOf(std::string_view("view")), "view"},
      {"literal", TextOf("lit"), "lit"},
      {"null C string", TextOf(noText), "null"},
      {"empty optional", TextOf(std::optional<int>{}), "null"},
      {"optional", TextOf(std::optional<double>{2.5}), "2.5"},
      {"optional of empty optional", TextOf(std::optional<std::optional<int>>{std::optional<int>{}}), "null"},
      {"null pointer", TextOf(noInt), "null"},
      {"pointer", TextOf(&three), "3"},
      {"nullptr", TextOf(nullptr), "null"},
      {"null unique_ptr", TextOf(std::unique_ptr<int>{}), "null"},
      {"shared_ptr", TextOf(std::make_shared<std::string>("shared")), "shared"},
      {"enum with ToString", TextOf(Suit::Coins), "Coins"},
      {"enum in a namespace", TextOf(rules::Deal), "Deal"},
      {"enum without ToString", TextOf(Plain::C), "2"},
      {"char-based enum", TextOf(Small::Low), "65"},
      {"optional enum", TextOf(std::optional<Suit>{Suit::Cups}), "Cups"},
      {"member ToString", TextOf(Badge{7}), "Badge7"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.actual, c.expected) << c.what;
}

TEST(TextOfTest, FloatingPointReadsBackTheSame) {
  // 0.1 + 0.2 needs 17 significant digits to be told from 0.3, and 5e-324 is the smallest positive
  // double.
  for (double value : {0.1 + 0.2, 1.0 / 3.0, -123456.789, 5e-324}) {
    const std::string text = TextOf(value);
    // A failed parse leaves this at zero, which equals none of the values, so it cannot pass
    // unnoticed.
    double back = 0.0;
    std::from_chars(text.data(), text.data() + text.size(), back);
    EXPECT_EQ(back, value) << text;
  }
}

}  // namespace
