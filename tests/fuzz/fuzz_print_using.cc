// printUsing with any template and values: no crash; a number field is
// either exactly its width or a percent sign and the whole number.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "console/channel.h"
#include "console/fatal_error.h"
#include "console/print.h"
#include "tests/support/string_channel.h"

using namespace palimber;

using testing::StringChannel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 18) return 0;
  double a, b;
  std::memcpy(&a, data, 8);
  std::memcpy(&b, data + 8, 8);
  const int width = data[16] % 2 ? 80 : 0;
  const int tabColumn = data[17] % 100;
  const std::string tmpl(reinterpret_cast<const char*>(data + 18), size - 18 > 200 ? 200 : size - 18);

  for (int decimals = 0; decimals < 4; ++decimals) {
    const int fieldWidth = 3 + decimals + (data[17] % 9);
    const std::string f = formatNumberField(a, fieldWidth, decimals, decimals > 0);
    if (f.empty()) std::abort();
    if (f[0] != '%' && static_cast<int>(f.size()) != fieldWidth) std::abort();
    if (f[0] == '%' && static_cast<int>(f.size()) <= fieldWidth) std::abort();
  }

  StringChannel ch(width);
  try {
    printUsing(ch, tmpl, {a, "text", Tab{tabColumn}, b, std::string(tmpl)});
    printUsing(ch, tmpl, {"x", "y"});
  } catch (const FatalError& e) {
    // A template without fields, or an item of the wrong kind for its field.
    if (e.kind != ErrorKind::kIllegalFunctionCall) std::abort();
  }
  ch.flush();
  return 0;
}
