/*
 * Checks the text that toTerm draws for a Table. Each test fills a table by hand or takes the
 * sample ones, draws it, and compares either whole lines or single columns with the expected
 * glyphs, written as UTF-8 byte escapes. linesOf cuts the text into lines; columnsOf then measures
 * how wide a line looks, and cellsOf gives access to one column of it. Many checks find a line by
 * its index, with the title at 0, an empty line at 1 and the drawing from 2, so a line added to
 * the layout shifts the expectations after it. The tests share no state.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "report/chart_model.h"
#include "report/term_chart.h"
#include "tests/browser/sample_report.h"

namespace palimber::report {
namespace {

// A final newline ends the last line and does not add an empty one, so "a\n\n" gives "a" and "",
// and empty text gives no lines at all.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> out;
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = text.find('\n', at);
    // Without a further newline, end is npos and the count is far too large; substr cuts it down
    // to the rest of the text.
    out.push_back(text.substr(at, end - at));
    at = end == std::string::npos ? text.size() : end + 1;
  }
  return out;
}

// Code points, one column each, except the CJK ideographs the tests put in
// names (U+4E00..U+9FFF), which take two.
int columnsOf(const std::string& line) {
  int n = 0;
  for (size_t i = 0; i < line.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(line[i]);
    // Bytes of the form 10xxxxxx continue a code point that its first byte has already counted.
    if ((c & 0xC0) == 0x80) continue;
    ++n;
    // Lead bytes E4 to E9 start U+4000 to U+9FFF, which takes in the ideographs. The block and
    // line glyphs of the charts start with E2 and stay at one column.
    if (c >= 0xE4 && c <= 0xE9) ++n;
  }
  return n;
}

// The code points of a line, so that a test can pick columns.
std::vector<std::string> cellsOf(const std::string& line) {
  std::vector<std::string> out;
  for (size_t i = 0; i < line.size(); ++i) {
    // A continuation byte joins the cell before it, so a line must not begin with one, or back()
    // would be called on an empty vector. The index of a cell is its column only while the line
    // has no double-width characters.
    if ((static_cast<unsigned char>(line[i]) & 0xC0) == 0x80)
      out.back() += line[i];
    else
      out.emplace_back(1, line[i]);
  }
  return out;
}

// Builds a userids table with the rows in the order given. The ids are made from the position: the
// first poster is "1,1", the second "2,1".
Table withNames(std::vector<std::pair<std::string, int64_t>> posters) {
  Table t;
  t.report = "userids";
  t.count = "messages";
  t.database = "FORUM.12";
  t.columns = {"userid", "name", "messages"};
  int i = 0;
  for (auto& [name, n] : posters) t.rows.push_back({std::to_string(++i) + ",1", name, n});
  return t;
}

TEST(ReportTermTest, EveryChartFitsTheWidthItIsGiven) {
  std::vector<Table> tables = testing::sampleTables().charts;
  const std::string han = "\xE6\xBC\xA2";
  // Fifty ideographs are 150 bytes but 100 columns, so code that measured bytes or code points
  // would get the width wrong.
  std::string wide;
  for (int i = 0; i < 50; ++i) wide += han;
  // Names that are hard to fit or print: double-width, longer than the widest chart, and one with
  // a terminal escape sequence and a byte that is not valid UTF-8.
  tables.push_back(withNames({{wide, 9}, {std::string(120, 'x'), 5}, {"\x1b[2J\xFF", 1}}));
  // Authors over twenty years of weeks, and the calendar of those years.
  Table authors;
  authors.report = "authors-over-time";
  authors.count = "userids";
  authors.database = "LIST.1";
  authors.columns = {"week_ending", "active", "new", "returning", "staying", "leavers", "provisional"};
  Table calendar;
  calendar.report = "calendar";
  calendar.count = "messages";
  calendar.database = "LIST.1";
  calendar.columns = {"date", "weekday", "messages"};
  int64_t first = 0;
  // 2005-01-01 is a Saturday, so steps of seven days give proper week endings.
  dayNumberOf("2005-01-01", first);
  for (int64_t w = 0; w < 1040; ++w) {
    // New, returning and staying add up to active: w + 500 + 500 = 1000 + w. The last 49 weeks,
    // 991 to 1039, are provisional.
    authors.rows.push_back({dateText(first + 7 * w), 1000 + w, w, int64_t{500}, int64_t{500}, int64_t{20},
                            std::string(w > 990 ? "yes" : "no")});
    // Adding w % 7 moves the date through all seven weekdays, and the counts run from 1 to 40 and
    // start again.
    calendar.rows.push_back({dateText(first + 7 * w + w % 7), std::string("Sun"), 1 + w % 40});
  }
  tables.push_back(authors);
  tables.push_back(calendar);
  for (const Table& t : tables)
    for (int width : {80, 61, 40, 12}) {
      // Width 80 goes through the call without a width, so the default has to fit 80 columns as
      // well. Asked for 12, a chart may still take 40, the least width the check below allows for.
      const std::string text = width == 80 ? toTerm(t) : toTerm(t, width);
      // Must stop the test here, as back() on an empty string is undefined.
      ASSERT_FALSE(text.empty()) << t.report;
      EXPECT_EQ(text.back(), '\n');
      EXPECT_EQ(text.find('\x1b'), std::string::npos) << t.report;
      for (const std::string& line : linesOf(text))
        EXPECT_LE(columnsOf(line), std::max(width, 40))
            << t.report << "/" << t.count << " at " << width << ":\n"
            << line;
    }
}

TEST(ReportTermTest, ColumnsRiseInEighthsOnAScaleToTheNextRoundCount) {
  Table t;
  t.report = "weekdays";
  t.count = "messages";
  t.database = "T";
  t.columns = {"weekday", "messages", "percent"};
  // One row stands for 12.5, so the multiples of 25 end exactly on a row's edge (75 is 6 rows),
  // while 5 and 10 end inside the bottom row.
  const int64_t counts[] = {0, 5, 25, 50, 75, 100, 10};
  for (int d = 0; d < kWeekdays; ++d)
    t.rows.push_back({std::string(kWeekdayNames[static_cast<size_t>(d)]), counts[d], 0.0});
  const std::string full = "\xE2\x96\x88\xE2\x96\x88\xE2\x96\x88\xE2\x96\x88";
  // Each weekday has five columns, four drawn and one gap. Blanks at the end of a line are cut,
  // which is why the rows above Saturday's short bar stop right after Friday's.
  const std::string bar = full + " ";
  const std::string blank = "     ";
  EXPECT_EQ(linesOf(toTerm(t, 40)),
            (std::vector<std::string>{
                "Messages by weekday \xE2\x80\x94 T",
                "",
                "100 \xE2\x94\xA4" + blank + blank + blank + blank + blank + full,
                "    \xE2\x94\x82" + blank + blank + blank + blank + blank + full,
                "    \xE2\x94\x82" + blank + blank + blank + blank + bar + full,
                "    \xE2\x94\x82" + blank + blank + blank + blank + bar + full,
                " 50 \xE2\x94\xA4" + blank + blank + blank + bar + bar + full,
                "    \xE2\x94\x82" + blank + blank + blank + bar + bar + full,
                "    \xE2\x94\x82" + blank + blank + bar + bar + bar + full,
                // 5 of 100 is 3.2 eighths of a row of 12.5; 10 is 6.4.
                "    \xE2\x94\x82" + blank + "\xE2\x96\x83\xE2\x96\x83\xE2\x96\x83\xE2\x96\x83 " +
                    bar + bar + bar + bar + "\xE2\x96\x86\xE2\x96\x86\xE2\x96\x86\xE2\x96\x86",
                "  0 \xE2\x94\x94" +
                    [] {
                      std::string s;
                      // Seven weekdays of five columns are 35, which with the margin of five fill
                      // the 40 asked for.
                      for (int i = 0; i < 35; ++i) s += "\xE2\x94\x80";
                      return s;
                    }(),
                "     Sun  Mon  Tue  Wed  Thu  Fri  Sat",
                "     Weekday; bars: Messages",
            }));
}

TEST(ReportTermTest, PunchCardShadesEachHourOfEachWeekdayByQuarterOfTheLargest) {
  Table t;
  t.report = "hours-by-weekday";
  t.count = "userids";
  t.database = "FORUM.12";
  t.columns = {"hour", "weekday", "userids"};
  for (int64_t h = 0; h < kHours; ++h)
    for (int d = 0; d < kWeekdays; ++d)
      t.rows.push_back({h, std::string(kWeekdayNames[static_cast<size_t>(d)]),
                        d == 1 ? h * 4 + 8 : int64_t{0}});  // Monday 8..100
  const std::vector<std::string> lines = linesOf(toTerm(t));
  // The lines up to index 11 are read below, so fewer must end the test.
  ASSERT_GE(lines.size(), 12u);
  EXPECT_EQ(lines[2].substr(0, 11), "     00 01 ");
  const std::vector<std::string> mon = cellsOf(lines[4]);
  ASSERT_EQ(lines[4].substr(0, 5), "Mon  ");
  // Hour h at columns 5 + 3h and 6 + 3h: 8..25 light, 26..50, 51..75, 76..100 dark.
  const auto shade = [&mon](int h) { return mon[static_cast<size_t>(5 + 3 * h)]; };
  EXPECT_EQ(shade(0), "\xE2\x96\x91");   // 8
  EXPECT_EQ(shade(4), "\xE2\x96\x91");   // 24
  EXPECT_EQ(shade(5), "\xE2\x96\x92");   // 28
  EXPECT_EQ(shade(11), "\xE2\x96\x93");  // 52
  EXPECT_EQ(shade(17), "\xE2\x96\x88");  // 76
  EXPECT_EQ(shade(23), "\xE2\x96\x88");  // 100
  // Blanks at the end are cut, leaving only the weekday's name.
  EXPECT_EQ(lines[3], "Sun");            // none at all: blank cells
  EXPECT_EQ(lines[9], "Sat");
  EXPECT_EQ(lines[10], "     Hour of day");
  EXPECT_EQ(lines[11],
            "Userids:  \xE2\x96\x91 1-25  \xE2\x96\x92 26-50  \xE2\x96\x93 51-75  "
            "\xE2\x96\x88 76-100  blank: none");
}

TEST(ReportTermTest, DaysBeyondTheWidthAreDrawnAsTheAverageDayOfEachWeek) {
  Table t;
  t.report = "days";
  t.count = "messages";
  t.database = "FORUM.12";
  t.columns = {"date", "messages"};
  int64_t first = 0;
  dayNumberOf("2023-01-01", first);  // a Sunday
  // Days 100 to 109, 2023-04-11 to 2023-04-20, get no row. The averages below count them as zero
  // and do not leave them out.
  for (int i = 0; i < 200; ++i)
    if (i < 100 || i > 109) t.rows.push_back({dateText(first + i), int64_t{8}});
  const std::vector<std::string> lines = linesOf(toTerm(t));
  EXPECT_EQ(lines[0], "Messages per day, by week \xE2\x80\x94 FORUM.12");
  // 200 days are 29 weeks in 77 columns: two columns a week, one drawn.
  const auto week = [&](size_t line, int k) { return cellsOf(lines[line])[static_cast<size_t>(3 + 2 * k)]; };
  const std::string full = "\xE2\x96\x88", trend = "\xE2\x94\x81", partial = "\xE2\x96\x92";
  for (int k = 0; k < 28; ++k) EXPECT_EQ(week(9, k), full) << k;
  // Weeks 14 and 15 lost 5 of their 7 days: 16/7 of 8 rows, so the third
  // row from the bottom holds 2 eighths.
  EXPECT_EQ(week(7, 14), "\xE2\x96\x82");
  EXPECT_EQ(week(7, 15), "\xE2\x96\x82");
  EXPECT_EQ(week(6, 14), " ");
  // The 12-week average along the top from the 12th week, but for windows
  // that hold the last week, which has only 4 days inside the data.
  for (int k = 0; k < 11; ++k) EXPECT_EQ(week(2, k), full) << k;
  // Even a window with both short weeks averages (10 * 8 + 2 * 16/7) / 12, about 7.05 of 8, which
  // is still inside the top row. The average is also drawn where the bar itself does not reach.
  for (int k = 11; k < 28; ++k) EXPECT_EQ(week(2, k), trend) << k;
  // The last week is averaged over its 4 days inside the data, 32 / 4 = 8, and so reaches the top.
  // Divided by 7 it would be about 4.6 and stop short.
  EXPECT_EQ(week(2, 28), partial);
  EXPECT_EQ(week(9, 28), partial);
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 12, lines.end()),
            (std::vector<std::string>{
                "   Week ending; bars: Messages",
                "   \xE2\x94\x81 12-week average",
                "   Too many days to draw one by one: each column is the average day of a week.",
                "   The week to 2023-07-22 is only partly inside the data (2023-01-01 to",
                "   2023-07-19): drawn \xE2\x96\x92.",
            }));
}

TEST(ReportTermTest, UseridsListTheBusiestWithNamesThenTheSpreadOfCounts) {
  const std::vector<std::string> lines =
      linesOf(toTerm(withNames({{"Ann", 16}, {"", 8}, {"Bob\tTab", 1}})));
  const std::string full = "\xE2\x96\x88";
  EXPECT_EQ(lines[2], "Busiest 3 of 3 userids, by messages");
  // Label "1,1 Ann    " (ten columns after the longest), the bar, the count.
  ASSERT_TRUE(lines[3].starts_with("1,1 Ann     " + full)) << lines[3];
  EXPECT_TRUE(lines[3].ends_with(full + " 16")) << lines[3];
  // The largest count's bar is stretched until label, bar and number fill the default width.
  EXPECT_EQ(columnsOf(lines[3]), 80);
  EXPECT_TRUE(lines[4].starts_with("2,1         " + full)) << lines[4];
  // The tab in the name comes out as one U+FFFD, which makes this the longest label, 11 columns,
  // and the other labels are padded to it.
  EXPECT_TRUE(lines[5].starts_with("3,1 Bob\xEF\xBF\xBDTab ")) << lines[5];
  EXPECT_EQ(lines[7], "How many userids wrote 1, 2-3, 4-7, ... messages");
  EXPECT_TRUE(lines[8].starts_with("    1 ")) << lines[8];
  EXPECT_TRUE(lines[9].starts_with("  2-3 ")) << lines[9];
  // Ranges double in size, and those without a userid are listed too: nobody has 2 to 7 messages,
  // yet 2-3 and 4-7 keep their lines, which puts 16-31 on the fifth.
  EXPECT_TRUE(lines[12].starts_with("16-31 ")) << lines[12];
  EXPECT_EQ(lines.size(), 13u);
}

TEST(ReportTermTest, ReportsWithoutAChartGiveNothingAndEmptyOnesSayNoData) {
  Table t;
  t.report = "date-range";
  EXPECT_EQ(toTerm(t), "");
  // The same table is used again with only the report's name changed. With no database set, the
  // expected titles have no dash and name after them.
  t.report = "months";
  EXPECT_EQ(toTerm(t), "Messages per month\n\nNo data\n");
  t.report = "authors-over-time";
  EXPECT_EQ(toTerm(t), "Authors per month\n\nNo data\n");
  t.report = "calendar";
  EXPECT_EQ(toTerm(t), "Messages per day of the calendar\n\nNo data\n");
}

}  // namespace
}  // namespace palimber::report
