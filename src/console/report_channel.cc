/*
 * Asks where a report should go and opens the matching channel. chooseReportChannel yields a kind
 * and a name, and openReportChannel builds the channel from them; the name matters only for a
 * file. An open that fails throws through check before the channel is made.
 */
#include "console/report_channel.h"

#include "console/fatal_error.h"
#include "console/print.h"
#include "console/prompt.h"
#include "core/text.h"

namespace palimber {

ReportChannelChoice chooseReportChannel(TerminalChannel& console, const std::string& sectionText) {
  for (;;) {
    print(console, {"Output to Screen, Printer, or File STATS.", sectionText, "?  SPF: "},
          LineEnd::kKeep);
    const std::string a = upperCase(promptText(console, ""));
    if (a == "S") return {"SCRN:", ReportChannelKind::kScreen};
    if (a == "P") return {"LPT1:", ReportChannelKind::kPrinter};
    // Section text "2" gives the file name "STATS.2".
    if (a == "F") return {"STATS." + sectionText, ReportChannelKind::kFile};
    print(console, {"Invalid response. Please enter S, P, or F."});
  }
}

std::unique_ptr<Channel> openTextFileChannel(FileSystem& fs, const std::string& name) {
  std::unique_ptr<File> f;
  // kTruncate empties an existing file right here, before the first line of the report is written.
  check(fs.open(name, OpenMode::kTruncate, &f));
  return std::make_unique<TextFileChannel>(std::move(f), name);
}

std::unique_ptr<Channel> openReportChannel(Platform& platform, const ReportChannelChoice& choice) {
  switch (choice.kind) {
    case ReportChannelKind::kScreen:
      return std::make_unique<TerminalChannel>(platform.terminal);
    case ReportChannelKind::kPrinter: {
      std::unique_ptr<Device> d;
      check(platform.printer.open(&d));
      return std::make_unique<DeviceChannel>(std::move(d));
    }
    case ReportChannelKind::kFile:
      return openTextFileChannel(platform.fs, choice.name);
  }
  // Reached only by a kind that is no enumerator.
  return nullptr;
}

}  // namespace palimber
