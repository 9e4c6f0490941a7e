// The report channel dialogue and the opening of the chosen channel.
#pragma once

#include <memory>
#include <string>

#include "console/channel.h"
#include "core/platform.h"

namespace palimber {

enum class ReportChannelKind { kScreen, kPrinter, kFile };

struct ReportChannelChoice {
  std::string name;  // "SCRN:", "LPT1:" or "STATS." + section text
  ReportChannelKind kind;
};

// "Output to Screen, Printer, or File STATS.n?  SPF: " until S, P or F.
ReportChannelChoice chooseReportChannel(TerminalChannel& console, const std::string& sectionText);

// Opens the channel for writing; a text file is created anew. Failures end
// the run.
std::unique_ptr<Channel> openReportChannel(Platform& platform, const ReportChannelChoice& choice);

// Opens a text file channel (CR LF line ends, no width), created anew.
std::unique_ptr<Channel> openTextFileChannel(FileSystem& fs, const std::string& name);

}  // namespace palimber
