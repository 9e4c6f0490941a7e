// Answer parsers and numberValue on any line: no crash, and a number that
// parses prints and parses back to the same value.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "console/answer_parse.h"
#include "core/number_text.h"

using namespace palimber;

// Feeds one line to each parser in turn. A line that a parser rejects is simply passed over; only
// a broken round trip aborts, which the fuzzer reports as a crash.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string line(reinterpret_cast<const char*>(data), size > 255 ? 255 : size);

  std::optional<std::string> text = parseTextAnswer(line);
  // Text with a quotation mark inside is left out, because another pair around it would not mark
  // its ends clearly.
  if (text && text->find('"') == std::string::npos) {
    std::optional<std::string> again = parseTextAnswer("\"" + *text + "\"");
    if (!again || *again != *text) std::abort();
  }

  const NumberAnswer<int16_t> a16 = parseInt16Answer(line);
  if (a16.status == NumberAnswerStatus::kOk) {
    const NumberAnswer<int16_t> back = parseInt16Answer(numberText(a16.value));
    if (back.status != NumberAnswerStatus::kOk || back.value != a16.value) std::abort();
  }
  // Runs after the 16-bit parse because it also compares the two results; a value such as 40000 is
  // outside that comparison.
  const NumberAnswer<int32_t> a32 = parseInt32Answer(line);
  if (a32.status == NumberAnswerStatus::kOk) {
    const NumberAnswer<int32_t> back = parseInt32Answer(numberText(a32.value));
    if (back.status != NumberAnswerStatus::kOk || back.value != a32.value) std::abort();
    // A value that fits 16 bits parses the same way at a 16-bit prompt.
    if (a32.value >= -32768 && a32.value <= 32767 &&
        (a16.status != NumberAnswerStatus::kOk || a16.value != a32.value))
      std::abort();
  }
  const NumberAnswer<UseridAnswer> pair = parseInt32Int16Answer(line);
  if (pair.status == NumberAnswerStatus::kOk) {
    // Prefix and suffix are joined by a comma to form one answer again, and both must survive.
    const std::string printed =
        numberText(pair.value.prefix) + "," + numberText(pair.value.suffix);
    const NumberAnswer<UseridAnswer> back = parseInt32Int16Answer(printed);
    if (back.status != NumberAnswerStatus::kOk || back.value.prefix != pair.value.prefix ||
        back.value.suffix != pair.value.suffix)
      std::abort();
  }

  const double v = numberValue(line);
  // Values without a 32-bit result are skipped. A double holds every int32_t exactly, so comparing
  // with != is exact here.
  if (std::optional<int32_t> r = roundToInt32(v)) {
    if (numberValue(plainNumberText(*r)) != static_cast<double>(*r)) std::abort();
  }
  return 0;
}
