// A scripted terminal and the other platform parts, for in-process tests.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "core/platform.h"
#include "tests/support/mem_file_system.h"

namespace palimber::testing {

// Feeds answer lines and collects output; behaves like redirected input
// (answers echoed).
class ScriptedTerminal : public Terminal {
 public:
  explicit ScriptedTerminal(std::vector<std::string> lines = {})
      : lines_(lines.begin(), lines.end()) {}
  void write(std::string_view text) override { output.append(text); }
  void flush() override {}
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

 private:
  std::deque<std::string> lines_;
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
