#include "text/number_format.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace stichel {
namespace {

std::string coordinate(std::uint32_t whole, std::uint32_t fraction) {
  char text[coordinate_room];
  return {text, format_coordinate(text, whole * 256 + fraction)};
}

TEST(Coordinate, Notation) {
  const struct {
    std::uint32_t whole, fraction;
    const char* text;
  } cases[] = {
      {0, 0, "0"},
      {100, 0, "100"},
      {100, 128, "100.5"},
      {250, 64, "250.25"},
      {0, 1, "0.00390625"},
      {0, 255, "0.996094"},
      {1, 1, "1.00391"},
      {10, 85, "10.332"},
      {123, 45, "123.176"},
      {1000, 32, "1000.12"},    // a half, to the even digit
      {10000, 64, "10000.2"},   // a half, to the even digit
      {10000, 192, "10000.8"},  // a half, to the even digit
      {9999, 255, "10000"},     // rounding carries into a new digit
      {65535, 128, "65535.5"},
      {65535, 255, "65536"},
      {30000, 32, "30000.1"},
  };
  for (const auto& c : cases) EXPECT_EQ(coordinate(c.whole, c.fraction), c.text);
}

// The notation is defined as the general floating-point notation with six
// significant digits; every one of the 2^24 coordinates must agree with it.
TEST(Coordinate, AgreesWithTheGeneralNotationForEveryValue) {
  char expected[32];
  char actual[coordinate_room];
  for (std::uint32_t value = 0; value < (1u << 24); ++value) {
    const int length = std::snprintf(expected, sizeof expected, "%g", value / 256.0);
    char* end = format_coordinate(actual, value);
    if (std::string(actual, end) != std::string(expected, static_cast<std::size_t>(length))) {
      FAIL() << value << "/256: " << std::string(actual, end) << " instead of " << expected;
    }
  }
}

// The exact notation of a coordinate, against printf's eight places (which
// hold every 1/256 exactly) without trailing zeros: every fraction of the
// wholes where the number of digits changes, and every whole.
TEST(Coordinate, ExactNotationAgreesWithPrintf) {
  std::vector<std::uint32_t> values;
  for (const std::uint32_t whole : {0u, 1u, 9u, 10u, 99u, 100u, 999u, 1000u, 9999u, 10000u,
                                    65535u}) {
    for (std::uint32_t fraction = 0; fraction < 256; ++fraction) {
      values.push_back(whole * 256 + fraction);
    }
  }
  for (std::uint32_t whole = 0; whole < 65536; ++whole) values.push_back(whole * 256 + 1);
  char expected[32];
  char actual[coordinate_room];
  for (const std::uint32_t value : values) {
    const int length = std::snprintf(expected, sizeof expected, "%.8f", value / 256.0);
    std::string text(expected, static_cast<std::size_t>(length));
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
    char* end = format_exact_coordinate(actual, value);
    if (std::string(actual, end) != text) {
      FAIL() << value << "/256: " << std::string(actual, end) << " instead of " << text;
    }
  }
}

TEST(Decimal, WidthsPadWithSpacesAndNeverCut) {
  const struct {
    std::uint32_t value;
    unsigned width;
    const char* text;
  } cases[] = {
      {0, 0, "0"},     {7, 0, "7"},         {65535, 0, "65535"}, {4294967295u, 0, "4294967295"},
      {0, 3, "  0"},   {9, 3, "  9"},       {10, 3, " 10"},      {99, 3, " 99"},
      {100, 3, "100"}, {255, 3, "255"},     {0, 2, " 0"},        {10, 2, "10"},
      {100, 2, "100"}, {65534, 2, "65534"}, {0, 5, "    0"},     {65535, 5, "65535"},
      // Each number of digits, at its first value and the one before.
      {999999, 0, "999999"},       {1000000, 0, "1000000"},      {9999999, 0, "9999999"},
      {10000000, 0, "10000000"},   {99999999, 0, "99999999"},    {100000000, 0, "100000000"},
      {999999999, 0, "999999999"}, {1000000000, 0, "1000000000"}, {1000000000, 12, "  1000000000"},
  };
  for (const auto& c : cases) {
    char text[max_decimal_length + 8];
    char* end = format_decimal(text, c.value, c.width);
    EXPECT_EQ(std::string(text, end), c.text) << c.value << " in width " << c.width;
  }
  char text[max_decimal_length];
  EXPECT_EQ(std::string(text, format_decimal(text, 1234567890)), "1234567890");
}

// Numbers below 100000 take a branch-free path of digit pairs and masks,
// and larger ones another: check all of the first, and past it.
TEST(Decimal, AgreesWithPrintfForEveryShortValueAndWidth) {
  char expected[32];
  char actual[max_decimal_length + 8];
  for (std::uint32_t value = 0; value < 200'000; ++value) {
    for (unsigned width = 0; width <= 6; ++width) {
      const int length = std::snprintf(expected, sizeof expected, "%*u", width, value);
      char* end = width == 0 ? format_decimal(actual, value) : format_decimal(actual, value, width);
      if (std::string(actual, end) != std::string(expected, static_cast<std::size_t>(length))) {
        FAIL() << value << " in width " << width << ": " << std::string(actual, end);
      }
    }
  }
}

// The 16-bit formatters write whole words: the blanks and digits must be
// the same as printf's for every value, and the blanks after the five
// columns must be blanks.
TEST(Decimal, Every16BitValueInEveryWidth) {
  for (unsigned value = 0; value <= 0xffff; ++value) {
    char expected[16], actual[16];
    const auto value16 = static_cast<std::uint16_t>(value);
    ASSERT_EQ(std::snprintf(expected, sizeof expected, "%5u   ", value), 8);
    format_five_columns(actual, value16);
    ASSERT_EQ(std::string(actual, 8), expected) << value;
    for (unsigned width = 0; width <= 5; ++width) {
      const int length = std::snprintf(expected, sizeof expected, "%*u", width, value);
      char* end = format_decimal16(actual, value16, width);
      ASSERT_EQ(std::string(actual, end), std::string(expected, static_cast<std::size_t>(length)))
          << value << " in width " << width;
    }
  }
}

TEST(Decimal, EveryByteInWidthThree) {
  for (unsigned value = 0; value < 256; ++value) {
    char expected[8], actual[8];
    ASSERT_EQ(std::snprintf(expected, sizeof expected, "%3u", value), 3);
    char* end = format_decimal_byte(actual, static_cast<std::uint8_t>(value));
    EXPECT_EQ(std::string(actual, end), expected);
  }
}

TEST(Hex, ByteInWidthTwo) {
  const struct {
    std::uint8_t value;
    const char* text;
  } cases[] = {{0, " 0"}, {9, " 9"}, {10, " a"}, {15, " f"}, {16, "10"}, {171, "ab"}, {255, "ff"}};
  for (const auto& c : cases) {
    char text[2];
    char* end = format_hex_byte(text, c.value);
    EXPECT_EQ(std::string(text, end), c.text);
  }
}

// The lengths of thread: halves go to the even digit, as std::to_chars
// rounds them, which the summary and the sheet used before, so their text
// stays as it was.
TEST(Fixed, RoundsTheExactValueAsToChars) {
  const struct {
    double value;
    int places;
    const char* text;
  } cases[] = {
      {0.0, 1, "0.0"},          {0.25, 1, "0.2"},       {0.75, 1, "0.8"},
      {2.5, 0, "2"},            {0.0625, 3, "0.062"},   {0.1875, 3, "0.188"},
      {0.15, 1, "0.1"},  // the double lies below the half
      {4448.0625, 1, "4448.1"}, {1e19, 1, "10000000000000000000.0"},
  };
  char room[fixed_room];
  for (const auto& c : cases) EXPECT_EQ(format_fixed(room, c.value, c.places), c.text);

  std::mt19937_64 random(22);
  std::uniform_int_distribution<std::uint64_t> sixteenths(0, std::uint64_t{1} << 40);
  for (int i = 0; i < 100'000; ++i) {
    const double value =
        i % 2 == 0 ? static_cast<double>(sixteenths(random)) / 4096 : std::ldexp(1.0, -i % 40) * i;
    for (const int places : {1, 3}) {
      char expected[64];
      const auto end = std::to_chars(expected, expected + sizeof expected, value,
                                     std::chars_format::fixed, places).ptr;
      ASSERT_EQ(format_fixed(room, value, places),
                std::string_view(expected, static_cast<std::size_t>(end - expected)))
          << value;
    }
  }
}

// Plain decimals read as std::from_chars reads them in fixed format, which
// the thread's width was read with before; anything else refused.
TEST(Fixed, ParsesPlainDecimalsAsFromChars) {
  const char* accepted[] = {"0", "2", "0.35", ".5", "5.", "65535.99609375", "0000.1000",
                            "0.1000000000000000055511151231257827021181583404541015625",
                            "123456789012345678901234567890.5"};
  for (const char* text : accepted) {
    double expected = 0;
    const std::string_view view(text);
    const auto [end, error] =
        std::from_chars(view.data(), view.data() + view.size(), expected, std::chars_format::fixed);
    ASSERT_EQ(error, std::errc{});
    ASSERT_EQ(end, view.data() + view.size());
    EXPECT_EQ(parse_fixed(text), expected) << text;
  }
  for (const char* text : {"", ".", "-1", "+1", " 1", "1 ", "1e3", "1..2", "0x1", "inf", "nan",
                           "1,5"}) {
    EXPECT_EQ(parse_fixed(text), std::nullopt) << '"' << text << '"';
  }
}

}  // namespace
}  // namespace stichel
