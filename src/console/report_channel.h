// The report channel dialogue and the opening of the chosen channel.
#pragma once

#include <memory>
#include <string>

#include "console/channel.h"

namespace palimber {

struct RunState;

enum class ReportChannelKind { kScreen, kPrinter, kFile };

struct ReportChannelChoice {
  std::string name;  // "SCRN:", "LPT1:" or "STATS." + section text
  ReportChannelKind kind;
};

// "Output to Screen, Printer, or File STATS.n?  SPF: " until S, P or F.
ReportChannelChoice chooseReportChannel(RunState& state);

// Opens the channel for writing; a text file is created anew. Failures end
// the run.
std::unique_ptr<Channel> openReportChannel(RunState& state, const ReportChannelChoice& choice);

// Opens a text file channel (CR LF line ends, no width), created anew.
std::unique_ptr<Channel> openTextFileChannel(RunState& state, const std::string& name);

}  // namespace palimber
