/*
 * Checks both directions between the text form "prefix,suffix" and one 32-bit number, prefix *
 * 8192 + suffix, so 12345,6789 is 12345 * 8192 + 6789 = 101137029.
 */
#include "core/userid.h"

#include <gtest/gtest.h>

#include <string>

namespace palimber {
namespace {

// A suffix of 8192 or more carries into the prefix, so two texts can give one number. Halves round
// to the even neighbour: 1.5 and 2.5 both give 2.
TEST(UseridTest, FromText) {
  const struct {
    const char* text;
    UseridNumber want;
  } cases[] = {
      {"12345,6789", 101137029},
      {"100000,1", 819200001},
      {"1,8192", 16384},
      {"2,0", 16384},
      {"12345,8500", 101138740},
      {"12346,308", 101138740},
      {"  12345  ,  6789  ", 101137029},
      {"\t12345 ,6789\t", 101137029},
      {"262143,8191", 2147483647},
      {"0,0", 0},
      {"1,2,3", 8194},
      {"12345", 101130240},   // no comma: all prefix
      {"", 0},
      {"abc,def", 0},
      {"7,x", 57344},
      {"0,1.5", 2},
      {"0,2.5", 2},
      {"262144,0", 0},        // past the 32-bit range
      {"262143,8192", 0},
      {"99999999999,1", 0},
      {"-262144,0", -2147483647 - 1},
      {"-262144,-1", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(useridFromText(c.text), c.want) << '"' << c.text << '"';
}

// Division truncates toward zero and the remainder keeps the sign: -8193 is -1 * 8192 - 1, hence
// "-1,-1".
TEST(UseridTest, ToText) {
  const struct {
    UseridNumber value;
    const char* text;
  } cases[] = {
      {101137029, "12345,6789"},
      {819200001, "100000,1"},
      {16384, "2,0"},
      {101138740, "12346,308"},
      {0, "0,0"},
      {2147483647, "262143,8191"},
      {8191, "0,8191"},
      {-1, "0,-1"},
      {-8193, "-1,-1"},
      {-2147483647 - 1, "-262144,0"},
  };
  for (const auto& c : cases) EXPECT_EQ(useridText(c.value), c.text) << c.value;
}

}  // namespace
}  // namespace palimber
