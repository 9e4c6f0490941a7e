// An output channel into a string: a report kept whole until it is written
// out in one piece.
#pragma once

#include <string>
#include <string_view>

#include "console/channel.h"

namespace palimber {

// "\n" line ends and the given width (0: none) unless told otherwise.
class StringChannel : public Channel {
 public:
  explicit StringChannel(int width = 80, std::string lineEnd = "\n")
      : Channel(std::move(lineEnd), width) {}
  std::string text() {
    flush();
    return out_;
  }
  // The text, given up: the channel is left empty.
  std::string take() {
    flush();
    return std::move(out_);
  }
  void expect(size_t bytes) override { out_.reserve(out_.size() + bytes); }

 protected:
  void emit(std::string_view bytes) override { out_.append(bytes); }

 private:
  std::string out_;
};

}  // namespace palimber
