#include "console/report_channel.h"

#include "app/run_state.h"
#include "console/fatal_error.h"
#include "console/print.h"
#include "console/prompt.h"
#include "core/text.h"

namespace palimber {

ReportChannelChoice chooseReportChannel(RunState& state) {
  for (;;) {
    print(state.console, {"Output to Screen, Printer, or File STATS.", state.sectionText, "?  SPF: "},
          LineEnd::kKeep);
    const std::string a = upperCase(promptText(state, ""));
    if (a == "S") return {"SCRN:", ReportChannelKind::kScreen};
    if (a == "P") return {"LPT1:", ReportChannelKind::kPrinter};
    if (a == "F") return {"STATS." + state.sectionText, ReportChannelKind::kFile};
    print(state.console, {"Invalid response. Please enter S, P, or F."});
  }
}

std::unique_ptr<Channel> openTextFileChannel(RunState& state, const std::string& name) {
  std::unique_ptr<File> f;
  check(state.fs().open(name, OpenMode::kTruncate, &f));
  return std::make_unique<TextFileChannel>(std::move(f), name);
}

std::unique_ptr<Channel> openReportChannel(RunState& state, const ReportChannelChoice& choice) {
  switch (choice.kind) {
    case ReportChannelKind::kScreen:
      return std::make_unique<TerminalChannel>(state.platform.terminal);
    case ReportChannelKind::kPrinter: {
      std::unique_ptr<Device> d;
      check(state.platform.printer.open(&d));
      return std::make_unique<DeviceChannel>(std::move(d));
    }
    case ReportChannelKind::kFile:
      return openTextFileChannel(state, choice.name);
  }
  return nullptr;
}

}  // namespace palimber
