#include "cli/report_command.h"

#include <sys/stat.h>
#include <malloc.h>
#include <time.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <map>
#include <memory>
#include <new>
#include <optional>

#include "cli/command_database.h"
#include "cli/command_line.h"
#include "cli/command_output.h"
#include "cli/output_channel.h"
#include "cli/scripted_answers.h"
#include "console/fatal_error.h"
#include "core/number_text.h"
#include "core/posix_file_system.h"
#include "core/posix_platform.h"
#include "db/database.h"
#include "db/file_names.h"
#include "db/database_set.h"
#include "db/imported_files.h"
#include "db/merge_engine.h"
#include "db/run_state.h"
#include "db/work_journal.h"
#include "report/csv_format.h"
#include "report/html_page.h"
#include "report/json_format.h"
#include "report/svg_chart.h"
#include "report/term_chart.h"
#include "stats/report_tables.h"
#include "stats/report_text.h"
#include "stats/reports.h"
#include "stats/statistics.h"

namespace palimber {
namespace {

const std::map<std::string, TableReport> kReports = {
    {"totals", TableReport::kTotals},       {"userids", TableReport::kUserids},
    {"history", TableReport::kHistory},     {"hours", TableReport::kHours},
    {"days", TableReport::kDays},           {"weeks", TableReport::kWeeks},
    {"months", TableReport::kMonths},       {"years", TableReport::kYears},
    {"weekdays", TableReport::kWeekdays},   {"hours-by-weekday", TableReport::kHoursByWeekday},
    {"date-range", TableReport::kDateRange}, {"hour-range", TableReport::kHourRange},
};

// The reports with a chart, in the order the page shows them.
constexpr TableReport kChartReports[] = {
    TableReport::kHours, TableReport::kWeekdays, TableReport::kHoursByWeekday, TableReport::kDays,
    TableReport::kWeeks, TableReport::kMonths,   TableReport::kYears,
};
constexpr int64_t kPageTopUserids = 25;

// The report's threads, kept to the end of the process.
WorkerPool* commandWorkers = nullptr;

struct Options {
  std::string database;
  std::string report = "totals";
  std::optional<int> section;
  std::string count = "messages";
  std::string from, to, hours, userid;
  int64_t top = -1;
  std::string format = "text";
  std::optional<std::string> output;
  std::optional<std::string> html;
  bool names = false;
};

// yyyy-mm-dd of a real date from 1970 to 2033.
PackedDate isoDate(const std::string& text, const char* option) {
  const std::string head = std::string(option) + " " + text + ": ";
  bool digits = text.size() == 10 && text[4] == '-' && text[7] == '-';
  for (size_t i = 0; digits && i < text.size(); ++i)
    digits = i == 4 || i == 7 || (text[i] >= '0' && text[i] <= '9');
  if (!digits) throw UsageError{head + "not a date YYYY-MM-DD"};
  const int y = std::stoi(text.substr(0, 4));
  const int m = std::stoi(text.substr(5, 2));
  const int d = std::stoi(text.substr(8, 2));
  static const char* const kMonths[] = {"January", "February", "March",     "April",
                                        "May",     "June",     "July",      "August",
                                        "September", "October", "November", "December"};
  if (m < 1 || m > 12) throw UsageError{head + "not a date: there is no month " + std::to_string(m)};
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const int days = kDays[m - 1] + (m == 2 && leap ? 1 : 0);
  if (d < 1 || d > days)
    throw UsageError{head + "not a date: " + kMonths[m - 1] + " " + std::to_string(y) + " has " +
                     std::to_string(days) + " days"};
  if (y < 1970 || y > 2033)
    throw UsageError{head + "outside the database's dates, 1970-01-01 to 2033-12-31"};
  return static_cast<PackedDate>((y - 1970) * 512 + m * 32 + d);
}

void parseHours(const std::string& text, int* from, int* to) {
  int a = -1, b = -1;
  char tail = 0;
  if (std::sscanf(text.c_str(), "%d-%d%c", &a, &b, &tail) != 2 || a < 0 || b > 23 || a > b)
    throw UsageError{"--hours " + text + ": not an hour range H1-H2 from 0 to 23"};
  *from = a;
  *to = b;
}

UseridNumber parseUserid(const std::string& text) {
  long prefix = -1, suffix = -1;
  char tail = 0;
  if (std::sscanf(text.c_str(), "%ld,%ld%c", &prefix, &suffix, &tail) != 2 || prefix < 0 ||
      suffix < 0 || prefix > 262143 || suffix > 32767)
    throw UsageError{"--userid " + text + ": not a userid P,S"};
  const int64_t value = int64_t{prefix} * 8192 + suffix;
  if (value > INT32_MAX) throw UsageError{"--userid " + text + ": not a userid P,S"};
  return static_cast<UseridNumber>(value);
}

bool chartable(TableReport r) {
  return r == TableReport::kUserids ||
         std::find(std::begin(kChartReports), std::end(kChartReports), r) != std::end(kChartReports);
}

// Keeps only the records within the dates and hours asked for: the reports
// then see a database that holds those records alone, with their userids
// as its userid list.
bool restrictRecords(RunState& state, PackedDate from, PackedDate to, std::optional<std::pair<int, int>> hours) {
  // The records kept may be as many as the database holds.
  if (!checkFreeMemory(state, state.recordCount * static_cast<int64_t>(sizeof(MessageRecord) + 4)))
    return false;
  std::vector<MessageRecord> kept;
  PeriodState period;
  scanRecords(state, 1, period, [&](const MessageRecord& r, PeriodState&) {
    if (from != 0 && r.date < from) return true;
    if (to != 0 && r.date > to) return true;
    if (hours && (hourOfRecord(r) < hours->first || hourOfRecord(r) > hours->second)) return true;
    kept.push_back(r);
    return true;
  });
  std::vector<UseridNumber> userids;
  for (const MessageRecord& r : kept)
    if (r.userid != 0) userids.push_back(r.userid);
  std::sort(userids.begin(), userids.end());
  userids.erase(std::unique(userids.begin(), userids.end()), userids.end());
  state.useridList = std::move(userids);
  state.useridListCurrent = true;
  state.releaseMemoryCopy();
  state.memoryRecords = std::move(kept);
  state.databaseInMemory = true;
  state.recordCount = static_cast<int64_t>(state.memoryRecords.size());
  state.databaseLength = state.recordCount * kRecordSize;
  summariseMemoryRecords(state);
  return true;
}

// The dialogue's own report lines, as it writes them into the statistics
// file, with "\n" line ends. False when a memory check refused the report.
bool textReport(RunState& state, const TableQuery& q, Channel& channel) {
  ReportContext ctx{state, channel, q.mode};
  if (q.report == TableReport::kTotals) {
    printTotals(state, channel);
  } else {
    // The dialogue's lines, from the tables made on all cores.
    if (!printReportLines(ctx, q)) return false;
  }
  channel.flush();
  return true;
}

std::string localTimeText() {
  const time_t now = ::time(nullptr);
  struct tm tm;
  ::localtime_r(&now, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &tm);
  return text;
}

// A "name" column after the userid, from the names file of the database;
// kMissing when there is none, kDamaged (with the reason) when it does not
// belong to the database.
LoadStatus addNames(RunState& state, report::Table& t, std::string* error) {
  NamesFile names;
  const LoadStatus s = readNames(state.fs(), state.readFiles.namesPath, state.useridList, &names, error);
  if (s != LoadStatus::kLoaded) return s;
  std::map<std::string, std::string> byText;
  for (const UseridName& n : displayNames(names)) byText[useridText(n.userid)] = n.text;
  t.columns.insert(t.columns.begin() + 1, "name");
  for (auto& row : t.rows) {
    const auto it = byText.find(report::valueText(row[0]));
    std::vector<report::Value> named;
    named.reserve(row.size() + 1);
    named.push_back(std::move(row[0]));
    named.emplace_back(std::in_place_type<std::string>,
                       it == byText.end() ? std::string() : it->second);
    for (size_t i = 1; i < row.size(); ++i) named.push_back(std::move(row[i]));
    row = std::move(named);
  }
  return LoadStatus::kLoaded;
}

// Every report of the page, made in one pass over the records. False when
// memory refused it; a names file that does not belong to the database
// leaves its reason in `error`.
bool htmlPage(RunState& state, int64_t topCount, std::string* out, std::string* error) {
  PageTables tables;
  tables.topCount = topCount;
  if (!makePageTables(state, &tables)) return false;
  report::HtmlReport page;
  page.database = state.databaseName;
  page.generated = localTimeText();
  page.totals = std::move(tables.totals);
  page.topUserids = std::move(tables.topUserids);
  page.topUserids.report = "userids";
  if (addNames(state, page.topUserids, error) == LoadStatus::kDamaged) return true;
  page.charts = std::move(tables.charts);
  *out = report::toHtml(page);
  return true;
}

std::string rendered(const report::Table& t, const std::string& format) {
  if (format == "csv") return report::toCsv(t);
  if (format == "json") return report::toJson(t);
  if (format == "svg") return report::toSvg(t);
  return report::toTerm(t);
}

int run(const Options& o, FileSystem& fs) {
  const auto it = kReports.find(o.report);
  if (it == kReports.end()) throw UsageError{"unknown report " + o.report};
  TableQuery q;
  q.report = it->second;
  if (o.count != "messages" && o.count != "userids")
    throw UsageError{"--count " + o.count + ": messages or userids"};
  q.mode = o.count == "userids" ? StatsMode::kUserids : StatsMode::kMessages;
  const bool html = o.html.has_value();
  if (html && (o.report != "totals" || o.format != "text" || o.output))
    throw UsageError{"--html writes the whole report: no REPORT, --format or -o with it"};
  if (q.mode == StatsMode::kUserids &&
      (q.report == TableReport::kUserids || q.report == TableReport::kHistory))
    throw UsageError{"--count userids means nothing with " + o.report};
  if ((o.format == "svg" || o.format == "term") && !chartable(q.report))
    throw UsageError{o.report + " has no chart"};
  if (o.top >= 0 && q.report != TableReport::kUserids && !html)
    throw UsageError{"--top goes with userids or --html only"};
  if (o.top == 0 && html)
    throw UsageError{"--top 0: the page's table of the busiest userids needs one at least"};
  if (o.names && (q.report != TableReport::kUserids || o.format == "text") && !html)
    throw UsageError{"--names goes with the userids report in csv, json, svg or term, or with --html"};
  if (!o.userid.empty() && q.report != TableReport::kHistory)
    throw UsageError{"--userid goes with history only"};
  if (q.report == TableReport::kHistory) {
    if (o.userid.empty()) throw UsageError{"history needs --userid P,S"};
    q.userid = parseUserid(o.userid);
  }
  const PackedDate from = o.from.empty() ? PackedDate{0} : isoDate(o.from, "--from");
  const PackedDate to = o.to.empty() ? PackedDate{0} : isoDate(o.to, "--to");
  if (from != 0 && to != 0 && from > to) throw UsageError{"--from is after --to"};
  std::optional<std::pair<int, int>> hours;
  if (!o.hours.empty()) {
    hours.emplace();
    parseHours(o.hours, &hours->first, &hours->second);
  }
  if (q.report == TableReport::kDateRange) {
    if (from == 0 || to == 0) throw UsageError{"date-range needs --from and --to"};
    q.fromDate = from;
    q.toDate = to;
  }
  if (q.report == TableReport::kHourRange) {
    if (!hours) throw UsageError{"hour-range needs --hours H1-H2"};
    q.fromHour = hours->first;
    q.toHour = hours->second;
  }
  q.top = o.top;

  // Made first: the threads start while the files are opened and read.
  // They end with the process, waiting: stopped and joined one by one they
  // would take longer than many a report.
  commandWorkers = new WorkerPool(WorkerPool::workersForCores());
  WorkerPool& workers = *commandWorkers;
  ScriptedAnswers answers;
  LprPrinter printer;
  SystemMemoryProbe memory;
  SeededRandom random;
  Platform platform{fs, answers, printer, memory, random};
  RunState state(platform);
  state.workers = &workers;
  state.releaseScannedPages = true;
  state.lockKind = LockKind::kShared;
  state.createMissingFiles = false;
  std::string error;
  if (!nameDatabase(state, o.database, o.section, &error)) throw UsageError{error};
  // What runs that died left in the working folder; another user's that
  // this one may not remove is no failure of a report.
  removeAbandonedWorkFiles(fs, "", [](const std::string& line) { printError(line); },
                           CleanupFailure::kLeavesThem);
  if (fs.typeOf(state.databaseName) != FileType::kRegular) {
    printError(o.database + ": no such database");
    return kExitFailure;
  }
  openDatabase(state);
  // The totals lines are the date summary; every other report makes what
  // it shows in its own scan.
  const bool showsUserids = html || q.mode == StatsMode::kUserids || q.report == TableReport::kTotals ||
                           q.report == TableReport::kUserids || q.report == TableReport::kHistory;
  initialiseStatistics(state, {.summarise = q.report == TableReport::kTotals && !html && o.format == "text",
                               .inPieces = true,
                               .useridList = showsUserids});
  if (q.report == TableReport::kHistory && findUseridIndex(state.useridList, q.userid) == 0) {
    printError("userid " + o.userid + " is not in the userid list " + state.useridListName);
    return kExitFailure;
  }
  const bool byDate = (from != 0 || to != 0) && q.report != TableReport::kDateRange;
  const bool byHour = hours && q.report != TableReport::kHourRange;
  if ((byDate || byHour) &&
      !restrictRecords(state, byDate ? from : PackedDate{0}, byDate ? to : PackedDate{0},
                       byHour ? hours : std::nullopt)) {
    printError("Insufficient memory available for requested operation.");
    return kExitFailure;
  }

  const std::string outputName = o.output.value_or("");
  if (!html && o.format == "text") {
    // Written as it is made: a long report never stands in memory whole.
    CommandOutput output(fs, outputName);
    if (!output.open()) {
      printError(fatalErrorLine(output.failure()));
      return kExitFailure;
    }
    OutputChannel channel(output);
    if (!textReport(state, q, channel)) {
      printError("Insufficient memory available for requested operation.");
      return kExitFailure;
    }
    closeDatabase(state);
    if (output.commit()) return kExitOk;
    printError(fatalErrorLine(output.failure()));
    return kExitFailure;
  }
  std::string out;
  bool done;
  std::string namesError;
  if (html) {
    done = htmlPage(state, o.top >= 0 ? o.top : kPageTopUserids, &out, &namesError);
  } else {
    report::Table table;
    done = tableOf(state, q, &table);
    if (done && o.names) {
      const LoadStatus names = addNames(state, table, &namesError);
      if (names == LoadStatus::kMissing) {
        printError(state.databaseName + ": no names file (" +
                   filePart(state.files.namesPath) + "); only imported databases have one");
        return kExitFailure;
      }
    }
    if (done) out = rendered(table, o.format);
    releaseTable(state, table);
  }
  if (!done) {
    printError("Insufficient memory available for requested operation.");
    return kExitFailure;
  }
  if (!namesError.empty()) {
    printError(namesError);
    return kExitFailure;
  }
  closeDatabase(state);
  if (html) {
    const std::string& dir = *o.html;
    if (fs.typeOf(dir) == FileType::kNone && ::mkdir(dir.c_str(), 0777) != 0) {
      // Where the folder cannot be made, its parent is missing.
      const int err = errno == ENOENT ? ENOTDIR : errno;
      printError(fatalErrorLine({errorKindOf(IoResult::fromErrno(err, dir).status), dir}));
      return kExitFailure;
    }
    return writeOutputWhole(fs, dir + "/index.html", out) ? kExitOk : kExitFailure;
  }
  return writeOutputWhole(fs, outputName, out) ? kExitOk : kExitFailure;
}

// A report's threads make tables of a few hundred kilobytes to a few
// megabytes each and soon drop them. Taken from the allocator's heaps,
// grown in large steps, they do not change the address space one by one,
// which would stop every other thread bringing in its pages each time.
void allocateForThreads() {
  ::mallopt(M_MMAP_THRESHOLD, 32 << 20);
  ::mallopt(M_TOP_PAD, 16 << 20);
}

}  // namespace

int runReportCommand(const std::vector<std::string>& args, FileSystem& fs) {
  allocateForThreads();
  Options o;
  CLI::App app{
      "Writes statistics of a message database for scripts and for eyes: the dialogue's report\n"
      "lines, CSV, JSON, an SVG or terminal chart, or a whole HTML report.",
      "palimber report"};
  app.add_option("DATABASE", o.database, "the database, e.g. FORUM.12")->required();
  app.add_option("REPORT", o.report,
                 "totals (default), userids, history, hours, days, weeks, months, years,\n"
                 "weekdays, hours-by-weekday, date-range, hour-range");
  app.add_option("--section", o.section,
                 "the section (0 to 32767), when the extension of DATABASE is not")
      ->check(wholeNumberFrom(0, kHighestSection, "a section"))
      ->type_name("N");
  app.add_option("--count", o.count, "count messages (default) or distinct userids per bucket");
  app.add_option("--from", o.from, "YYYY-MM-DD: the first date (also restricts other reports)");
  app.add_option("--to", o.to, "YYYY-MM-DD: the last date (also restricts other reports)");
  app.add_option("--hours", o.hours, "H1-H2: the hours (also restricts other reports)");
  app.add_option("--userid", o.userid, "P,S: the userid of the history report");
  app.add_option("--top", o.top,
                 "userids: only the N with most messages, most first; --html: the N\n"
                 "busiest userids on the page (default 25)")
      ->check(wholeNumberFrom(0, INT32_MAX, "a number of userids"))
      ->type_name("N");
  app.add_option("--format", o.format, "text (default), csv, json, svg or term")
      ->check(CLI::IsMember({"text", "csv", "json", "svg", "term"}));
  app.add_option("-o,--output", o.output,
                 "write to FILE instead of standard output (-); replaced only once whole,\n"
                 "keeping its permissions; a link to it is followed and stays")
      ->check(nonEmptyName("- is standard output"))
      ->type_name("FILE");
  app.add_option("--html", o.html, "write the whole report as DIR/index.html")
      ->check(nonEmptyName("give a folder, such as ."))
      ->type_name("DIR");
  app.add_flag("--names", o.names,
               "userids: the author's name (or address) beside each userid, from an\n"
               "imported database's names file");
  app.footer(
      "Examples:\n"
      "  palimber report FORUM.12\n"
      "  palimber report FORUM.12 hours --count userids --format csv -o hours.csv\n"
      "  palimber report FORUM.12 date-range --from 1996-01-01 --to 1996-01-31 --format json\n"
      "  palimber report --html site FORUM.12\n"
      "Exit status: 0 done, 1 failed at run time, 2 wrong command line.");
  return runCommand(app, "report", args, [&] { return run(o, fs); });
}

}  // namespace palimber
