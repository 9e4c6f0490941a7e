// The channel of a command's text report: "\n" line ends, no width, its
// bytes written to the command's output as they come; a failed write ends
// the run with the output's failure.
#pragma once

#include "cli/command_output.h"
#include "console/channel.h"

namespace palimber {

class OutputChannel : public Channel {
 public:
  explicit OutputChannel(CommandOutput& out) : Channel("\n", 0), out_(out) {}

 protected:
  void emit(std::string_view bytes) override {
    if (!out_.write(bytes)) fatalError(out_.failure().kind, out_.failure().detail);
  }

 private:
  CommandOutput& out_;
};

}  // namespace palimber
