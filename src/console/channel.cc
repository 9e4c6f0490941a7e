#include "console/channel.h"

#include "console/fatal_error.h"

namespace palimber {

void Channel::buffer(std::string_view s) {
  pending_.append(s);
  if (pending_.size() >= 1 << 16) flush();
}

void Channel::settle() {
  if (passEachCall_ || pending_.size() >= 1 << 16) flush();
}

void Channel::put(char c) {
  if (width_ > 0 && column_ > width_) {
    buffer(lineEnd_);
    column_ = 1;
    lineText_.clear();
  }
  pending_.push_back(c);
  if (lineText_.size() < 512) lineText_.push_back(c);
  ++column_;
}

void Channel::raw(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      endLine();
      i += 2;
      continue;
    }
    if (width_ == 0) {
      // No width to wrap at: the run up to the next line break goes in whole.
      size_t end = text.find(kLineBreak, i);
      if (end == std::string_view::npos) end = text.size();
      if (end == i) end = i + 1;  // a lone CR
      const std::string_view run = text.substr(i, end - i);
      pending_.append(run);
      if (lineText_.size() < 512) lineText_.append(run.substr(0, 512 - lineText_.size()));
      column_ += static_cast<int>(run.size());
      i = end;
      continue;
    }
    put(text[i++]);
  }
  settle();
}

void Channel::item(std::string_view text) {
  if (width_ > 0 && column_ > 1) {
    const size_t br = text.find(kLineBreak);
    const size_t len = br == std::string_view::npos ? text.size() : br;
    if (len > 0 && column_ - 1 + static_cast<int64_t>(len) > width_) endLine();
  }
  raw(text);
}

void Channel::endLine() {
  buffer(lineEnd_);
  column_ = 1;
  lineText_.clear();
  settle();
}

void Channel::lines(std::string_view text) {
  if (width_ != 0) return raw(text);
  flush();
  emit(text);
  column_ = 1;
  lineText_.clear();
}

void Channel::tab(int column) {
  // A column beyond the line width counts again from the line's start, so
  // the blanks can never chase a column the wrap keeps out of reach.
  if (column < 1) column = 1;
  if (width_ > 0 && column > width_) column = (column - 1) % width_ + 1;
  if (column_ > column) endLine();
  while (column_ < column) put(' ');
  settle();
}

void Channel::flush() {
  if (pending_.empty()) return;
  std::string out;
  out.swap(pending_);
  emit(out);
}

// Also reached while a fatal error unwinds, when the terminal may be the
// very thing that failed: nothing may leave a destructor.
TerminalChannel::~TerminalChannel() {
  try {
    flush();
  } catch (const FatalError&) {
  }
}

void TerminalChannel::emit(std::string_view bytes) { check(terminal_.write(bytes)); }

void TerminalChannel::flushTerminal() {
  flush();
  check(terminal_.flush());
}

// A run that ends abnormally drops the device without closing it, which
// cancels what the printer has not printed yet.
DeviceChannel::~DeviceChannel() = default;

void DeviceChannel::emit(std::string_view bytes) {
  if (!device_) return;
  IoResult r = device_->write(bytes);
  if (!r.ok()) {
    device_.reset();
    fatalError(r);
  }
}

void DeviceChannel::close() {
  flush();
  if (!device_) return;
  IoResult r = device_->close();
  device_.reset();
  check(r);
}

TextFileChannel::~TextFileChannel() {
  if (file_) file_->close();
}

void TextFileChannel::emit(std::string_view bytes) {
  if (!file_) return;
  IoResult r = file_->writeAt(offset_, bytes.data(), bytes.size());
  if (!r.ok()) {
    file_.reset();
    fatalError(r);
  }
  offset_ += bytes.size();
}

void TextFileChannel::close() {
  flush();
  if (!file_) return;
  IoResult r = file_->close();
  file_.reset();
  check(r);
}

}  // namespace palimber
