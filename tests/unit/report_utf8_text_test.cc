/*
 * Checks the text clean-up used for reports with tables of input and expected output. Bad bytes
 * become U+FFFD, control characters go the same way, and the width and markup functions are shown
 * to apply that clean-up themselves, so raw input can be passed straight to them.
 */
#include <gtest/gtest.h>

#include <string>

#include "report/markup_text.h"
#include "report/utf8_text.h"

namespace palimber::report {
namespace {

// A macro rather than a constant, so that it joins neighbouring string literals at compile time.
#define FFFD "\xEF\xBF\xBD"

struct TextCase {
  std::string in;
  std::string want;
};

TEST(ReportUtf8TextTest, EveryByteOutsideAWellFormedSequenceBecomesOneReplacement) {
  const TextCase cases[] = {
      {"plain ASCII", "plain ASCII"},
      {"Zo\xC3\xAB \xE2\x82\xAC \xF0\x9F\x98\x80", "Zo\xC3\xAB \xE2\x82\xAC \xF0\x9F\x98\x80"},
      {"\x80", FFFD},                             // stray continuation
      {"\xC0\x80", FFFD FFFD},                    // overlong NUL
      {"\xE0\x80\xAF", FFFD FFFD FFFD},           // overlong '/'
      {"\xED\xA0\x80", FFFD FFFD FFFD},           // surrogate
      {"\xF4\x90\x80\x80", FFFD FFFD FFFD FFFD},  // above U+10FFFF
      {"\xF5\x80", FFFD FFFD},
      {"ab\xE2\x82", "ab" FFFD FFFD},  // cut off at the end
      {"\xE2\x82"
       "x",
       FFFD FFFD "x"},  // cut off before ASCII
      {"\xFF\xFE", FFFD FFFD},
  };
  for (const TextCase& c : cases) EXPECT_EQ(validUtf8(c.in), c.want) << c.in;
}

// Replacement here is per character, not per byte: the well-formed two-byte C2 85 and three-byte
// EF BF BF each give one U+FFFD, while a malformed FF still gives its own. Tab counts as a
// control.
TEST(ReportUtf8TextTest, PrintableTextReplacesControlsAndKeepsTheRest) {
  const TextCase cases[] = {
      {"tab\there", "tab" FFFD "here"},
      {"esc\x1b[31m", "esc" FFFD "[31m"},
      {"del\x7F", "del" FFFD},
      {"c1\xC2\x85", "c1" FFFD},
      {"nonchar\xEF\xBF\xBF", "nonchar" FFFD},
      {"\xFF ok \xC3\xA9", FFFD " ok \xC3\xA9"},
  };
  for (const TextCase& c : cases) EXPECT_EQ(printableText(c.in), c.want) << c.in;
}

TEST(ReportUtf8TextTest, WidthCountsWideCharactersTwiceAndCutsAtWholeCharacters) {
  EXPECT_EQ(displayWidth("abc"), 3);
  EXPECT_EQ(displayWidth("Zo\xC3\xAB"), 3);
  EXPECT_EQ(displayWidth("e\xCC\x81"), 1);                 // e + combining acute
  EXPECT_EQ(displayWidth("\xE6\xBC\xA2\xE5\xAD\x97"), 4);  // two CJK ideographs
  EXPECT_EQ(displayWidth("\xF0\x9F\x98\x80"), 2);          // emoji
  EXPECT_EQ(displayWidth("\xE2\x96\x88\xE2\x96\x91"), 2);  // blocks and shades: one each

  // Text that fits is kept whole; otherwise the ellipsis takes one of the columns, so 12
  // characters cut to 10 keep 9.
  struct FitCase {
    std::string in;
    int columns;
    std::string want;
  };
  const std::string han = "\xE6\xBC\xA2";  // one ideograph, two columns
  const FitCase cases[] = {
      {"short", 10, "short"},
      {"exactly10!", 10, "exactly10!"},
      {"one too long", 10, "one too l\xE2\x80\xA6"},
      // Room for 7 columns before the ellipsis: three ideographs, not three and a half.
      {han + han + han + han + han, 8, han + han + han + "\xE2\x80\xA6"},
      {"bad\x01\xFF", 10, "bad" FFFD FFFD},
  };
  for (const FitCase& c : cases) EXPECT_EQ(fitToWidth(c.in, c.columns), c.want) << c.in;
  // With no columns there is no room even for the ellipsis.
  EXPECT_EQ(fitToWidth("abc", 0), "");
}

TEST(ReportUtf8TextTest, MarkupTextEscapesTheFiveSpecialCharacters) {
  // The ampersands of the inserted entities must not be escaped again.
  EXPECT_EQ(markupText("a<b>&\"c\"'d'"), "a&lt;b&gt;&amp;&quot;c&quot;&#39;d&#39;");
  EXPECT_EQ(markupText("</title><script>"), "&lt;/title&gt;&lt;script&gt;");
  // XML 1.0 cannot carry a form feed even as a character reference, so it is replaced, not
  // escaped.
  EXPECT_EQ(markupText("\x0c\xFF"), FFFD FFFD);
}

}  // namespace
}  // namespace palimber::report
