/*
 * Pins down how typed answers are read, first by the parsing functions alone and then through the
 * prompts that repeat a question. The parser tests run tables of lines with the expected outcome
 * and, for accepted lines, the value. The prompt tests feed lines to a scripted terminal, ask
 * through the console of a run state, and compare both the returned answer and the whole
 * transcript. Lines must be fed before the prompt is called, since an empty queue means end of
 * input.
 */
#include "console/answer_parse.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "db/run_state.h"
#include "console/fatal_error.h"
#include "console/prompt.h"
#include "tests/support/fake_platform.h"

namespace palimber {
namespace {

using testing::FakePlatform;

struct TextCase {
  const char* line;
  std::optional<std::string> want;  // nullopt: "Redo from start"
};

// Blanks and tabs around an answer go, but those inside quotes stay. An unquoted comma is refused,
// as is anything but blanks after a closing quote, while a quote that is never closed runs to the
// end of the line. A quote in the middle of a word is an ordinary character.
TEST(AnswerParseTest, TextAnswers) {
  const TextCase cases[] = {
      {"", ""},
      {"    ", ""},
      {"FORUM.12", "FORUM.12"},
      {"  forum.12  ", "forum.12"},
      {"\t\tS", "S"},
      {" c ", "c"},
      {"name,more", std::nullopt},
      {"x,", std::nullopt},
      {",", std::nullopt},
      {"\"a,b\"", "a,b"},
      {"   \"a, b\"   ", "a, b"},
      {"\"  kept  \"", "  kept  "},
      {"\"\"", ""},
      {"\"open to the end, comma too", "open to the end, comma too"},
      {"\"quoted\" tail", std::nullopt},
      {"\"quoted\",", std::nullopt},
      {"a\"b", "a\"b"},
      {"\xe9t\xe9 \x01\x7f", "\xe9t\xe9 \x01\x7f"},
  };
  for (const TextCase& c : cases) EXPECT_EQ(parseTextAnswer(c.line), c.want) << '"' << c.line << '"';
}

enum Outcome { kOk, kRedo, kOverflow };

// Folds the status of either number type into one enum, so that tables for 16-bit, 32-bit and
// paired answers can share the same outcomes.
template <typename T>
Outcome outcomeOf(const NumberAnswer<T>& a) {
  switch (a.status) {
    case NumberAnswerStatus::kOk: return kOk;
    case NumberAnswerStatus::kOverflow: return kOverflow;
    case NumberAnswerStatus::kRedo: break;
  }
  return kRedo;
}

struct Int16Case {
  const char* line;
  Outcome outcome;
  int16_t value;
};

// Halves round to the even neighbour: 1.5 and 2.5 both give 2, and 3.5 gives 4. The range is
// checked after rounding, so -32768.5 is accepted as -32768 while 32767.5 becomes 32768 and
// overflows. Blanks inside a number are dropped, an empty line counts as 0, and hexadecimal does
// not wrap to negative: &H8000 is 32768, out of range.
TEST(AnswerParseTest, SixteenBitNumbers) {
  const Int16Case cases[] = {
      {"12", kOk, 12},
      {"  12  ", kOk, 12},
      {"", kOk, 0},
      {"   ", kOk, 0},
      {"1 2", kOk, 12},
      {"\t7\t", kOk, 7},
      {"1.5", kOk, 2},
      {"2.5", kOk, 2},
      {"3.5", kOk, 4},
      {"-2.5", kOk, -2},
      {"0.5", kOk, 0},
      {".5", kOk, 0},
      {"-0.4", kOk, 0},
      {"+5", kOk, 5},
      {"- 5", kOk, -5},
      {"&H10", kOk, 16},
      {"&h1f", kOk, 31},
      {"&O17", kOk, 15},
      {"&o777", kOk, 511},
      {"&H7FFF", kOk, 32767},
      {"&H8000", kOverflow, 0},
      {"&HFFFF", kOverflow, 0},
      {"&H1G", kRedo, 0},
      {"&O8", kRedo, 0},
      {"&", kRedo, 0},
      {"1E3", kOk, 1000},
      {"1e3", kOk, 1000},
      {"1D2", kOk, 100},
      {"1 E + 2", kOk, 100},
      {"15E-1", kOk, 2},
      {"12%", kOk, 12},
      {"12&", kOk, 12},
      {"12!", kOk, 12},
      {"12#", kOk, 12},
      {"12 % ", kOk, 12},
      {"12%%", kRedo, 0},
      {"A", kRedo, 0},
      {"12A", kRedo, 0},
      {"E", kRedo, 0},
      {"D5", kRedo, 0},
      {"%", kRedo, 0},
      {"1.2.3", kRedo, 0},
      {"1,2", kRedo, 0},
      {"0x10", kRedo, 0},
      {"\xe9", kRedo, 0},
      {"32767", kOk, 32767},
      {"32768", kOverflow, 0},
      {"-32768", kOk, -32768},
      {"-32769", kOverflow, 0},
      {"32766.5", kOk, 32766},
      {"32767.5", kOverflow, 0},
      {"-32768.5", kOk, -32768},
      {"40000", kOverflow, 0},
      {"1E400", kOverflow, 0},
      {"-1E400", kOverflow, 0},
      {"0E400", kOk, 0},
  };
  for (const Int16Case& c : cases) {
    NumberAnswer<int16_t> a = parseInt16Answer(c.line);
    const Outcome got = outcomeOf(a);
    EXPECT_EQ(got, c.outcome) << '"' << c.line << '"';
    // The value is compared only when the line was accepted as expected, so the zeros in the
    // refused rows assert nothing.
    if (got == kOk && c.outcome == kOk) {
      EXPECT_EQ(a.value, c.value) << '"' << c.line << '"';
    }
  }
}

struct Int32Case {
  const char* line;
  Outcome outcome;
  int32_t value;
};

// &HFFFF overflows as a 16-bit answer but is 65535 here. The lowest value is written as
// -2147483647 - 1 because 2147483648 by itself does not fit a 32-bit int.
TEST(AnswerParseTest, ThirtyTwoBitNumbers) {
  const Int32Case cases[] = {
      {"960315", kOk, 960315},
      {"19960315", kOk, 19960315},
      {"0", kOk, 0},
      {"2147483647", kOk, 2147483647},
      {"2147483648", kOverflow, 0},
      {"-2147483648", kOk, -2147483647 - 1},
      {"-2147483649", kOverflow, 0},
      {"2147483646.5", kOk, 2147483646},
      {"2147483647.5", kOverflow, 0},
      {"&H7FFFFFFF", kOk, 2147483647},
      {"&HFFFFFFFF", kOverflow, 0},
      {"&HFFFF", kOk, 65535},
      {"96 03 15", kOk, 960315},
      {"960315x", kRedo, 0},
  };
  for (const Int32Case& c : cases) {
    NumberAnswer<int32_t> a = parseInt32Answer(c.line);
    const Outcome got = outcomeOf(a);
    EXPECT_EQ(got, c.outcome) << '"' << c.line << '"';
    if (got == kOk && c.outcome == kOk) {
      EXPECT_EQ(a.value, c.value) << '"' << c.line << '"';
    }
  }
}

struct PairCase {
  const char* line;
  Outcome outcome;
  int32_t prefix;
  int16_t suffix;
};

// Exactly one comma is needed, but either side may be empty and then counts as 0: ",5" gives 0 and
// 5. Each half keeps its own range, so 32768 overflows as the suffix though it would fit the
// prefix.
TEST(AnswerParseTest, UseridPairs) {
  const PairCase cases[] = {
      {"12345,6789", kOk, 12345, 6789},
      {"  12345 ,  6789  ", kOk, 12345, 6789},
      {"1.5,2.5", kOk, 2, 2},
      {"1,-1", kOk, 1, -1},
      {",5", kOk, 0, 5},
      {"12345,", kOk, 12345, 0},
      {"&H10,&O10", kOk, 16, 8},
      {"12345", kRedo, 0, 0},
      {"", kRedo, 0, 0},
      {"1,2,3", kRedo, 0, 0},
      {"a,1", kRedo, 0, 0},
      {"1,a", kRedo, 0, 0},
      {"1 , 2 x", kRedo, 0, 0},
      {"2147483648,1", kOverflow, 0, 0},
      {"1,32768", kOverflow, 0, 0},
      {"262143,8191", kOk, 262143, 8191},
  };
  for (const PairCase& c : cases) {
    NumberAnswer<UseridAnswer> a = parseInt32Int16Answer(c.line);
    const Outcome got = outcomeOf(a);
    EXPECT_EQ(got, c.outcome) << '"' << c.line << '"';
    if (got == kOk && c.outcome == kOk) {
      EXPECT_EQ(a.value.prefix, c.prefix) << '"' << c.line << '"';
      EXPECT_EQ(a.value.suffix, c.suffix) << '"' << c.line << '"';
    }
  }
}

// The prompts as the user sees them with redirected input: each answer is
// echoed, and a refused one brings "Redo from start" (after "Overflow" for a
// number out of range) and the prompt again.
class PromptTest : public ::testing::Test {
 protected:
  // Members are built in order of declaration, so fake has to stay above state, which is
  // constructed from its platform.
  PromptTest() : state(fake.platform) {}
  std::string output() {
    // Text the console still holds would be missing from the terminal's string without this flush.
    state.console.flush();
    return fake.terminal.output;
  }
  FakePlatform fake;
  RunState state;
};

TEST_F(PromptTest, NumberPromptRepeatsUntilTheAnswerParses) {
  // One line for each way through the loop: not a number, too large for 16 bits, and accepted. The
  // third is echoed with its blanks although they do not count in the value 12.
  for (const char* line : {"A", "40000", " 1 2 "}) fake.terminal.feed(line);
  EXPECT_EQ(promptInt16(state.console, "Enter section number: "), 12);
  EXPECT_EQ(output(),
            "Enter section number: A\n"
            "\n"
            "Redo from start\n"
            "Enter section number: 40000\n"
            "\n"
            "Overflow\n"
            "Redo from start\n"
            "Enter section number:  1 2 \n");
  // Columns start at 1, and the line break after the echoed answer brings the console back there.
  EXPECT_EQ(state.console.column(), 1);
}

TEST_F(PromptTest, TextPromptRefusesAnUnquotedComma) {
  // The same characters are refused bare and accepted in quotes. The echo shows the quotes, the
  // returned text does not.
  for (const char* line : {"a,b", "\"a,b\""}) fake.terminal.feed(line);
  EXPECT_EQ(promptText(state.console, "Enter file name to merge: "), "a,b");
  EXPECT_EQ(output(),
            "Enter file name to merge: a,b\n"
            "\n"
            "Redo from start\n"
            "Enter file name to merge: \"a,b\"\n");
}

TEST_F(PromptTest, UseridPromptNeedsExactlyTwoNumbers) {
  // Too few and too many numbers are both refused as a whole: no part of "12345" or "1,2,3" is
  // carried into the next try.
  for (const char* line : {"12345", "1,2,3", "12345,6789"}) fake.terminal.feed(line);
  UseridAnswer a = promptInt32Int16(state.console, "Enter userid  nnnnnn,nnnn: ");
  EXPECT_EQ(a.prefix, 12345);
  EXPECT_EQ(a.suffix, 6789);
  EXPECT_EQ(output(),
            "Enter userid  nnnnnn,nnnn: 12345\n\nRedo from start\n"
            "Enter userid  nnnnnn,nnnn: 1,2,3\n\nRedo from start\n"
            "Enter userid  nnnnnn,nnnn: 12345,6789\n");
}

TEST_F(PromptTest, LongAnswerIsCutAt255Characters) {
  // The line has 10002 characters and ends in "yz", so a result made only of x shows that the
  // start is kept and the tail dropped. The echo is cut to the same length.
  fake.terminal.feed(std::string(10000, 'x') + "yz");
  const std::string want(kMaxAnswerLength, 'x');
  EXPECT_EQ(promptText(state.console, "? "), want);
  EXPECT_EQ(output(), "? " + want + "\n");
}

TEST_F(PromptTest, EndOfInputIsFatal) {
  // No line was fed, so the first read already reports the end of input. The failure after the
  // call is reached only if the prompt returns normally.
  try {
    promptText(state.console, "Enter action: ");
    ADD_FAILURE() << "no fatal error";
  } catch (const FatalError& e) {
    EXPECT_EQ(e.kind, ErrorKind::kInputPastEnd);
  }
}

}  // namespace
}  // namespace palimber
