// An output channel into a string, for tests.
#pragma once

#include <string>
#include <string_view>

#include "console/channel.h"

namespace palimber::testing {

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

}  // namespace palimber::testing
