#pragma once

#include "core/platform.h"

namespace palimber {

// Standard input and output; GNU readline for line editing when both are
// a terminal and the library is there.
class PosixTerminal : public Terminal {
 public:
  PosixTerminal();
  ~PosixTerminal() override;
  IoResult write(std::string_view text) override;
  IoResult flush() override;
  void writeError(std::string_view text) override;
  ReadStatus readLine(const std::string& shownPrompt, std::string* line) override;
  bool inputIsTerminal() const override { return inTty_; }
  bool outputIsTerminal() const override { return outTty_; }
  void waitForKey() override;
  void warn(std::string_view line) override;

 private:
  std::string out_;
  IoResult failure_;  // the first failed write; then nothing more is written
  bool inTty_;
  bool outTty_;
};

// The `lpr` command on PATH, fed through a pipe; no shell is involved.
class LprPrinter : public Printer {
 public:
  IoResult open(std::unique_ptr<Device>* device) override;
};

// MemAvailable, bounded by the address-space and data limits.
class SystemMemoryProbe : public MemoryProbe {
 public:
  int64_t freeBytes() override;
};

}  // namespace palimber
