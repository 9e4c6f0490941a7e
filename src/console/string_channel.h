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

 protected:
  void emit(std::string_view bytes) override { out_.append(bytes); }

 private:
  std::string out_;
};

}  // namespace palimber
