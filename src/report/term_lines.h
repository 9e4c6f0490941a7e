// What every terminal chart draws with: block and box-drawing characters
// (each one column), lines laid out to a width, and the column plot with
// its count scale that the bar and time charts share.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "report/report_table.h"

namespace palimber::report::term {

inline constexpr int kMinWidth = 40;
inline constexpr int kPlotRows = 8;

inline constexpr std::string_view kFull = "\xE2\x96\x88";  // █
// Index k: a bar k eighths high (1..7), from U+2581.
inline constexpr std::string_view kLowerEighths[] = {" ",
                                                     "\xE2\x96\x81",
                                                     "\xE2\x96\x82",
                                                     "\xE2\x96\x83",
                                                     "\xE2\x96\x84",
                                                     "\xE2\x96\x85",
                                                     "\xE2\x96\x86",
                                                     "\xE2\x96\x87",
                                                     "\xE2\x96\x88"};
// Index k: a bar k eighths long (1..7), U+258F down to U+2589.
inline constexpr std::string_view kLeftEighths[] = {"",
                                                    "\xE2\x96\x8F",
                                                    "\xE2\x96\x8E",
                                                    "\xE2\x96\x8D",
                                                    "\xE2\x96\x8C",
                                                    "\xE2\x96\x8B",
                                                    "\xE2\x96\x8A",
                                                    "\xE2\x96\x89",
                                                    "\xE2\x96\x88"};
// Shades from none to full: " ░▒▓█".
inline constexpr std::string_view kShades[] = {" ", "\xE2\x96\x91", "\xE2\x96\x92", "\xE2\x96\x93",
                                               "\xE2\x96\x88"};
inline constexpr std::string_view kTick = "\xE2\x94\xA4";        // ┤
inline constexpr std::string_view kVertical = "\xE2\x94\x82";    // │
inline constexpr std::string_view kCorner = "\xE2\x94\x94";      // └
inline constexpr std::string_view kHorizontal = "\xE2\x94\x80";  // ─
inline constexpr std::string_view kTickDown = "\xE2\x94\xAC";    // ┬
inline constexpr std::string_view kTrend = "\xE2\x94\x81";       // ━, the moving average
inline constexpr std::string_view kDot = "\xC2\xB7";             // ·
inline constexpr std::string_view kUpperHalf = "\xE2\x96\x80";   // ▀
inline constexpr std::string_view kUpperEighth = "\xE2\x96\x94";  // ▔

std::string padLeft(std::string s, int width);
std::string padRight(std::string s, int width);
std::string repeat(std::string_view s, int n);

class Lines {
 public:
  explicit Lines(int width) : width_(width) {}
  int width() const { return width_; }

  // A line of free text (a title, a name): cut to the width.
  void text(std::string_view s);

  // Free text broken between words onto as many lines as it takes, each
  // after `indent` blanks.
  void wrapped(std::string_view s, int indent);

  // A line of the drawing, which is laid out to fit.
  void add(std::string s);

  std::string finish() { return std::move(out_); }

 private:
  int width_;
  std::string out_;
};

// The chart's title and the database, then an empty line; a `title` of
// its own where the chart draws something else than the report's rows.
void heading(Lines& out, const Table& t, const std::string& title);
void heading(Lines& out, const Table& t);

double maxOf(const std::vector<double>& values);

// Labels written into a line of `width` ASCII cells from their start
// columns, leaving out any that would touch the one before or run past the
// end.
std::string labelLine(const std::vector<std::pair<int, std::string>>& labels, int width);

struct ColumnLayout {
  int colWidth = 1;  // columns per value
  int barWidth = 1;  // of which drawn
};

ColumnLayout layoutColumns(int plotWidth, size_t n, int most);

// Room the count labels of the scale take, with their two axis characters.
int scaleWidth(const std::vector<double>& values);

// What the column plot draws beside the bars: a moving average as ━ in the
// row of its height (left out where NaN or none), and columns whose period
// is only partly in the data in ▒.
struct ColumnMarks {
  const std::vector<double>* average = nullptr;
  const std::vector<bool>* partial = nullptr;
};

// Bars rising from a count axis, one per value, with the x labels given by
// start column and tick marks on the axis at `ticks`.
void columns(Lines& out, const std::vector<double>& values, const ColumnLayout& layout,
             const std::vector<std::pair<int, std::string>>& labels,
             const std::vector<int>& ticks = {}, const ColumnMarks& marks = {});

}  // namespace palimber::report::term
