// Parsing one typed answer line by its kind. A refused line makes the
// prompt print "Redo from start" (after "Overflow" for a number out of
// range) and ask again.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace palimber {

std::optional<std::string> parseTextAnswer(std::string_view line);

enum class NumberAnswerStatus { kOk, kRedo, kOverflow };

template <typename T>
struct NumberAnswer {
  NumberAnswerStatus status = NumberAnswerStatus::kRedo;
  T value{};
};

NumberAnswer<int16_t> parseInt16Answer(std::string_view line);
NumberAnswer<int32_t> parseInt32Answer(std::string_view line);

struct UseridAnswer {
  int32_t prefix = 0;
  int16_t suffix = 0;
};
NumberAnswer<UseridAnswer> parseInt32Int16Answer(std::string_view line);

}  // namespace palimber
