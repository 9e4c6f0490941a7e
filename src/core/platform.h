// The rest of the platform: the user's terminal, the printer, the free
// memory and a random source. Tests substitute each of them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/file_system.h"
#include "core/io_result.h"

namespace palimber {

enum class ReadStatus { kLine, kEndOfInput };

class Terminal {
 public:
  virtual ~Terminal() = default;
  // Text for standard output, which may be held back until flush. A write
  // that fails (a full disk, a closed pipe) is reported by this call or by
  // a later one; from then on every write and flush fails the same way and
  // nothing more reaches standard output.
  [[nodiscard]] virtual IoResult write(std::string_view text) = 0;
  [[nodiscard]] virtual IoResult flush() = 0;
  // Text for standard error, at once; for the message of a run whose
  // standard output failed.
  virtual void writeError(std::string_view text) = 0;
  // Reads one line without its line end. `shownPrompt` is what stands on
  // the screen line before the cursor (already written).
  virtual ReadStatus readLine(const std::string& shownPrompt, std::string* line) = 0;
  virtual bool inputIsTerminal() const = 0;
  virtual bool outputIsTerminal() const = 0;
  // Discards typed-ahead keys and waits for one key press.
  virtual void waitForKey() = 0;
  // A line for the user beside the dialogue (standard error): something
  // found and left alone, such as a commit record of somebody else's.
  virtual void warn(std::string_view line) = 0;
};

// A text sink such as the printer.
class Device {
 public:
  virtual ~Device() = default;
  virtual IoResult write(std::string_view text) = 0;
  virtual IoResult close() = 0;
};

class Printer {
 public:
  virtual ~Printer() = default;
  virtual IoResult open(std::unique_ptr<Device>* device) = 0;
};

class MemoryProbe {
 public:
  virtual ~MemoryProbe() = default;
  // Bytes the process may still allocate for new tables.
  virtual int64_t freeBytes() = 0;
};

class RandomSource {
 public:
  virtual ~RandomSource() = default;
  // Uniform in [0, 1).
  virtual double next() = 0;
};

// A fixed-seed generator: every run draws the same sequence.
class SeededRandom : public RandomSource {
 public:
  explicit SeededRandom(uint64_t seed = 0x9E3779B97F4A7C15ull) : state_(seed) {}
  double next() override {
    // splitmix64: small, fast, and plenty uniform for pivot choice
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    return static_cast<double>(z >> 11) * (1.0 / 9007199254740992.0);
  }

 private:
  uint64_t state_;
};

struct Platform {
  FileSystem& fs;
  Terminal& terminal;
  Printer& printer;
  MemoryProbe& memory;
  RandomSource& random;
};

}  // namespace palimber
