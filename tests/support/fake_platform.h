// A scripted terminal and the other platform parts, for in-process tests.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "core/platform.h"
#include "tests/support/mem_file_system.h"

namespace palimber::testing {

// Feeds answer lines and collects output; behaves like redirected input
// (answers echoed). Standard output can be made to fail, as a full disk or
// a closed pipe would: after `failAfterBytes` bytes, or at flush number
// `failAtFlush` (from 1); then every later write and flush fails too.
class ScriptedTerminal : public Terminal {
 public:
  explicit ScriptedTerminal(std::vector<std::string> lines = {})
      : lines_(lines.begin(), lines.end()) {}
  IoResult write(std::string_view text) override {
    if (!failure_.ok()) return failure_;
    if (failAfterBytes >= 0 && output.size() + text.size() > static_cast<size_t>(failAfterBytes)) {
      output.append(text.substr(0, static_cast<size_t>(failAfterBytes) - output.size()));
      return fail();
    }
    output.append(text);
    return IoResult::success();
  }
  IoResult flush() override {
    ++flushes;
    if (failure_.ok() && flushes == failAtFlush) return fail();
    return failure_;
  }
  void writeError(std::string_view text) override { errorOutput.append(text); }
  ReadStatus readLine(const std::string&, std::string* line) override {
    if (lines_.empty()) return ReadStatus::kEndOfInput;
    *line = lines_.front();
    lines_.pop_front();
    return ReadStatus::kLine;
  }
  bool inputIsTerminal() const override { return false; }
  bool outputIsTerminal() const override { return false; }
  void waitForKey() override {}
  void warn(std::string_view line) override {
    warnings.append(line);
    warnings += '\n';
  }
  void feed(const std::string& line) { lines_.push_back(line); }

  std::string output;
  std::string warnings;
  std::string errorOutput;
  int64_t failAfterBytes = -1;  // -1: never
  int failAtFlush = 0;          // 0: never
  IoStatus failStatus = IoStatus::kDiskFull;
  int flushes = 0;

 private:
  IoResult fail() {
    failure_ = IoResult::failure(failStatus, "standard output");
    return failure_;
  }

  std::deque<std::string> lines_;
  IoResult failure_;
};

class StringPrinter : public Printer {
 public:
  IoResult open(std::unique_ptr<Device>* device) override;
  std::string printed;
  bool available = true;
  bool failOnClose = false;
};

class FixedMemory : public MemoryProbe {
 public:
  explicit FixedMemory(int64_t bytes = int64_t{1} << 40) : bytes(bytes) {}
  int64_t freeBytes() override { return bytes; }
  int64_t bytes;
};

// Everything in memory, ready to hand to runProgram.
struct FakePlatform {
  MemFileSystem fs;
  ScriptedTerminal terminal;
  StringPrinter printer;
  FixedMemory memory;
  SeededRandom random;
  Platform platform{fs, terminal, printer, memory, random};
};

}  // namespace palimber::testing
