#include "console/print.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <vector>

#include "console/fatal_error.h"
#include "core/number_text.h"

namespace palimber {

void print(Channel& ch, std::initializer_list<PrintItem> items, LineEnd end) {
  for (const PrintItem& it : items) {
    if (it.isNumber) {
      ch.item(numberText(it.number) + " ");
    } else {
      ch.item(it.text);
    }
  }
  if (end == LineEnd::kEnd) ch.endLine();
}

namespace {

// The number field's text appended to `out`.
void appendNumberField(std::string& out, double value, int width, int decimals, bool hasPoint) {
  char whole[24];
  std::string_view text;
  std::string other;
  if (std::isfinite(value) && (!hasPoint || decimals == 0) && std::fabs(value) < 1e15 &&
      value == std::trunc(value)) {
    // Whole numbers, the common case of every report: no printf needed.
    const auto [end, ec] = std::to_chars(whole, whole + sizeof whole - 1, static_cast<int64_t>(value));
    char* last = end;
    if (hasPoint) *last++ = '.';
    text = std::string_view(whole, static_cast<size_t>(last - whole));
  } else if (!std::isfinite(value)) {
    text = std::isnan(value) ? "nan" : (value < 0 ? "-inf" : "inf");
  } else {
    const int digits = hasPoint ? decimals : 0;
    std::vector<char> buf(static_cast<size_t>(std::fabs(value) > 1e15 ? 400 : 64) + digits);
    std::snprintf(buf.data(), buf.size(), "%.*f", digits, value);
    other = buf.data();
    // A value that rounds to zero shows no minus sign.
    if (other[0] == '-' && other.find_first_not_of("-0.") == std::string::npos) other.erase(0, 1);
    if (hasPoint && decimals == 0) other += '.';
    text = other;
  }
  if (static_cast<int>(text.size()) > width) {
    out += '%';
  } else {
    out.append(static_cast<size_t>(width) - text.size(), ' ');
  }
  out.append(text);
}

}  // namespace

std::string formatNumberField(double value, int width, int decimals, bool hasPoint) {
  std::string text;
  appendNumberField(text, value, width, decimals, hasPoint);
  return text;
}

namespace {

struct Field {
  bool isText;
  int width = 0;
  int decimals = 0;
  bool hasPoint = false;
  size_t begin = 0, end = 0;  // template positions
};

std::vector<Field> parseTemplate(std::string_view t) {
  std::vector<Field> fields;
  size_t i = 0;
  while (i < t.size()) {
    if (t[i] == '&') {
      fields.push_back({true, 1, 0, false, i, i + 1});
      ++i;
    } else if (t[i] == '#' || (t[i] == '.' && i + 1 < t.size() && t[i + 1] == '#')) {
      Field f{false};
      f.begin = i;
      while (i < t.size() && t[i] == '#') ++i;
      if (i < t.size() && t[i] == '.') {
        f.hasPoint = true;
        ++i;
        while (i < t.size() && t[i] == '#') {
          ++f.decimals;
          ++i;
        }
      }
      f.end = i;
      f.width = static_cast<int>(f.end - f.begin);
      fields.push_back(f);
    } else {
      ++i;
    }
  }
  return fields;
}

// A report prints one template line after another: each is parsed once
// (for each thread that prints).
const std::vector<Field>& fieldsOf(std::string_view tmpl) {
  static thread_local std::string lastTemplate;
  static thread_local std::vector<Field> lastFields;
  if (tmpl != lastTemplate || lastTemplate.empty()) {
    lastFields = parseTemplate(tmpl);
    lastTemplate.assign(tmpl);
  }
  return lastFields;
}

// The items in the template's fields, the template's other characters
// between them: `out` takes text (raw), blanks up to a column (tab) and a
// number in a field (number).
template <class Out>
void fillTemplate(Out& out, std::string_view tmpl, std::initializer_list<UsingItem> items) {
  const std::vector<Field>& fields = fieldsOf(tmpl);
  bool anyValue = false;
  for (const UsingItem& it : items)
    if (!std::holds_alternative<Tab>(it.value)) anyValue = true;
  if (fields.empty() && anyValue) fatalError(ErrorKind::kIllegalFunctionCall);

  size_t next = 0;  // index of the field the next item fills
  size_t pos = 0;   // template position printed up to
  auto literalUpTo = [&](size_t stop) {
    out.raw(tmpl.substr(pos, stop - pos));
    pos = stop;
  };
  bool started = false;
  for (const UsingItem& it : items) {
    if (const Tab* tab = std::get_if<Tab>(&it.value)) {
      out.tab(tab->column);
      continue;
    }
    if (next == fields.size()) {
      next = 0;
      pos = 0;
      started = false;
    }
    if (!started) {
      literalUpTo(fields[0].begin);
      started = true;
    }
    const Field& f = fields[next];
    if (f.isText) {
      if (const std::string_view* s = std::get_if<std::string_view>(&it.value)) {
        out.raw(*s);
      } else {
        fatalError(ErrorKind::kIllegalFunctionCall, "text field");
      }
    } else {
      if (const double* d = std::get_if<double>(&it.value)) {
        out.number(*d, f);
      } else {
        fatalError(ErrorKind::kIllegalFunctionCall, "number field");
      }
    }
    pos = f.end;
    ++next;
    literalUpTo(next < fields.size() ? fields[next].begin : tmpl.size());
  }
}

struct ChannelOut {
  Channel& ch;
  void raw(std::string_view text) { ch.raw(text); }
  void tab(int column) { ch.tab(column); }
  void number(double d, const Field& f) { ch.raw(formatNumberField(d, f.width, f.decimals, f.hasPoint)); }
};

// A line made as a channel without a width makes it, starting at the start
// of a line.
struct LineOut {
  std::string& out;
  std::string_view lineEnd;
  size_t lineStart;
  // CR LF inside a text ends the line.
  void raw(std::string_view text) {
    for (size_t at; (at = text.find(kLineBreak)) != std::string_view::npos;) {
      out.append(text.substr(0, at));
      endLine();
      text.remove_prefix(at + kLineBreak.size());
    }
    out.append(text);
  }
  void tab(int column) {
    if (column < 1) column = 1;
    const size_t want = static_cast<size_t>(column - 1);
    if (out.size() - lineStart > want) endLine();
    out.append(want - (out.size() - lineStart), ' ');
  }
  void number(double d, const Field& f) { appendNumberField(out, d, f.width, f.decimals, f.hasPoint); }
  void endLine() {
    out.append(lineEnd);
    lineStart = out.size();
  }
};

}  // namespace

void printUsing(Channel& ch, std::string_view tmpl,
                std::initializer_list<UsingItem> items, LineEnd end) {
  ChannelOut out{ch};
  fillTemplate(out, tmpl, items);
  if (end == LineEnd::kEnd) ch.endLine();
}

void appendUsingLine(std::string& out, std::string_view lineEnd, std::string_view tmpl,
                     std::initializer_list<UsingItem> items) {
  LineOut line{out, lineEnd, out.size()};
  fillTemplate(line, tmpl, items);
  line.endLine();
}

}  // namespace palimber
