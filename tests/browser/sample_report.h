// A made-up but lifelike set of report tables: about 14 months of messages
// by 300 userids, with the evening peak, quiet weekends and a few names that
// need escaping. The same every run.
#pragma once

#include <vector>

#include "report/html_page.h"
#include "report/report_table.h"

namespace palimber::report::testing {

struct SampleTables {
  Table totals;
  Table userids;              // every userid that wrote, with a name column
  std::vector<Table> charts;  // each chartable report, messages then userids
  Table authorsOverTime;      // by month
  Table cohorts;              // by year
  Table calendar;             // every day with messages
};

SampleTables sampleTables();

// The page of the sample: totals, every chart, the authors over time, the
// cohorts, the calendar and the busiest 20 userids.
HtmlReport sampleReport();

}  // namespace palimber::report::testing
