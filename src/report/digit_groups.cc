#include "report/digit_groups.h"

namespace palimber::report {

std::string groupedDigits(std::string_view number) {
  const size_t sign = !number.empty() && (number[0] == '-' || number[0] == '+') ? 1 : 0;
  size_t end = sign;
  while (end < number.size() && number[end] >= '0' && number[end] <= '9') ++end;
  const size_t whole = end - sign;
  // A date or a period label is digits followed by '-': not a quantity.
  if (whole == 0 || (end < number.size() && number[end] != '.')) return std::string(number);
  std::string out(number.substr(0, sign));
  for (size_t i = 0; i < whole; ++i) {
    if (i > 0 && (whole - i) % 3 == 0) out += ',';
    out += number[sign + i];
  }
  out += number.substr(end);
  return out;
}

}  // namespace palimber::report
