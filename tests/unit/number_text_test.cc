/*
 * Tables of inputs and exact results for reading a number from the start of a text, rounding a
 * double to 16 or 32 bits, and writing a whole number as text. The three are tested separately,
 * but they fit together: a text too large for a double reads as infinity, and rounding answers
 * infinity with no value.
 */
#include "core/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

namespace palimber {
namespace {

struct ValueCase {
  const char* text;
  double want;
};

// Blanks are skipped even between digits, so " 1 2x" gives 12. An exponent may use E or D, and one
// without digits is ignored: "1E+" is 1. Text without a leading number gives 0, not an error.
TEST(NumberTextTest, NumberValueTakesTheLongestNumberAtTheStart) {
  const ValueCase cases[] = {
      {"12", 12},
      {"12abc", 12},
      {"12A", 12},
      {"abc", 0},
      {"TXT", 0},
      {"E5", 0},
      {"", 0},
      {"   ", 0},
      {" 1 2x", 12},
      {"  -  7", -7},
      {"-3.25", -3.25},
      {".5", 0.5},
      {"1.5.5", 1.5},
      {"12,5", 12},
      {"1E3x", 1000},
      {"2.5D1", 25},
      {"1E+", 1},
      {"&H1F", 31},
      {"&HFFFF", 65535},
      {"&O777", 511},
      {"&HFFFFFFFF", 4294967295.0},
      {"12%", 12},
      {"0.1", 0.1},
  };
  for (const ValueCase& c : cases) EXPECT_EQ(numberValue(c.text), c.want) << '"' << c.text << '"';
  EXPECT_TRUE(std::isinf(numberValue("1E400")));
}

struct RoundCase {
  double v;
  std::optional<int16_t> want16;
  std::optional<int32_t> want32;
};

TEST(NumberTextTest, RoundingGoesToTheNearestAndHalvesToEven) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const RoundCase cases[] = {
      {1.5, 2, 2},
      {2.5, 2, 2},
      {-1.5, -2, -2},
      {-2.5, -2, -2},
      {0.49999999999999994, 0, 0},
      {-0.5, 0, 0},
      {32767.4, 32767, 32767},
      {32767.5, std::nullopt, 32768},
      {-32768.5, -32768, -32768},
      {-32768.6, std::nullopt, -32769},
      {65535, std::nullopt, 65535},
      {2147483647.4, std::nullopt, 2147483647},
      {2147483647.5, std::nullopt, std::nullopt},
      {-2147483648.5, std::nullopt, -2147483647 - 1},
      {-2147483649.0, std::nullopt, std::nullopt},
      {1e10, std::nullopt, std::nullopt},
      {nan, std::nullopt, std::nullopt},
      {inf, std::nullopt, std::nullopt},
      {-inf, std::nullopt, std::nullopt},
  };
  for (const RoundCase& c : cases) {
    EXPECT_EQ(roundToInt16(c.v), c.want16) << c.v;
    EXPECT_EQ(roundToInt32(c.v), c.want32) << c.v;
  }
}

// numberText puts a blank where a minus sign would stand; plainNumberText leaves it out.
TEST(NumberTextTest, NumberTextHasASignPosition) {
  const struct {
    int64_t v;
    const char* text;
    const char* plain;
  } cases[] = {
      {7, " 7", "7"},
      {-12, "-12", "-12"},
      {0, " 0", "0"},
      {32767, " 32767", "32767"},
      {-32768, "-32768", "-32768"},
      {2147483647, " 2147483647", "2147483647"},
      {-2147483648LL, "-2147483648", "-2147483648"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(numberText(c.v), c.text) << c.v;
    EXPECT_EQ(plainNumberText(c.v), c.plain) << c.v;
  }
}

}  // namespace
}  // namespace palimber
