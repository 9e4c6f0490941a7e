// Printing items in a line, and printing through a template.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

#include "console/channel.h"

namespace palimber {

enum class LineEnd { kEnd, kKeep };

// A text item prints unchanged; an integer prints as its sign position, its
// digits and one blank.
struct PrintItem {
  PrintItem(const char* t) : text(t) {}
  PrintItem(std::string_view t) : text(t) {}
  PrintItem(const std::string& t) : text(t) {}
  template <typename T, typename = std::enable_if_t<std::is_integral_v<T>>>
  PrintItem(T v) : isNumber(true), number(static_cast<int64_t>(v)) {}

  std::string_view text;
  bool isNumber = false;
  int64_t number = 0;
};

void print(Channel& ch, std::initializer_list<PrintItem> items,
           LineEnd end = LineEnd::kEnd);

// A tab between two items of a template line.
struct Tab {
  int column;
};

struct UsingItem {
  UsingItem(const char* t) : value(std::string_view(t)) {}
  UsingItem(std::string_view t) : value(t) {}
  UsingItem(const std::string& t) : value(std::string_view(t)) {}
  UsingItem(Tab t) : value(t) {}
  template <typename T, typename = std::enable_if_t<std::is_arithmetic_v<T>>>
  UsingItem(T v) : value(static_cast<double>(v)) {}

  std::variant<std::string_view, double, Tab> value;
};

// "#" runs (with an optional ".##" part) are number fields, "&" a text
// field, anything else prints as it stands. The template restarts when more
// items are given than it has fields.
void printUsing(Channel& ch, std::string_view tmpl,
                std::initializer_list<UsingItem> items,
                LineEnd end = LineEnd::kEnd);

// printUsing's line for a channel without a width, starting at the start
// of a line, appended to `out` with its line end: the same bytes, made
// without a channel (for the many lines of a large report, made side by
// side).
void appendUsingLine(std::string& out, std::string_view lineEnd, std::string_view tmpl,
                     std::initializer_list<UsingItem> items);

// The text of `value` in a number field of `width` characters with
// `decimals` digits after the point (printf rounding); "%" and the whole
// number when it does not fit.
std::string formatNumberField(double value, int width, int decimals, bool hasPoint);

}  // namespace palimber
