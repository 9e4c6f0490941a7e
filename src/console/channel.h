// An output channel: the console, the screen device, the printer or a text
// file. It knows its current column, its line end and its line width.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/file_system.h"
#include "core/platform.h"

namespace palimber {

// Carriage return and line feed: printed inside a line, it ends that line.
inline constexpr std::string_view kLineBreak = "\r\n";

class Channel {
 public:
  Channel(std::string lineEnd, int width) : lineEnd_(std::move(lineEnd)), width_(width) {}
  virtual ~Channel() = default;
  Channel(const Channel&) = delete;
  Channel& operator=(const Channel&) = delete;

  // One print item: moved to a new line first when it does not fit into the
  // rest of the line (channels with a width only). CR LF inside ends a line.
  void item(std::string_view text);
  // Characters with no fit test (template output), still wrapped at the width.
  void raw(std::string_view text);
  void endLine();
  // Whole lines, each ending in the channel's line end, handed on in one
  // piece: on a channel without a width nothing in them needs looking at.
  void lines(std::string_view text);
  // Blanks up to `column`; past it, a new line first.
  void tab(int column);
  int column() const { return column_; }
  int width() const { return width_; }
  const std::string& lineEnd() const { return lineEnd_; }
  // What stands on the current line (for line editing after a prompt).
  const std::string& currentLine() const { return lineText_; }
  // After an answer the cursor stands at the start of a line.
  void setColumnToStart() {
    column_ = 1;
    lineText_.clear();
  }
  void flush();
  // Flushes and releases the sink; failures end the run.
  virtual void close() { flush(); }

 protected:
  virtual void emit(std::string_view bytes) = 0;
  // Hands every call's output on at once: the console and the screen
  // device share one terminal, and their lines must not overtake each other.
  void passEachCall() { passEachCall_ = true; }

 private:
  void put(char c);
  void buffer(std::string_view s);
  void settle();

  std::string lineEnd_;
  int width_;  // 0: none
  int column_ = 1;
  std::string pending_;
  std::string lineText_;
  bool passEachCall_ = false;
};

// The console and the screen device: the terminal, "\n" line ends, 80 wide.
// A failed write to the terminal ends the run.
class TerminalChannel : public Channel {
 public:
  explicit TerminalChannel(Terminal& terminal) : Channel("\n", 80), terminal_(terminal) {
    passEachCall();
  }
  ~TerminalChannel() override;
  // Flushes the channel and the terminal, so that a failed write shows now.
  void flushTerminal();
  void close() override { flushTerminal(); }
  Terminal& terminal() { return terminal_; }

 protected:
  void emit(std::string_view bytes) override;

 private:
  Terminal& terminal_;
};

// The printer: CR LF line ends, 80 wide.
class DeviceChannel : public Channel {
 public:
  explicit DeviceChannel(std::unique_ptr<Device> device)
      : Channel("\r\n", 80), device_(std::move(device)) {}
  ~DeviceChannel() override;
  void close() override;

 protected:
  void emit(std::string_view bytes) override;

 private:
  std::unique_ptr<Device> device_;
};

// A text file, created anew: CR LF line ends, no width.
class TextFileChannel : public Channel {
 public:
  explicit TextFileChannel(std::unique_ptr<File> file, std::string name)
      : Channel("\r\n", 0), file_(std::move(file)), name_(std::move(name)) {}
  ~TextFileChannel() override;
  void close() override;

 protected:
  void emit(std::string_view bytes) override;

 private:
  std::unique_ptr<File> file_;
  std::string name_;
  uint64_t offset_ = 0;
};

}  // namespace palimber
