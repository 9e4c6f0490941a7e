#include "cli/report_records.h"

#include "cli/command_output.h"

namespace palimber {

int writeRecords(RunState& state, const ReportAuthors& authors, AuthorPrivacy privacy,
                 const std::string& format, const std::string& output) {
  (void)state;
  (void)authors;
  (void)privacy;
  (void)format;
  (void)output;
  printError("records: not made yet");
  return kExitFailure;
}

}  // namespace palimber
