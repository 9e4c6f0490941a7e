// An output channel into a string: a report kept whole until it is written
// out in one piece.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "console/channel.h"

namespace palimber {

// "\n" line ends and the given width (0: none) unless told otherwise.
class StringChannel : public Channel {
 public:
  explicit StringChannel(int width = 80, std::string lineEnd = "\n")
      : Channel(std::move(lineEnd), width) {}
  std::string text() {
    flush();
    std::string all;
    for (const std::string& p : parts_) all += p;
    return all + out_;
  }
  // The text in the pieces it came in (whole lines handed over stay as
  // they were), given up: the channel is left empty.
  std::vector<std::string> takeParts() {
    flush();
    std::vector<std::string> parts = std::move(parts_);
    parts_.clear();
    if (!out_.empty()) parts.push_back(std::move(out_));
    out_.clear();
    return parts;
  }

 protected:
  void emit(std::string_view bytes) override { out_.append(bytes); }
  void emitTaken(std::string&& bytes) override {
    if (!out_.empty()) parts_.push_back(std::move(out_));
    out_.clear();
    parts_.push_back(std::move(bytes));
  }

 private:
  std::vector<std::string> parts_;
  std::string out_;
};

}  // namespace palimber
