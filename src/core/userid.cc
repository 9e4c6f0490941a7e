#include "core/userid.h"

#include "core/number_text.h"

namespace palimber {

UseridNumber useridFromText(std::string_view text) {
  const size_t comma = text.find(',');
  const double prefix = numberValue(text.substr(0, comma));
  const double suffix =
      comma == std::string_view::npos ? 0.0 : numberValue(text.substr(comma + 1));
  return roundToInt32(prefix * 8192.0 + suffix).value_or(0);
}

std::string useridText(UseridNumber value) {
  return plainNumberText(value / 8192) + "," + plainNumberText(value % 8192);
}

}  // namespace palimber
